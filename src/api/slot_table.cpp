#include "api/slot_table.h"
#include "api/static_lock.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "device/attend_device.h"

namespace qzr::api {
namespace {
constexpr int32_t kGrowth = 100;

// A slot's state word: its SlotState, plus kHeld while a connect or
// disconnect in progress holds it, so that no other call may take it.
constexpr int32_t kHeld = 0x100;
constexpr int32_t kStateBits = 0xFF;

// A device object is set once, before the state word that makes it
// visible, and stays until the table goes. `users` counts the calls under
// way on the slot; a disconnect that finds any leaves itself in `dropLeft`
// for the last of them. Both sides write first and read the other's mark
// after (sequentially consistent), so one of them always sees the other.
struct DeviceSlot {
    std::atomic<int32_t> word{kSlotEmpty};
    std::atomic<CAttendDevice*> device{nullptr};
    std::atomic<int32_t> users{0};
    std::atomic<bool> dropLeft{false};
};

// Every export looks its slot up, from any thread, so lookups take no lock:
// slots live in blocks of kGrowth that never move. The list of blocks is
// replaced when it fills; the lists it replaced stay until the table goes,
// as a lookup may still read one. Changes to the table take g_change.
struct BlockList {
    explicit BlockList(size_t capacity) : blocks(capacity) {}
    std::vector<std::atomic<DeviceSlot*>> blocks;
};

// What the table owns, made on its first growth and freed with it.
struct TableStore {
    std::vector<std::unique_ptr<BlockList>> lists;
    std::vector<std::unique_ptr<DeviceSlot[]>> blocks;
};

// No static here has a destructor: the table goes in the library's unload
// step, which may run after the C++ runtime has destroyed static objects.
StaticLock g_change;
std::atomic<BlockList*> g_list{nullptr};
// Published after the block that holds its last slot.
std::atomic<int32_t> g_count{0};
// Under g_change.
TableStore* g_store = nullptr;

DeviceSlot* SlotAt(int32_t slot) {
    if (slot < 0 || slot >= g_count.load(std::memory_order_acquire)) return nullptr;
    BlockList* list = g_list.load(std::memory_order_acquire);
    DeviceSlot* block = list->blocks[static_cast<size_t>(slot / kGrowth)].load(std::memory_order_acquire);
    return &block[slot % kGrowth];
}

int32_t WordOf(const DeviceSlot* s) { return s ? s->word.load(std::memory_order_acquire) : kSlotEmpty; }

CAttendDevice* NewDevice() { return new (std::nothrow) CAttendDevice(); }

// Adds a block of kGrowth slots; false when memory is short. Under g_change.
bool Grow() {
    const size_t blocks = static_cast<size_t>(g_count.load(std::memory_order_relaxed) / kGrowth);
    BlockList* list = g_list.load(std::memory_order_relaxed);
    std::unique_ptr<DeviceSlot[]> block(new (std::nothrow) DeviceSlot[kGrowth]);
    if (!block) return false;
    if (!g_store) g_store = new (std::nothrow) TableStore();
    if (!g_store) return false;
    // All the memory first, so that nothing is published half-way.
    try {
        g_store->blocks.reserve(g_store->blocks.size() + 1);
        g_store->lists.reserve(g_store->lists.size() + 1);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!list || list->blocks.size() == blocks) {
        std::unique_ptr<BlockList> wider;
        try {
            wider.reset(new BlockList(blocks == 0 ? 16 : blocks * 2));
        } catch (const std::bad_alloc&) {
            return false;
        }
        for (size_t i = 0; i < blocks; ++i)
            wider->blocks[i].store(list->blocks[i].load(std::memory_order_relaxed), std::memory_order_relaxed);
        g_store->lists.push_back(std::move(wider));
        list = g_store->lists.back().get();
        g_list.store(list, std::memory_order_release);
    }
    list->blocks[blocks].store(block.get(), std::memory_order_release);
    g_store->blocks.push_back(std::move(block));
    g_count.store(static_cast<int32_t>((blocks + 1) * kGrowth), std::memory_order_release);
    return true;
}

// Sets a slot's state and clears its hold. Under g_change.
void Release(int32_t slot, int32_t state) {
    if (DeviceSlot* s = SlotAt(slot)) s->word.store(state, std::memory_order_release);
}

// Empties the table; with `destroyDevices` the device objects go too.
void Clear(bool destroyDevices) {
    std::lock_guard<StaticLock> guard(g_change);
    if (destroyDevices && g_store)
        for (auto& block : g_store->blocks)
            for (int32_t i = 0; i < kGrowth; ++i) delete block[i].device.load(std::memory_order_relaxed);
    g_count.store(0, std::memory_order_release);
    g_list.store(nullptr, std::memory_order_release);
    delete g_store;
    g_store = nullptr;
}
}  // namespace

int32_t ReserveSlot() {
    std::lock_guard<StaticLock> guard(g_change);
    const int32_t count = g_count.load(std::memory_order_relaxed);
    int32_t slot = 1;
    for (; slot < count; ++slot) {
        int32_t word = WordOf(SlotAt(slot));
        if (!(word & kHeld) && word != kSlotConnected) break;
    }
    if (slot >= count) {
        if (!Grow()) return 0;
        // Slot 0 is never handed out; after it, the first slot of the new block.
        slot = count == 0 ? 1 : count;
    }
    DeviceSlot* s = SlotAt(slot);
    if (WordOf(s) == kSlotEmpty) {
        CAttendDevice* device = NewDevice();
        if (!device) return 0;
        s->device.store(device, std::memory_order_relaxed);
    }
    s->word.store(kSlotIdle | kHeld, std::memory_order_release);
    return slot;
}

CAttendDevice* HeldDevice(int32_t slot) {
    DeviceSlot* s = SlotAt(slot);
    return WordOf(s) & kHeld ? s->device.load(std::memory_order_relaxed) : nullptr;
}

void FinishConnect(int32_t slot, bool connected) {
    std::lock_guard<StaticLock> guard(g_change);
    Release(slot, connected ? kSlotConnected : kSlotIdle);
}

CAttendDevice* FindConnectedDevice(int32_t slot) {
    DeviceSlot* s = SlotAt(slot);
    return WordOf(s) == kSlotConnected ? s->device.load(std::memory_order_relaxed) : nullptr;
}

namespace {
// Runs a disconnect that a slot holds for itself, and turns the slot idle.
void Drop(DeviceSlot* s) {
    s->device.load(std::memory_order_relaxed)->Disconnect();
    std::lock_guard<StaticLock> guard(g_change);
    s->word.store(kSlotIdle, std::memory_order_release);
}

// Whoever finds the slot free of users with a disconnect left runs it:
// the disconnect itself or the last use; the exchange lets only one.
void DropIfLast(DeviceSlot* s) {
    if (s->users.load() == 0 && s->dropLeft.exchange(false)) Drop(s);
}
}  // namespace

SlotUse::SlotUse(int32_t slot) : slot_(slot) {
    DeviceSlot* s = SlotAt(slot);
    if (!s) return;
    s->users.fetch_add(1);
    if (s->word.load() == kSlotConnected)
        device_ = s->device.load(std::memory_order_relaxed);
    else if (s->users.fetch_sub(1) == 1)
        DropIfLast(s);
}

SlotUse::~SlotUse() {
    if (!device_) return;
    DeviceSlot* s = SlotAt(slot_);
    if (s && s->users.fetch_sub(1) == 1) DropIfLast(s);
}

bool DisconnectSlot(int32_t slot) {
    DeviceSlot* s = nullptr;
    {
        std::lock_guard<StaticLock> guard(g_change);
        s = SlotAt(slot);
        if (WordOf(s) != kSlotConnected) return false;
        if (!s->device.load(std::memory_order_relaxed)) {
            s->word.store(kSlotEmpty, std::memory_order_release);
            return true;
        }
        s->word.store(kSlotConnected | kHeld);
    }
    s->dropLeft.store(true);
    DropIfLast(s);
    return true;
}

std::vector<int32_t> DisconnectSlotsWhere(const std::function<bool(int32_t, CAttendDevice&)>& match) {
    std::vector<int32_t> chosen, taken;
    const int32_t count = g_count.load(std::memory_order_acquire);
    for (int32_t i = 1; i < count; ++i) {
        if (CAttendDevice* device = FindConnectedDevice(i))
            if (match(i, *device)) chosen.push_back(i);
    }
    for (int32_t slot : chosen)
        if (DisconnectSlot(slot)) taken.push_back(slot);
    return taken;
}

void ResetSlotTable() { Clear(false); }

// Not asked of a terminal library, but a host that loads and unloads us
// should not leak every connection it made.
void DestroySlotTable() { Clear(true); }

int32_t SlotCount() { return g_count.load(std::memory_order_acquire); }

int32_t SlotStateOf(int32_t slot) { return WordOf(SlotAt(slot)) & kStateBits; }

}  // namespace qzr::api
