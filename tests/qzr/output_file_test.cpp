// --output files are complete or absent: a run that is killed part way
// leaves neither a half-written file nor a temporary beside it, and the file
// it was to replace stays as it was.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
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
        Edit(id, [](sim::TerminalState& s) { s.faults.push_back(DelayOnce(161, 20000)); });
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

// Where -o points decides what happens to it: a regular file is replaced
// whole and keeps its permissions, a link is followed, a pipe or a device
// is written through and stays what it is, and what cannot be written is
// refused before the terminal hands out (and marks read) a single record.
TEST_F(OutputFile, EachKindOfTarget) {
    const std::string expected = Golden("logs_new.csv");
    const auto logs = [&](const std::string& out, int* id) {
        return RunQzr(Serve(id) + Args{"logs", "--format", "csv", "-o", out});
    };
    int id = 0;

    // "-" is standard output, not a file of that name.
    RunResult r = RunQzr(Serve(&id) + Args{"logs", "--format", "csv", "-o", "-"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, expected);
    EXPECT_NE(access(dir.File("-").c_str(), F_OK), 0);

    const std::string kept = dir.File("kept.csv");
    WriteText(kept, "old\n");
    ASSERT_EQ(chmod(kept.c_str(), 0640), 0);
    r = logs(kept, &id);
    EXPECT_EQ(r.status, 0) << r.err;
    struct stat info {};
    ASSERT_EQ(stat(kept.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(ReadText(kept), expected);

    const std::string target = dir.File("target.csv"), link = dir.File("link.csv");
    WriteText(target, "old\n");
    ASSERT_EQ(symlink("target.csv", link.c_str()), 0);
    r = logs(link, &id);
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(lstat(link.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(ReadText(target), expected);
    // A link to nothing yet gets its target, as a shell's > would make it.
    ASSERT_EQ(symlink("made.csv", dir.File("ahead.csv").c_str()), 0);
    r = logs(dir.File("ahead.csv"), &id);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadText(dir.File("made.csv")), expected);

    const std::string fifo = dir.File("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string piped;
    std::thread reader([&] { piped = ReadText(fifo); });
    r = logs(fifo, &id);
    reader.join();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(piped, expected);
    ASSERT_EQ(lstat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));

    const struct {
        std::string path;
        std::string message;
    } refused[] = {
        {dir.Path(), "it is a directory"},
        {dir.File("no/such/dir/out.csv"), "the directory " + dir.File("no/such/dir") + " is not there"},
    };
    for (const auto& c : refused) {
        r = logs(c.path, &id);
        EXPECT_EQ(r.status, 1) << c.path;
        EXPECT_NE(r.err.find("cannot write " + c.path + ": " + c.message), std::string::npos) << r.err;
        EXPECT_EQ(Snapshot(id).generalLog.readMark, 2u) << "records were handed out for " << c.path;
    }
}

// A character device of the test's own (made with mknod, so as root only)
// is written through and stays a device; a full one reports the error.
TEST_F(OutputFile, ACharacterDeviceStaysOne) {
    if (geteuid() != 0) GTEST_SKIP() << "mknod needs root";
    const std::string null = dir.File("null"), full = dir.File("full");
    ASSERT_EQ(mknod(null.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    ASSERT_EQ(mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)), 0);
    RunResult r = RunQzr(Serve() + Args{"logs", "-o", null});
    EXPECT_EQ(r.status, 0) << r.err;
    r = RunQzr(Serve() + Args{"users", "-o", full});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot write " + full + ": No space left on device"), std::string::npos) << r.err;
    for (const std::string& device : {null, full}) {
        struct stat info {};
        ASSERT_EQ(lstat(device.c_str(), &info), 0);
        EXPECT_TRUE(S_ISCHR(info.st_mode)) << device;
    }
}

// A folder this user may not write to is found out before the download.
// Root writes anywhere, so as root the run is made as nobody.
TEST_F(OutputFile, AReadOnlyFolderIsRefusedFirst) {
    int id = 0;
    const Args terminal = Serve(&id);
    const std::string folder = dir.File("readonly");
    ASSERT_EQ(mkdir(folder.c_str(), 0555), 0);
    ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
    const std::string errFile = dir.File("err.txt");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(err, STDERR_FILENO);
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(99);
        std::vector<std::string> args = terminal + Args{"logs", "-o", folder + "/out.csv"};
        std::vector<char*> argv{const_cast<char*>(QZR_PROGRAM)};
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(QZR_PROGRAM, argv.data());
        _exit(98);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << ReadText(errFile);
    EXPECT_NE(ReadText(errFile).find("the directory " + folder + " is not writable for this user"), std::string::npos)
        << ReadText(errFile);
    EXPECT_EQ(Snapshot(id).generalLog.readMark, 2u);
}

}  // namespace
}  // namespace qzr::cli::test
