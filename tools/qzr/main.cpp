// qzr: the library's main jobs for a person at a terminal.
#include <unistd.h>

#include <iostream>

#include "cli.h"

int main(int argc, char** argv) {
    qzr::cli::Console console{std::cout, std::cerr, isatty(STDERR_FILENO) == 1};
    return qzr::cli::Run(argc, argv, console);
}
