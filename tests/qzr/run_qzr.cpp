#include "run_qzr.h"

#include <sstream>

#include "support/temp_dir.h"

namespace qzr::cli::test {

RunResult RunQzr(const std::vector<std::string>& args, const Hooks* hooks) {
    std::vector<const char*> argv{"qzr"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    std::ostringstream out, err;
    Console console{out, err, false};
    RunResult r;
    r.status = Run(static_cast<int>(argv.size()), argv.data(), console, hooks);
    r.out = out.str();
    r.err = err.str();
    return r;
}

std::string Golden(const std::string& name) { return ReadText(std::string(QZR_CLI_TEST_DATA) + "/../golden/" + name); }
std::string TestData(const std::string& name) { return std::string(QZR_CLI_TEST_DATA) + "/" + name; }

::testing::AssertionResult IsOneLine(const std::string& text) {
    if (text.empty() || text.back() != '\n' || text.find('\n') != text.size() - 1)
        return ::testing::AssertionFailure() << "not one line: " << text;
    return ::testing::AssertionSuccess();
}

}  // namespace qzr::cli::test
