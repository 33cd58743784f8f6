// --deadline bounds a whole command, also the requests whose waits --timeout
// does not set: between requests the command stops cleanly; a request that
// waits on past it ends the process.
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "sim_fixture.h"

namespace qzr::cli::test {
namespace {

using Deadline = SimTest;

sim::Fault Slow(int command, int32_t ms) {
    sim::Fault f;
    f.kind = "delay";
    f.command = command;
    f.ms = ms;
    return f;
}

TEST_F(Deadline, ABackupStopsBeforeTheNextRequestAndWritesNothing) {
    int id = 0;
    const Args terminal = Serve(&id);
    // Every backup takes 100 ms to come: the six take 600.
    Edit(id, [](sim::TerminalState& s) { s.faults.push_back(Slow(145, 100)); });
    const std::string file = dir.File("users.dat");
    const RunResult r = RunQzr(terminal + Args{"--deadline", "250", "backup", file});
    EXPECT_EQ(r.status, 1);
    const std::string last = r.err.substr(r.err.rfind('\n', r.err.size() - 2) + 1);
    EXPECT_EQ(last.rfind("qzr: stopped at the deadline of 250 ms (--deadline) before ", 0), 0u) << r.err;
    EXPECT_NE(last.find(" of 9 transfers: no file was written\n"), std::string::npos) << r.err;
    EXPECT_NE(access(file.c_str(), F_OK), 0);
    EXPECT_NE(access((file + ".partial").c_str(), F_OK), 0);
}

// The erase waits up to 26 s for its answer whatever --timeout says; the
// deadline ends the process instead, with what was stored kept.
TEST_F(Deadline, ARequestThatWaitsPastItEndsTheProcess) {
    int id = 0;
    const Args terminal = Serve(&id);
    Edit(id, [](sim::TerminalState& s) { s.faults.push_back(Slow(168, 60000)); });
    const std::string db = dir.File("logs.db");
    const std::string err = dir.File("err.txt");
    const auto start = std::chrono::steady_clock::now();
    // Long enough for all that comes before the erase, even on a busy machine.
    const int qzr = SpawnQzr(terminal + Args{"--timeout", "300", "--deadline", "1500", "collect", db, "--erase"}, err);
    ASSERT_GT(qzr, 0);
    int status = 0;
    ASSERT_EQ(waitpid(qzr, &status, 0), qzr);
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    // The deadline, the ordinary wait and a margin: far from 26 s.
    EXPECT_LT(took, std::chrono::seconds(10));
    const std::string message = ReadText(err);
    EXPECT_TRUE(IsOneLine(message)) << message;
    EXPECT_EQ(message.rfind("qzr: stopped at the deadline of 1500 ms (--deadline) while a request waited", 0), 0u)
        << message;

    sqlite3* handle = nullptr;
    ASSERT_EQ(sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    int64_t stored = -1;
    sqlite3_exec(
        handle, "SELECT COUNT(*) FROM attendance",
        [](void* out, int, char** values, char**) {
            *static_cast<int64_t*>(out) = std::atoll(values[0]);
            return 0;
        },
        &stored, nullptr);
    sqlite3_close(handle);
    EXPECT_EQ(stored, 5);
    EXPECT_EQ(Snapshot(id).generalLog.Count(), 5u);
    simulator.Stop();
}

// A collect that its deadline stops has the terminal enabled again.
TEST_F(Deadline, ACollectStopsBetweenRequestsWithTheTerminalEnabled) {
    int id = 0;
    const Args terminal = Serve(&id);
    Edit(id, [](sim::TerminalState& s) {
        s.faults.push_back(Slow(180, 300));
        s.faults.back().times = 1;
    });
    const std::string db = dir.File("logs.db");
    RunResult r = RunQzr(terminal + Args{"--deadline", "200", "collect", db, "--erase"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(IsOneLine(r.err));
    EXPECT_NE(r.err.find("stopped at the deadline of 200 ms (--deadline) before the attendance log was downloaded"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(Snapshot(id).enabled);
    EXPECT_EQ(Snapshot(id).generalLog.Count(), 5u);
    // 0 is no deadline at all.
    r = RunQzr(terminal + Args{"--deadline", "0", "collect", db, "--erase"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Snapshot(id).generalLog.Count(), 0u);
}

}  // namespace
}  // namespace qzr::cli::test
