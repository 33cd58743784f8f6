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

// An expected output kept under tests/qzr/golden.
std::string Golden(const std::string& name);
std::string TestData(const std::string& name);

// Each line ends with a newline; a failure is exactly one line.
::testing::AssertionResult IsOneLine(const std::string& text);

}  // namespace qzr::cli::test
