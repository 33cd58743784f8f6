// Bad input of every kind ends with one line naming what went wrong and a
// failing exit status, never a crash.
#include "sim_fixture.h"

namespace qzr::cli::test {
namespace {

using BadInput = SimTest;

TEST_F(BadInput, OneLineAndAFailingExit) {
    const Args live = Serve();
    WriteText(dir.File("state.json"), "{\"users\": 5}");
    const struct {
        Args args;
        int status;
        std::string message;
    } cases[] = {
        {{"--bogus", "info"}, 2, "--bogus"},
        {{"info", "--bogus"}, 2, "--bogus"},
        {{"frobnicate"}, 2, "unknown command frobnicate"},
        {{}, 2, "A subcommand is required"},
        {{"--net", "10.0.0.5", "--usb", "1", "info"}, 2, "excludes"},
        {{"logs", "--format", "xml"}, 2, "xml not in {table,csv,json}"},
        {{"--timeout", "-5", "info"}, 2, "--timeout"},
        {live + Args{"time", "set", "2024-02-30T00:00:00"}, 2, "give the time as 2024-05-06T07:08:09"},
        {{"--net", "10.0.0.5:99999", "info"}, 1, "bad --net address 10.0.0.5:99999"},
        {{"info"}, 1, "no terminal given"},
        // Port 1 is outside the range a system hands out to programs.
        {{"--net", "127.0.0.1:1", "info"}, 1, "connection refused by 127.0.0.1:1 (QZR_E_NO_CONNECTION, -2)"},
        {Args{live[0], live[1], "--password", "1", "users"}, 1, "refused the password (QZR_E_WRITE_REFUSED, -6)"},
        {{"--sim", dir.File("missing.json"), "info"}, 1, "cannot read the simulator state"},
        {{"--sim", dir.File("state.json"), "info"}, 1, "is not a simulator state"},
        {live + Args{"collect", dir.Path()}, 1, "collect store " + dir.Path()},
        {live + Args{"logs", "--output", dir.File("no/such/dir/out.csv")}, 1, "cannot write"},
    };
    for (const auto& c : cases) {
        const RunResult r = RunQzr(c.args);
        EXPECT_EQ(r.status, c.status) << c.message;
        EXPECT_TRUE(IsOneLine(r.err)) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.err.rfind("qzr: ", 0), 0u) << r.err;
    }
}

}  // namespace
}  // namespace qzr::cli::test
