// Runs the qzr command line in this process, on a freshly loaded library
// with a fake clock, and keeps what it printed.
#pragma once

#include <string>
#include <vector>

#include "cli.h"
#include "support/library_fixture.h"

namespace qzr::cli::test {

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};

RunResult RunQzr(const std::vector<std::string>& args, const Hooks* hooks = nullptr);

// Starts the qzr program itself, for what only a process shows (a kill, an
// exit at a deadline); its standard error goes to `errFile` when one is
// given. The process id, or -1.
int SpawnQzr(const std::vector<std::string>& args, const std::string& errFile = {});

// Runs the qzr program itself to its end, as its own process: for what
// the network between two processes shows. With `asNobody`, a test run as
// root runs it as the user nobody, for what root is never refused. A
// signal that ends it gives 128 + the signal.
RunResult RunProgram(const std::vector<std::string>& args, bool asNobody = false);

// An expected output kept under tests/qzr/golden.
std::string Golden(const std::string& name);
std::string TestData(const std::string& name);

// Each line ends with a newline; a failure is exactly one line.
::testing::AssertionResult IsOneLine(const std::string& text);

}  // namespace qzr::cli::test
