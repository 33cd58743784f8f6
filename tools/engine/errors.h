// How the tool reports a failure: one line with the result code's name and
// what to try, never a bare number. Inside the tool a failure travels as a
// Failure exception up to Run, which prints it and exits non-zero.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace qzr::cli {

class Failure : public std::runtime_error {
public:
    // `code`: the library's result that caused it; 0 when none did.
    explicit Failure(const std::string& what, int32_t code = 0) : std::runtime_error(what), code_(code) {}
    int32_t Code() const { return code_; }

private:
    int32_t code_;
};

// A command line that cannot run as given: exits 2 with the usage line.
class UsageError : public Failure {
public:
    using Failure::Failure;
};

// "QZR_E_TIMEOUT" for -3; codes the header does not name are "unnamed code".
std::string CodeName(int32_t code);
// What a person can try when an operation ends with `code`.
std::string Hint(int32_t code);
// "<what> (<NAME>, <code>): <hint>"; the hint defaults to Hint(code).
std::string Describe(int32_t code, const std::string& what, const std::string& hint = {});
[[noreturn]] void Fail(int32_t code, const std::string& what, const std::string& hint = {});
// Throws unless `code` is QZR_OK.
void Check(int32_t code, const std::string& what);

}  // namespace qzr::cli
