/*
 * Serves simulated terminals over TCP on the loopback address and returns the qzr options that
 * reach them. Serve gives each state to the simulator and reports the id that Snapshot takes. The
 * library is detached and attached again both before and after each test.
 */
#include "sim_fixture.h"

#include <fstream>

#include <nlohmann/json.hpp>

#include "api/globals.h"

namespace qzr::cli::test {

Args operator+(Args a, const Args& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

SimTest::SimTest() {
    api::LibraryDetach();
    api::LibraryAttach();
}

SimTest::~SimTest() {
    // The simulator member outlives this body, so it is stopped here, before the library under it
    // is reloaded.
    simulator.Stop();
    api::LibraryDetach();
    api::LibraryAttach();
}

sim::Fault FaultOnce(const char* kind, int command) {
    sim::Fault fault;
    fault.kind = kind;
    fault.command = command;
    fault.times = 1;
    return fault;
}

sim::Fault DelayOnce(int command, int32_t ms) {
    sim::Fault hold = FaultOnce("delay", command);
    hold.ms = ms;
    return hold;
}

sim::TerminalState FixtureState() {
    std::ifstream in(TestData("terminal.json"));
    return sim::StateFromJson(nlohmann::json::parse(in));
}

Args SimTest::Serve(int* id) { return Serve(FixtureState(), id); }

Args SimTest::Serve(sim::TerminalState state, int* id) {
    // Taken now because the move on the next line empties the parameter of any dependable value.
    const uint32_t password = state.password;
    const int added = simulator.Add(std::move(state));
    if (id) *id = added;
    const uint16_t port = simulator.ServeTcp(added);
    return {"--net", "127.0.0.1:" + std::to_string(port), "--password", std::to_string(password)};
}

sim::TerminalState SimTest::Snapshot(int id) {
    auto t = simulator.Find(id);
    std::lock_guard<std::mutex> guard(t->lock);
    return t->state;
}

}  // namespace qzr::cli::test
