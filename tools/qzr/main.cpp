// qzr: the library's main jobs for a person at a terminal.
#include <signal.h>
#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#define STDIN_FILENO 0
#define STDERR_FILENO 2
#else
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "cli.h"
#include "interrupt.h"

int main(int argc, char** argv) {
    qzr::cli::Console console{std::cout, std::cerr, isatty(STDERR_FILENO) == 1, &std::cin, isatty(STDIN_FILENO) == 1,
                              {}};
    console.abandon = [](const std::string& line) {
    // Straight to the descriptor: the command's thread may be in the
    // middle of writing to std::cerr.
#ifdef _WIN32
        std::fwrite(line.data(), 1, line.size(), stderr);
#else
        [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, line.data(), line.size());
#endif
        std::_Exit(qzr::cli::kExitFailure);
    };
    // A reader that goes away (a pipe into head) is a write error to report,
    // not a signal that ends the process with the terminal disabled.
#ifdef SIGPIPE
    signal(SIGPIPE, SIG_IGN);
#endif
    qzr::cli::CatchInterruptions();
    return qzr::cli::Run(argc, argv, console);
}
