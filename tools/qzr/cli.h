// The qzr command line: Run parses the arguments, runs one subcommand and
// returns the exit status. main() calls it with the process's streams; the
// tests call it in-process with their own.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>

namespace qzr::cli {

struct Console {
    std::ostream& out;
    std::ostream& err;
    bool errIsTerminal = false;  // progress bars only on a terminal
    std::istream* in = nullptr;  // for a question; none: nobody to ask
    bool inIsTerminal = false;
    // Ends the process at once with this last line and a failing status,
    // for a --deadline that a call waiting on the terminal overran. Without
    // it the deadline is only looked at between calls.
    std::function<void(const std::string& line)> abandon;
};

// Points where a test can stop a collect, as a crash or a lost link would.
struct Hooks {
    std::function<void()> beforeCommit;  // records inserted, not committed
    std::function<void()> beforeErase;   // committed, the terminal's log not erased
};

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
// 128 + the signal: 130 after Ctrl-C, 143 after SIGTERM.
constexpr int kExitSignalBase = 128;

int Run(int argc, const char* const* argv, Console& console, const Hooks* hooks = nullptr);

}  // namespace qzr::cli
