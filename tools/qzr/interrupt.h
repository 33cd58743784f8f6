// Ctrl-C and SIGTERM while a command runs. With nothing to put back, the
// signal ends the process at once, as it would without handlers. While a
// command holds a change to the terminal that must be undone (a terminal it
// disabled: an InterruptionGuard is alive), the handler only notes the
// signal: the library's calls cannot be cut short, so the command looks at
// the note between calls (ThrowIfInterrupted) and unwinds, the guard's
// owner puts the terminal back, and the process exits 130 or 143.
#pragma once

#include <stdexcept>
#include <string>

namespace qzr::cli {

// Installs the handlers for SIGINT and SIGTERM (once per process). Without
// them, as in the in-process tests, nothing is noted.
void CatchInterruptions();
// The signal noted so far, or 0.
int Interruption();
// Notes a signal as the handlers do; for tests.
void NoteInterruption(int signal);
void ClearInterruption();

// While one lives, a signal is noted instead of ending the process.
class InterruptionGuard {
public:
    InterruptionGuard();
    ~InterruptionGuard();
    InterruptionGuard(const InterruptionGuard&) = delete;
    InterruptionGuard& operator=(const InterruptionGuard&) = delete;
};

// What unwinds a command after a signal; Run turns it into 128 + signal.
class Interrupted : public std::runtime_error {
public:
    Interrupted(int signal, const std::string& what) : std::runtime_error(what), signal_(signal) {}
    int Signal() const { return signal_; }

private:
    int signal_;
};

// Throws an Interrupted once a signal was noted; `undone` says what is left
// undone, for the last line.
void ThrowIfInterrupted(const std::string& undone);

}  // namespace qzr::cli
