/*
 * Runs qzr for the tests in three ways: as a call to Run that writes into string streams, as a
 * spawned process the caller has to wait for, and as a forked process followed to its end with its
 * output kept in files. The time zone is set while this file's globals are initialised, and the
 * processes started here inherit it through the environment. Small helpers read expected texts and
 * check the shape of an error message.
 */
#include "run_qzr.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <sstream>

#include "support/temp_dir.h"

extern char** environ;

namespace qzr::cli::test {
namespace {
// Times print with the host's offset: the tests fix one that is not zero,
// for themselves and the qzr processes they start.
const bool kZoneFixed = [] {
    // POSIX counts the offset westward, so -2 means two hours ahead of UTC.
    setenv("TZ", "<+02>-2", 1);
    tzset();
    return true;
}();
}  // namespace

RunResult RunQzr(const std::vector<std::string>& args, const Hooks* hooks) {
    std::vector<const char*> argv{"qzr"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    std::ostringstream out, err;
    Console console{out, err, false, nullptr, false, {}};
    RunResult r;
    r.status = Run(static_cast<int>(argv.size()), argv.data(), console, hooks);
    r.out = out.str();
    r.err = err.str();
    return r;
}

// Returns without waiting, so the caller has to reap the process with waitpid.
int SpawnQzr(const std::vector<std::string>& args, const std::string& errFile) {
    std::vector<char*> argv{const_cast<char*>(QZR_PROGRAM)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!errFile.empty())
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, QZR_PROGRAM, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error number, with 0 for success.
    return spawned == 0 ? pid : -1;
}

RunResult RunProgram(const std::vector<std::string>& args, bool asNobody) {
    TempDir dir;
    chmod(dir.Path().c_str(), 0755);
    const std::string out = dir.File("out"), err = dir.File("err");
    std::vector<std::string> copy = args;
    // Built before the fork, so that the child only makes system calls before it becomes qzr.
    std::vector<char*> argv{const_cast<char*>(QZR_PROGRAM)};
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    RunResult r;
    const pid_t child = fork();
    if (child < 0) return r;
    if (child == 0) {
        // Files, unlike pipes, cannot fill up and block the child while the parent waits.
        dup2(open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), STDOUT_FILENO);
        dup2(open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), STDERR_FILENO);
        // The group goes first: once the user has changed, the process may no longer change its
        // group.
        if (asNobody && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(97);
        execv(QZR_PROGRAM, argv.data());
        _exit(96);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child) return r;
    // A run ended by SIGKILL (9) gives 137.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = ReadText(out);
    r.err = ReadText(err);
    return r;
}

std::string Golden(const std::string& name) { return ReadText(std::string(QZR_CLI_TEST_DATA) + "/../golden/" + name); }
std::string TestData(const std::string& name) { return std::string(QZR_CLI_TEST_DATA) + "/" + name; }

::testing::AssertionResult IsOneLine(const std::string& text) {
    // The first newline has to be the last character: "a\nb\n" has one at 1, not 3, and fails.
    if (text.empty() || text.back() != '\n' || text.find('\n') != text.size() - 1)
        return ::testing::AssertionFailure() << "not one line: " << text;
    return ::testing::AssertionSuccess();
}

}  // namespace qzr::cli::test
