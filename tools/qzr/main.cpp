// qzr: the library's main jobs for a person at a terminal.
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <string>

#include "cli.h"

int main(int argc, char** argv) {
    qzr::cli::Console console{std::cout, std::cerr, isatty(STDERR_FILENO) == 1, {}};
    console.abandon = [](const std::string& line) {
        // Straight to the descriptor: the command's thread may be in the
        // middle of writing to std::cerr.
        [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, line.data(), line.size());
        std::_Exit(qzr::cli::kExitFailure);
    };
    return qzr::cli::Run(argc, argv, console);
}
