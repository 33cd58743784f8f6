#include "api/slot_table.h"

#include <mutex>
#include <new>
#include <shared_mutex>
#include <vector>

#include "device/attend_device.h"

namespace qzr::api {
namespace {
constexpr int32_t kGrowth = 100;

struct DeviceSlot {
    int32_t state = kSlotEmpty;
    CAttendDevice* device = nullptr;
    // Held by a connect or disconnect in progress: no other call may take it.
    bool held = false;
};

// Lookups, which every export makes, share the lock; only changes to the
// table take it alone.
std::shared_mutex g_lock;
using Reading = std::shared_lock<std::shared_mutex>;
using Writing = std::lock_guard<std::shared_mutex>;
DeviceSlot* g_table = nullptr;
int32_t g_count = 0;

bool InTable(int32_t slot) { return slot >= 0 && slot < g_count; }

CAttendDevice* NewDevice() { return new (std::nothrow) CAttendDevice(); }
}  // namespace

int32_t ReserveSlot() {
    Writing guard(g_lock);
    for (int32_t i = 1; i < g_count; ++i) {
        DeviceSlot& s = g_table[i];
        if (s.held || s.state == kSlotConnected) continue;
        if (s.state == kSlotEmpty) {
            s.device = NewDevice();
            if (!s.device) return 0;
            s.state = kSlotIdle;
        }
        s.held = true;
        return i;
    }
    auto* grown = new (std::nothrow) DeviceSlot[static_cast<size_t>(g_count) + kGrowth];
    if (!grown) return 0;
    for (int32_t i = 0; i < g_count; ++i) grown[i] = g_table[i];
    delete[] g_table;
    g_table = grown;
    CAttendDevice* device = NewDevice();
    if (!device) return 0;
    int32_t slot = g_count == 0 ? 1 : g_count;
    g_table[slot].device = device;
    g_table[slot].state = kSlotIdle;
    g_table[slot].held = true;
    g_count += kGrowth;
    return slot;
}

CAttendDevice* HeldDevice(int32_t slot) {
    Reading guard(g_lock);
    return InTable(slot) && g_table[slot].held ? g_table[slot].device : nullptr;
}

void FinishConnect(int32_t slot, bool connected) {
    Writing guard(g_lock);
    if (!InTable(slot)) return;
    g_table[slot].state = connected ? kSlotConnected : kSlotIdle;
    g_table[slot].held = false;
}

CAttendDevice* FindConnectedDevice(int32_t slot) {
    Reading guard(g_lock);
    if (!InTable(slot) || g_table[slot].state != kSlotConnected || g_table[slot].held) return nullptr;
    return g_table[slot].device;
}

void DisconnectSlot(int32_t slot) {
    CAttendDevice* device = nullptr;
    {
        Writing guard(g_lock);
        if (!InTable(slot) || g_table[slot].state != kSlotConnected || g_table[slot].held) return;
        DeviceSlot& s = g_table[slot];
        if (!s.device) {
            s.state = kSlotEmpty;
            return;
        }
        device = s.device;
        s.held = true;
    }
    device->Disconnect();
    Writing guard(g_lock);
    g_table[slot].state = kSlotIdle;
    g_table[slot].held = false;
}

void DisconnectSlotsWhere(const std::function<bool(int32_t, CAttendDevice&)>& match) {
    std::vector<int32_t> chosen;
    {
        Reading guard(g_lock);
        for (int32_t i = 1; i < g_count; ++i) {
            const DeviceSlot& s = g_table[i];
            if (s.state == kSlotConnected && !s.held && s.device && match(i, *s.device)) chosen.push_back(i);
        }
    }
    for (int32_t slot : chosen) DisconnectSlot(slot);
}

void ResetSlotTable() {
    Writing guard(g_lock);
    g_table = nullptr;
    g_count = 0;
}

// Not asked of a terminal library, but a host that loads and unloads us
// should not leak every connection it made.
void DestroySlotTable() {
    Writing guard(g_lock);
    for (int32_t i = 0; i < g_count; ++i) delete g_table[i].device;
    delete[] g_table;
    g_table = nullptr;
    g_count = 0;
}

int32_t SlotCount() {
    Reading guard(g_lock);
    return g_count;
}

int32_t SlotStateOf(int32_t slot) {
    Reading guard(g_lock);
    return InTable(slot) ? g_table[slot].state : kSlotEmpty;
}

}  // namespace qzr::api
