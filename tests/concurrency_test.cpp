// Connects, guard lookups and disconnects from many threads at once: the
// table stays whole and no slot is ever handed to two connects.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "api/slot_table.h"
#include "qzrattend.h"
#include "support/library_fixture.h"

namespace qzr::test {
namespace {

using Concurrency = LibraryTest;

TEST_F(Concurrency, ManyThreadsConnectLookUpAndDisconnect) {
    constexpr int kThreads = 16;
    constexpr int kRounds = 150;
    std::mutex lock;
    std::set<int32_t> held;
    std::atomic<int> duplicates{0}, failures{0};

    auto worker = [&](int id) {
        for (int round = 0; round < kRounds; ++round) {
            int32_t slot = (id + round) % 3 == 0 ? TQ_ConnectComm(id, 1, 9600, nullptr, 0, 0)
                                                 : TQ_ConnectNet("192.0.2.7", 5005, 0, 0, 0);
            if (slot < 1) {
                ++failures;
                continue;
            }
            {
                std::lock_guard<std::mutex> g(lock);
                if (!held.insert(slot).second) ++duplicates;
            }
            int32_t value = 0;
            if (TQ_GetDeviceStatus(slot, 1, &value) != QZR_OK) ++failures;
            // Lookups of slots that other threads are turning over.
            for (int32_t probe : {0, slot + 1, slot - 1, 100 + round, -round}) api::FindConnectedDevice(probe);
            if (TQ_GetDeviceStatus(0, 1, &value) != QZR_NOT_CONNECTED) ++failures;
            {
                std::lock_guard<std::mutex> g(lock);
                held.erase(slot);
            }
            TQ_DisConnect(slot);
        }
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) threads.emplace_back(worker, i);
    for (std::thread& t : threads) t.join();

    EXPECT_EQ(duplicates.load(), 0);
    EXPECT_EQ(failures.load(), 0);
    // Never more slots than threads were connected at once.
    EXPECT_EQ(api::SlotCount(), 100);
    for (int32_t slot = 0; slot < api::SlotCount(); ++slot) EXPECT_NE(api::SlotStateOf(slot), api::kSlotConnected);
    // Called one at a time again, numbering is as it always was.
    EXPECT_EQ(ConnectNet(), 1);
}

// Lookups take no lock, so they must stay sound while connects grow the table
// under them: every slot that was handed out is found connected throughout,
// also across the widening of the table's list of blocks (past 1600 slots).
TEST_F(Concurrency, LookupsWhileTheTableGrows) {
    constexpr int32_t kSlots = 1650;
    std::atomic<int32_t> published{0};
    std::atomic<bool> done{false};
    std::atomic<int> misses{0};

    auto reader = [&] {
        while (!done.load()) {
            int32_t top = published.load();
            for (int32_t slot = 1; slot <= top; ++slot)
                if (!api::FindConnectedDevice(slot)) ++misses;
            api::FindConnectedDevice(top + 1);
            api::FindConnectedDevice(api::SlotCount() - 1);
        }
    };
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i) readers.emplace_back(reader);
    for (int32_t expected = 1; expected <= kSlots; ++expected) {
        ASSERT_EQ(ConnectNet(), expected);
        published.store(expected);
    }
    done.store(true);
    for (std::thread& t : readers) t.join();

    EXPECT_EQ(misses.load(), 0);
    EXPECT_EQ(api::SlotCount(), 1700);
    int32_t value = 0;
    EXPECT_EQ(TQ_GetDeviceStatus(kSlots, 1, &value), QZR_OK);
}

}  // namespace
}  // namespace qzr::test
