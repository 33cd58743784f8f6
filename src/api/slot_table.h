// The slot table: slot indices, handed to the host, to device objects that
// live as long as the library. Calls on different slots may come from
// different threads, and lookups take no lock; calls on one slot still must
// not overlap.
#pragma once

#include <cstdint>
#include <functional>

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
// The device of a connected slot, else null.
CAttendDevice* FindConnectedDevice(int32_t slot);
// Disconnects a connected slot and turns it idle; anything else is left as
// it is.
void DisconnectSlot(int32_t slot);
// Disconnects every connected slot for which `match` holds, as DisconnectSlot.
void DisconnectSlotsWhere(const std::function<bool(int32_t slot, CAttendDevice& device)>& match);

// For the library's start and stop, and for tests.
void ResetSlotTable();
void DestroySlotTable();
int32_t SlotCount();
int32_t SlotStateOf(int32_t slot);

}  // namespace api
}  // namespace qzr
