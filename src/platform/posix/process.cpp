// Process services of the simulator's program.
#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

namespace qzr::platform {
namespace {
// Set by the signal handler and polled through StopRequested; volatile sig_atomic_t is the type a
// handler may write while normal code reads it.
volatile sig_atomic_t g_stop = 0;
// Write end of the pipe that the starter waits on, from DetachToBackground until DetachReady; -1
// when there is no one to tell.
int g_readyPipe = -1;

void OnStopSignal(int) { g_stop = 1; }
}  // namespace

int64_t CurrentProcessId() { return static_cast<int64_t>(getpid()); }

bool StopProcess(int64_t processId, int32_t timeoutMs) {
    // kill takes 0 and negative ids for whole process groups, and 1 is the init process, so none
    // of them may get through.
    if (processId <= 1) return false;
    pid_t pid = static_cast<pid_t>(processId);
    // ESRCH means the process had already gone, which counts as stopped; a refusal such as EPERM
    // does not.
    if (kill(pid, SIGTERM) != 0) return errno == ESRCH;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        // Our own child is reaped; anyone else's is gone once kill finds no one.
        if (waitpid(pid, nullptr, WNOHANG) == pid) return true;
        if (kill(pid, 0) != 0 && errno == ESRCH) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

void CatchStopRequests() {
    struct sigaction sa {};
    sa.sa_handler = OnStopSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    // With SIGPIPE ignored, a write to a closed pipe or socket fails with EPIPE instead of ending
    // the process.
    signal(SIGPIPE, SIG_IGN);
}

bool StopRequested() { return g_stop != 0; }

bool DetachToBackground() {
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid_t child = fork();
    if (child < 0) {
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (child > 0) {
        // The starter returns once the child has its endpoints up.
        close(fds[1]);
        char ready = 0;
        ssize_t n;
        do {
            // A child that dies early closes the last write end, so the read gives 0 and the
            // starter exits with 1 rather than hanging.
            n = read(fds[0], &ready, 1);
        } while (n < 0 && errno == EINTR);
        _exit(n == 1 ? 0 : 1);
    }
    close(fds[0]);
    // A session of its own has no controlling terminal, so closing the starter's terminal does not
    // hang up the child.
    setsid();
    g_readyPipe = fds[1];
    return true;
}

void DetachReady() {
    // Buffered output must go out before descriptors 1 and 2 are pointed at /dev/null, or it would
    // be lost.
    std::fflush(nullptr);
    int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        // If a standard descriptor was closed beforehand, open may have returned 0, 1 or 2 itself,
        // and that one has to stay open.
        if (null > 2) close(null);
    }
    if (g_readyPipe >= 0) {
        char ready = 1;
        ssize_t n;
        do {
            n = write(g_readyPipe, &ready, 1);
        } while (n < 0 && errno == EINTR);
        close(g_readyPipe);
        g_readyPipe = -1;
    }
}

}  // namespace qzr::platform
