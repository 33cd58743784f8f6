// --output files are complete or absent: a run that is killed part way
// leaves neither a half-written file nor a temporary beside it, and the file
// it was to replace stays as it was.
#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <thread>

#include "sim_fixture.h"

namespace qzr::cli::test {
namespace {

std::set<std::string> Names(const std::string& directory) {
    std::set<std::string> names;
    DIR* d = opendir(directory.c_str());
    if (!d) return names;
    while (const dirent* e = readdir(d))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.insert(e->d_name);
    closedir(d);
    return names;
}

using OutputFile = SimTest;

TEST_F(OutputFile, AKilledRunLeavesNothingBehind) {
    for (const int signal : {SIGKILL, SIGTERM, SIGINT}) {
        SCOPED_TRACE(strsignal(signal));
        int id = 0;
        const Args terminal = Serve(&id);
        const std::string out = dir.File("out.csv");
        WriteText(out, "the last listing\n");
        // The terminal sits on the download, so the run is caught with its
        // output open.
        Edit(id, [](sim::TerminalState& s) {
            sim::Fault hold;
            hold.kind = "delay";
            hold.command = 161;
            hold.times = 1;
            hold.ms = 20000;
            s.faults.push_back(hold);
        });
        const pid_t qzr = SpawnQzr(terminal + Args{"--timeout", "30000", "logs", "--format", "csv", "-o", out});
        ASSERT_GT(qzr, 0);
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!Snapshot(id).faults.empty() && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_TRUE(Snapshot(id).faults.empty()) << "the download never started";
        kill(qzr, signal);
        int status = 0;
        ASSERT_EQ(waitpid(qzr, &status, 0), qzr);
        EXPECT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"out.csv"});
        EXPECT_EQ(ReadText(out), "the last listing\n");

        // The next run (at a terminal of its own: this one still sits on
        // the answer) finds nothing in its way and replaces the file.
        const RunResult r = RunQzr(Serve() + Args{"logs", "--format", "csv", "-o", out});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"out.csv"});
        EXPECT_EQ(ReadText(out), Golden("logs_new.csv"));
        simulator.Stop();
    }
}

}  // namespace
}  // namespace qzr::cli::test
