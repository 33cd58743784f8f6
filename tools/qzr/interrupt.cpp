#include "interrupt.h"

#include <signal.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <cstdio>

#include <atomic>
#include <cstring>

#include <fmt/format.h>

namespace qzr::cli {
namespace {

std::atomic<int> noted{0};
std::atomic<int> guards{0};

extern "C" void OnSignal(int signal) {
    if (guards.load() == 0) {
        ::signal(signal, SIG_DFL);
        ::raise(signal);
        return;
    }
    // A second Ctrl-C while the terminal is being put back waits for that;
    // SIGKILL is there for a user who will not.
    int none = 0;
    if (noted.compare_exchange_strong(none, signal)) {
        static const char line[] = "\nqzr: stopping: enabling the terminal again first\n";
#ifdef _WIN32
        // The console's handler runs on a thread of its own: the C runtime may be called.
        std::fputs(line, stderr);
        ::signal(signal, OnSignal);  // the runtime resets it for each signal
#else
        [[maybe_unused]] const ssize_t n = ::write(2, line, sizeof line - 1);
#endif
    }
}

}  // namespace

void CatchInterruptions() {
#ifdef _WIN32
    ::signal(SIGINT, OnSignal);
    ::signal(SIGTERM, OnSignal);
#else
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a read waiting on a terminal or a pipe returns early.
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
#endif
}

InterruptionGuard::InterruptionGuard() { guards.fetch_add(1); }
InterruptionGuard::~InterruptionGuard() { guards.fetch_sub(1); }

int Interruption() { return noted.load(); }
void NoteInterruption(int signal) { noted.store(signal); }
void ClearInterruption() { noted.store(0); }

void ThrowIfInterrupted(const std::string& undone) {
    const int signal = noted.load();
    if (signal == 0) return;
    throw Interrupted(signal,
                      fmt::format("interrupted ({}) before {}", signal == SIGINT ? "Ctrl-C" : "SIGTERM", undone));
}

}  // namespace qzr::cli
