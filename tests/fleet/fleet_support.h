// Real parts for the fleet service's tests: qzr-terminal and qzr serve as
// processes of their own, a PostgreSQL server in the test's own folder, and
// the stores read back through plain SQL.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sql.h"
#include "support/temp_dir.h"

namespace qzr::fleet::test {

// A TCP connection to 127.0.0.1:port; -1 when nobody answers there.
int ConnectLoopback(int port);

// A folder of the test's own, removed with everything in it.
using Folder = qzr::test::TempDir;
using qzr::test::ReadText;
using qzr::test::WriteText;

// A child process; killed (SIGKILL) and reaped when dropped.
class Process {
public:
    // `fileSizeLimit`: RLIMIT_FSIZE for the child, in bytes (0: none).
    Process(const std::vector<std::string>& argv, const std::string& stderrFile, uint64_t fileSizeLimit = 0);
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    pid_t Pid() const { return pid_; }
    void Signal(int signal);
    // The exit status, or nothing when it did not end in time (or ended by
    // a signal: then -signal).
    std::optional<int> Wait(std::chrono::milliseconds limit);

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
};

// qzr-terminal serving `count` copies of a state on free ports.
class Terminals {
public:
    Terminals(const Folder& folder, int count, const std::string& stateJson);
    ~Terminals();
    const std::vector<int>& Ports() const { return ports_; }
    // One control line; the answer without "ok " (throws on "error").
    std::string Control(const std::string& line);
    // A punch on terminal `index`; false when the terminal is disabled.
    bool Punch(int index, int32_t enroll, const std::string& time);

private:
    std::unique_ptr<Process> process_;
    std::vector<int> ports_;
    int control_ = 0;
    int socket_ = -1;
};

// A state with no records and the given password.
std::string EmptyState(uint32_t password);

// A PostgreSQL server of the test's own: initdb and pg_ctl in a folder,
// listening on a Unix socket there only (as the postgres user when the
// test runs as root, which the server refuses).
class Postgres {
public:
    Postgres();
    ~Postgres();
    static bool Available();
    // A new, empty database; its URL.
    std::string NewDatabase();
    void Stop();
    void Start();

private:
    std::string Run(const std::vector<std::string>& argv);
    std::string dir_;
    std::string bin_;
    int databases_ = 0;
};

// One PostgreSQL server for a test suite: its SetUpTestSuite starts it, its
// TearDownTestSuite stops it; none while the server programs are missing.
void StartSuitePostgres();
void StopSuitePostgres();
Postgres* SuitePostgres();

// The path of a built program (qzr, qzr-terminal).
std::string Program(const std::string& name);

std::unique_ptr<SqlConnection> OpenStore(const std::string& store);
// The records in a store; -1 before the service made its tables.
int64_t CountStored(const std::string& store);

void SleepMs(int ms);

// Polls `done` every 20 ms until it holds or `limit` passes.
template <typename Done>
bool WaitFor(Done done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        SleepMs(20);
    }
    return done();
}

}  // namespace qzr::fleet::test
