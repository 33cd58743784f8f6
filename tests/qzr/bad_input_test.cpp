// Bad input of every kind ends with one line naming what went wrong and a
// failing exit status, never a crash; a command line that cannot run as
// given exits 2 and adds the usage line.
#include "sim_fixture.h"

namespace qzr::cli::test {
namespace {

using BadInput = SimTest;

// Each row is a full command line run through RunQzr, with the exit status and a piece of the
// error text it must give. Status 2 rows must also end in a usage line, while status 1 rows must
// print the error alone.
TEST_F(BadInput, OneLineAndAFailingExit) {
    // One served terminal is shared by all rows that need a reachable one. Its first two arguments
    // are the address, so live[0] and live[1] can be reused with another password.
    const Args live = Serve();
    // This is well-formed JSON with a number for users, so it gets past reading and fails as a
    // state, unlike missing.json, which cannot be read at all.
    WriteText(dir.File("state.json"), "{\"users\": 5}");
    const struct {
        Args args;
        int status;
        // A substring of the error, not the whole line.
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
        {{"--net", "10.0.0.5:99999", "info"}, 2, "bad --net address 10.0.0.5:99999"},
        {{"info"}, 2, "no terminal given"},
        // Ranges in numbers people read, not 1.79769e+308.
        {{"--timeout", "-1", "info"}, 2, "--timeout: give a whole number from 0 to 2147483647, not -1"},
        {{"--machine", "70000", "info"}, 2, "give a whole number from 0 to 65534, not 70000"},
        {live + Args{"--serial", "/dev/null"}, 2, "excludes"},
        {{"--serial", "/dev/ttyS0", "--baud", "12345", "info"}, 2, "--baud 12345 is not a speed the library sets"},
        {live + Args{"settings", "set", "nosuch", "1"}, 2, "no setting nosuch"},
        {live + Args{"settings", "set", "setting4", "2"}, 2, "setting4 takes a whole number from 0 to 1, not 2"},
        {live + Args{"user", "show", "0"}, 2, "give a whole number from 1 to 2147483647, not 0"},
        {live + Args{"door", "set", "4"}, 2, "from 1 to 3, not 4"},
        {live + Args{"logs", "erase", "--store", dir.File("s.db")}, 2, "needs --yes when there is nobody to ask"},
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
        // The leading newline makes the usage start a line of its own, after the error.
        const size_t usage = r.err.find("\nusage: qzr ");
        if (c.status == 2) {
            // This must stop the test: with npos, usage + 1 wraps to 0 and the checks below would
            // look at the wrong text.
            ASSERT_NE(usage, std::string::npos) << r.err;
            EXPECT_TRUE(IsOneLine(r.err.substr(usage + 1))) << r.err;
            // Only the text before the usage line is searched, so an option name listed in the
            // usage cannot satisfy the check.
            EXPECT_NE(r.err.substr(0, usage).find(c.message), std::string::npos) << r.err;
        } else {
            EXPECT_TRUE(IsOneLine(r.err)) << c.message;
            EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        }
        // Searching backwards from position 0 can match only at the very start.
        EXPECT_EQ(r.err.rfind("qzr: ", 0), 0u) << r.err;
    }
}

// A password is a secret: a bad one is refused without being repeated.
TEST_F(BadInput, APasswordIsNeverEchoed) {
    const Args live = Serve();
    ASSERT_EQ(setenv("QZR_PASSWORD", "abc", 1), 0);
    // Only the address is passed on, so the password has to come from the environment.
    RunResult r = RunQzr({live[0], live[1], "info"});
    // Cleared before any check, so that later runs in this process do not pick it up.
    unsetenv("QZR_PASSWORD");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("the password is a whole number"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("abc"), std::string::npos) << r.err;
    // The same rule for an option value, which other errors do quote, as "xml not in
    // {table,csv,json}" does above.
    r = RunQzr(Serve() + Args{"--password", "s3cret", "info"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.find("s3cret"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace qzr::cli::test
