// collect against a simulated terminal: only new records are appended, the
// log is erased only after the commit, and nothing that stops a collect part
// way, a crash or a lost link, loses a record or stores one twice.
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <cstring>
#include <thread>

#include "sim/records.h"
#include "sim_fixture.h"

namespace qzr::cli::test {
namespace {

// The stored attendance records, as "enroll time occurrence" lines.
std::vector<std::string> Stored(const std::string& db) {
    sqlite3* handle = nullptr;
    EXPECT_EQ(sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    std::vector<std::string> rows;
    sqlite3_exec(
        handle, "SELECT enroll || ' ' || time || ' ' || occurrence FROM attendance ORDER BY time, enroll, occurrence",
        [](void* out, int, char** values, char**) {
            static_cast<std::vector<std::string>*>(out)->push_back(values[0]);
            return 0;
        },
        &rows, nullptr);
    sqlite3_close(handle);
    return rows;
}

const std::vector<std::string> kFixtureRecords = {
    "1001 2024-05-06T07:58:02 1", "1002 2024-05-06T08:01:30 1", "1002 2024-05-06T08:01:30 2",
    "1001 2024-05-06T17:02:11 1", "7 2024-05-06T17:45:00 1",
};

void Punch(sim::TerminalState& s, int32_t enroll, const sim::ClockTime& at) {
    s.generalLog.Append(sim::GeneralRecord(enroll, 0, 3, at).data());
}

using Collect = SimTest;

TEST_F(Collect, AppendsOnlyNewRecordsAndErasesAfterTheCommit) {
    int id = 0;
    const Args terminal = Serve(&id);
    const std::string db = dir.File("logs.db");
    RunResult r = RunQzr(terminal + Args{"collect", db});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("5 records on the terminal, 5 new, 5 stored in all"), std::string::npos) << r.out;
    EXPECT_EQ(Stored(db), kFixtureRecords);
    // Nothing was marked read.
    EXPECT_EQ(Snapshot(id).generalLog.readMark, 2u);

    r = RunQzr(terminal + Args{"collect", db});
    EXPECT_NE(r.out.find("0 new, 5 stored in all"), std::string::npos) << r.out;

    // A third identical punch in the same second is a record of its own.
    Edit(id, [](sim::TerminalState& s) { Punch(s, 1002, {2024, 5, 6, 8, 1, 30}); });
    r = RunQzr(terminal + Args{"collect", db, "--erase"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("6 records on the terminal, 1 new, 6 stored in all, log erased"), std::string::npos) << r.out;
    EXPECT_EQ(Snapshot(id).generalLog.Count(), 0u);
    EXPECT_TRUE(Snapshot(id).enabled);

    // After the erase the same punch again (a clock set back) is new.
    Edit(id, [](sim::TerminalState& s) { Punch(s, 1002, {2024, 5, 6, 8, 1, 30}); });
    r = RunQzr(terminal + Args{"collect", db});
    EXPECT_NE(r.out.find("1 record on the terminal, 1 new, 7 stored in all"), std::string::npos) << r.out;

    // The management log goes to its own table.
    r = RunQzr(terminal + Args{"collect", db, "--super"});
    EXPECT_NE(r.out.find("2 records on the terminal, 2 new, 2 stored in all"), std::string::npos) << r.out;
}

// No punch lands between the download and the erase: the terminal is
// disabled from before the download; and a terminal that a killed collect
// left disabled is enabled by the next collect.
TEST_F(Collect, TheTerminalIsDisabledWhileItsLogIsCollectedAndErased) {
    int id = 0;
    const Args terminal = Serve(&id);
    const std::string db = dir.File("logs.db");
    bool disabledBeforeCommit = false;
    Hooks hooks;
    hooks.beforeCommit = [&] { disabledBeforeCommit = !Snapshot(id).enabled; };
    RunResult r = RunQzr(terminal + Args{"collect", db, "--erase"}, &hooks);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(disabledBeforeCommit);
    EXPECT_TRUE(Snapshot(id).enabled);

    Edit(id, [](sim::TerminalState& s) { s.enabled = false; });
    r = RunQzr(terminal + Args{"collect", db});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Snapshot(id).enabled);
}

TEST_F(Collect, KeepsALogWithRecordsItCouldNotStore) {
    int id = 0;
    const Args terminal = Serve(&id);
    // Past the library's time ceiling (ten days after the load), so the
    // walk passes it over.
    Edit(id, [](sim::TerminalState& s) { Punch(s, 1001, {2031, 1, 1, 0, 0, 0}); });
    const std::string db = dir.File("logs.db");
    RunResult r = RunQzr(terminal + Args{"collect", db, "--erase"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(IsOneLine(r.err));
    EXPECT_NE(r.err.find("stored 5 new records, but 1 record on 127.0.0.1:"), std::string::npos) << r.err;
    EXPECT_EQ(Snapshot(id).generalLog.Count(), 6u);
    EXPECT_TRUE(Snapshot(id).enabled);

    r = RunQzr(terminal + Args{"collect", db, "--erase", "--force"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Snapshot(id).generalLog.Count(), 0u);
    EXPECT_EQ(Stored(db), kFixtureRecords);
}

// A punch that lands while the terminal should be disabled is not stored:
// the erase waits, and the message says what happened, not that the clock
// is wrong.
TEST_F(Collect, KeepsALogThatGrewDuringTheCollect) {
    int id = 0;
    const Args terminal = Serve(&id);
    const std::string db = dir.File("logs.db");
    Hooks hooks;
    hooks.beforeErase = [&] { Edit(id, [](sim::TerminalState& s) { Punch(s, 1001, {2024, 5, 7, 8, 0, 0}); }); };
    RunResult r = RunQzr(terminal + Args{"collect", db, "--erase", "--force"}, &hooks);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(IsOneLine(r.err));
    EXPECT_NE(r.err.find("stored 5 new records, but 1 record came in on 127.0.0.1:"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("clock"), std::string::npos) << r.err;
    EXPECT_EQ(Snapshot(id).generalLog.Count(), 6u);
    EXPECT_TRUE(Snapshot(id).enabled);

    r = RunQzr(terminal + Args{"collect", db, "--erase"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("6 records on the terminal, 1 new, 6 stored in all, log erased"), std::string::npos) << r.out;
}

// An erase that ran but whose answer was lost must not make a later punch
// that repeats an erased one look stored already: the terminal makes two,
// the store keeps two.
TEST_F(Collect, AnEraseWhoseAnswerWasLostLosesNoLaterPunch) {
    const struct {
        const char* name;
        bool reconnectFails;  // so that nothing can count what the erase left
        int status;
        const char* message;
    } cases[] = {
        {"the log counted after the erase", false, 0, "warning: the answer to the erase was lost, but"},
        {"nothing left to count it", true, 1, "QZR_E_LINK_LOST, -20): whether the log was erased cannot be told"},
    };
    const sim::ClockTime at{2024, 5, 7, 8, 0, 0};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int id = 0;
        const Args terminal = Serve(&id);
        Edit(id, [&](sim::TerminalState& s) {
            s.generalLog.Clear();
            Punch(s, 1001, at);
            sim::Fault fault;
            fault.kind = "loseAnswer";
            fault.command = 168;
            fault.times = 1;
            s.faults.push_back(fault);
        });
        const std::string db = dir.File(std::string(c.name) + ".db");
        const Args collect = {"collect", db, "--erase", "--source", "front door"};
        Hooks hooks;
        if (c.reconnectFails) hooks.beforeErase = [&] { Edit(id, [](sim::TerminalState& s) { s.password = 1; }); };
        RunResult r = RunQzr(terminal + Args{"--timeout", "1000"} + collect, &hooks);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_TRUE(IsOneLine(r.err));
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(Snapshot(id).generalLog.Count(), 0u);
        // Enabled again over a new connection, when there is one.
        EXPECT_EQ(Snapshot(id).enabled, !c.reconnectFails);

        Edit(id, [&](sim::TerminalState& s) {
            s.password = 4321;
            Punch(s, 1001, at);
        });
        r = RunQzr(terminal + collect);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("1 record on the terminal, 1 new, 2 stored in all, log erased"), std::string::npos)
            << r.out;
        EXPECT_EQ(Stored(db), (std::vector<std::string>{"1001 2024-05-07T08:00:00 1", "1001 2024-05-07T08:00:00 1"}));
    }
}

// Runs a collect in a child process that ends abruptly at a stage, as a
// crash or a pulled plug would end it. The child serves a terminal of its
// own from the same state: a process that forks must have no other threads,
// and the crash leaves that state as it was, but for the disabled mark.
int CrashingCollect(const Args& collect, bool beforeCommit) {
    const pid_t child = fork();
    if (child == 0) {
        sim::Simulator simulator;
        const int id = simulator.Add(FixtureState());
        const Args terminal = {"--net", "127.0.0.1:" + std::to_string(simulator.ServeTcp(id)), "--password", "4321"};
        Hooks hooks;
        (beforeCommit ? hooks.beforeCommit : hooks.beforeErase) = [] { _exit(9); };
        RunQzr(terminal + collect, &hooks);
        _exit(0);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST_F(Collect, NothingLostOrStoredTwiceWhateverStopsIt) {
    enum class Stop { CrashBeforeCommit, CrashBeforeErase, LinkLostInDownload, EraseRefused };
    const struct {
        const char* name;
        Stop stop;
        size_t storedByFirstRun;
    } cases[] = {
        {"crash before the commit", Stop::CrashBeforeCommit, 0},
        {"crash between the commit and the erase", Stop::CrashBeforeErase, 5},
        {"link lost during the download", Stop::LinkLostInDownload, 0},
        {"erase refused after the commit", Stop::EraseRefused, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string db = dir.File(std::string(c.name) + ".db");
        // The terminal keeps its name in the store across connections.
        const Args collect = {"collect", db, "--erase", "--source", "front door"};
        switch (c.stop) {
            case Stop::CrashBeforeCommit: EXPECT_EQ(CrashingCollect(collect, true), 9); break;
            case Stop::CrashBeforeErase: EXPECT_EQ(CrashingCollect(collect, false), 9); break;
            default: break;
        }
        int id = 0;
        const Args terminal = Serve(&id);
        switch (c.stop) {
            case Stop::CrashBeforeCommit:
            case Stop::CrashBeforeErase: break;
            case Stop::LinkLostInDownload:
            case Stop::EraseRefused: {
                Edit(id, [&](sim::TerminalState& s) {
                    sim::Fault fault;
                    fault.kind = c.stop == Stop::EraseRefused ? "refuse" : "dropAfter";
                    fault.command = c.stop == Stop::EraseRefused ? 168 : 164;
                    fault.times = 1;
                    fault.bytes = 30;
                    s.faults.push_back(fault);
                });
                const RunResult r = RunQzr(terminal + collect);
                EXPECT_EQ(r.status, 1);
                EXPECT_TRUE(IsOneLine(r.err));
                EXPECT_NE(r.err.find(c.stop == Stop::EraseRefused ? "QZR_E_WRITE_REFUSED" : "QZR_E_LINK_LOST"),
                          std::string::npos)
                    << r.err;
                // The terminal is not left disabled.
                EXPECT_TRUE(Snapshot(id).enabled);
                break;
            }
        }
        EXPECT_EQ(Stored(db).size(), c.storedByFirstRun);
        EXPECT_EQ(Snapshot(id).generalLog.Count(), 5u);

        const RunResult again = RunQzr(terminal + collect);
        EXPECT_EQ(again.status, 0) << again.err;
        EXPECT_EQ(Stored(db), kFixtureRecords);
        EXPECT_EQ(Snapshot(id).generalLog.Count(), 0u);
        EXPECT_TRUE(Snapshot(id).enabled);
        // No serving thread may run when the next case forks.
        simulator.Stop();
    }
}

// Ctrl-C or SIGTERM while collect --erase has the terminal disabled: the
// command stops at its next step, the terminal is enabled again, and the
// process ends 130 or 143 with a store that holds whole what it committed.
TEST_F(Collect, AnInterruptedEraseLeavesTheTerminalEnabled) {
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(strsignal(signal));
        int id = 0;
        const Args terminal = Serve(&id);
        const std::string db = dir.File(std::string("interrupted-") + std::to_string(signal) + ".db");
        // The download waits, so the signal comes while the terminal is disabled.
        Edit(id, [](sim::TerminalState& s) { s.faults.push_back(DelayOnce(164, 1500)); });
        const std::string err = dir.File("err.txt");
        const pid_t qzr = SpawnQzr(terminal + Args{"--timeout", "5000", "collect", db, "--erase"}, err);
        ASSERT_GT(qzr, 0);
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!Snapshot(id).faults.empty() && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_TRUE(Snapshot(id).faults.empty()) << "the download never started";
        EXPECT_FALSE(Snapshot(id).enabled);
        kill(qzr, signal);
        int status = 0;
        ASSERT_EQ(waitpid(qzr, &status, 0), qzr);
        ASSERT_TRUE(WIFEXITED(status)) << ReadText(err);
        EXPECT_EQ(WEXITSTATUS(status), 128 + signal) << ReadText(err);
        EXPECT_NE(ReadText(err).find("interrupted"), std::string::npos) << ReadText(err);
        EXPECT_TRUE(Snapshot(id).enabled);
        // Nothing erased, and the store holds what came, once.
        EXPECT_EQ(Snapshot(id).generalLog.Count(), 5u);
        const std::vector<std::string> stored = Stored(db);
        EXPECT_EQ(Stored(db), kFixtureRecords);
        // The next collect finishes the job.
        const RunResult r = RunQzr(terminal + Args{"collect", db, "--erase"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(Stored(db), kFixtureRecords);
        EXPECT_EQ(Snapshot(id).generalLog.Count(), 0u);
    }
}

}  // namespace
}  // namespace qzr::cli::test
