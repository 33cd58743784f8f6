// Many hosts at once: each thread polls a terminal of its own, round after
// round, over every link.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "e2e_support/e2e_fixture.h"
#include "qzrattend.h"

namespace qzr::e2e {
namespace {

class Concurrency : public E2eTest {};

TEST_P(Concurrency, ThirtyTwoHostsPollTheirOwnTerminals) {
    constexpr int kHosts = 32, kRounds = 4, kRecords = 500;
    std::vector<int> terminals;
    for (int i = 0; i < kHosts; ++i) {
        terminals.push_back(NewTerminal("", 10 + i));
        Set(terminals.back(), "/generalLog", GeneralLogJson(kRecords, 0));
    }
    std::atomic<int> good{0};
    std::vector<std::thread> hosts;
    for (int i = 0; i < kHosts; ++i) {
        // The index is copied because the loop changes it while the thread runs. The list of
        // terminals can be shared, as it is complete before the first thread starts.
        hosts.emplace_back([&, i] {
            for (int round = 0; round < kRounds; ++round) {
                int32_t slot = Connect(terminals[i]);
                // Failures are not reported from the thread. A failed connect just leaves its
                // round out of the count, which must reach 32 * 4 = 128 at the end.
                if (slot < 1) continue;
                int32_t users = 0;
                bool ok = TQ_GetDeviceStatus(slot, 1, &users) == 1 && users == 3 &&
                          TQ_LoadGeneralLogData(slot, 0) == 1 && WalkGeneralLog(slot).size() == kRecords;
                // The slot is given back whether or not the checks held, so a bad round does not
                // keep its terminal connected into the next.
                TQ_DisConnect(slot);
                good += ok;
            }
        });
    }
    for (std::thread& h : hosts) h.join();
    EXPECT_EQ(good.load(), kHosts * kRounds);
}

INSTANTIATE_TEST_SUITE_P(Links, Concurrency, ::testing::Values(Via::Tcp, Via::Serial, Via::Usb), ViaName);

}  // namespace
}  // namespace qzr::e2e
