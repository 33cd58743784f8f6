// Tests that run qzr against simulated terminals served on the loopback
// network, on a freshly loaded library with a fake clock behind its pauses.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "run_qzr.h"
#include "sim/simulator.h"
#include "sim/state.h"
#include "support/fake_clock.h"
#include "support/temp_dir.h"

namespace qzr::cli::test {

using Args = std::vector<std::string>;
Args operator+(Args a, const Args& b);

// A fault of `kind` on command `command`, used up after one time.
sim::Fault FaultOnce(const char* kind, int command);
// One that holds command `command` back by `ms`.
sim::Fault DelayOnce(int command, int32_t ms);

// The terminal of tests/qzr/data/terminal.json.
sim::TerminalState FixtureState();

class SimTest : public ::testing::Test {
protected:
    SimTest();
    ~SimTest() override;

    // The fixture's terminal, or one from `state`, served
    // on a free port; returns the options that reach it.
    Args Serve(int* id = nullptr);
    Args Serve(sim::TerminalState state, int* id = nullptr);

    // A copy of a terminal's state, taken under its lock.
    sim::TerminalState Snapshot(int id);
    template <typename Change>
    void Edit(int id, Change change) {
        auto t = simulator.Find(id);
        std::lock_guard<std::mutex> guard(t->lock);
        change(t->state);
    }

    sim::Simulator simulator;
    qzr::test::FakeClock clock;
    TempDir dir;
};

}  // namespace qzr::cli::test
