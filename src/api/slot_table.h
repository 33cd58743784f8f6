// The slot table: slot indices, handed to the host, to device objects that
// live as long as the library. Calls on different slots may come from
// different threads, and lookups take no lock; calls on one slot still must
// not overlap.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace qzr {
class CAttendDevice;

namespace api {

enum SlotState : int32_t { kSlotEmpty = 0, kSlotConnected = 1, kSlotIdle = 2 };

// An idle slot with a device object, held for the caller until
// FinishConnect; 0 when memory is short.
int32_t ReserveSlot();
// The device object of a slot that ReserveSlot holds for the caller.
CAttendDevice* HeldDevice(int32_t slot);
// Ends the hold of ReserveSlot: the slot turns connected or stays idle.
void FinishConnect(int32_t slot, bool connected);
// The device of a connected slot, else null. For a look only: a call that
// works on the device holds a SlotUse.
CAttendDevice* FindConnectedDevice(int32_t slot);

// A call's use of a connected slot, for as long as the call runs. A
// disconnect of the slot meanwhile (another thread's, or a removed USB
// terminal's from the notification window) does not pull the link from
// under the call: it is left to the last use to run when it ends.
class SlotUse {
public:
    explicit SlotUse(int32_t slot);
    ~SlotUse();
    SlotUse(const SlotUse&) = delete;
    SlotUse& operator=(const SlotUse&) = delete;
    // The connected slot's device, else null.
    CAttendDevice* device() const { return device_; }

private:
    int32_t slot_;
    CAttendDevice* device_ = nullptr;
};

// Disconnects a connected slot and turns it idle, at once or when the last
// call that uses it ends; false, and nothing changed, for any other slot.
// New calls find the slot not connected from the start.
bool DisconnectSlot(int32_t slot);
// Disconnects every connected slot for which `match` holds, as
// DisconnectSlot; returns the slots it took.
std::vector<int32_t> DisconnectSlotsWhere(const std::function<bool(int32_t slot, CAttendDevice& device)>& match);

// For the library's start and stop, and for tests.
void ResetSlotTable();
void DestroySlotTable();
int32_t SlotCount();
int32_t SlotStateOf(int32_t slot);

}  // namespace api
}  // namespace qzr
