// Progress of a long transfer on standard error: a bar with the count and
// the time left when that is a terminal, a plain line every tenth otherwise
// (a log file or a pipe gets no carriage returns).
#pragma once

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <string>

namespace qzr::cli {

class Progress {
public:
    Progress(std::ostream& err, bool terminal, std::string label, int64_t total);
    void Step(int64_t done);
    void Finish();

    // "12/40 [#####...] 30% ETA 0:05" for the bar; exposed for tests.
    static std::string BarText(const std::string& label, int64_t done, int64_t total, double elapsedSeconds);

private:
    std::ostream& err_;
    bool terminal_;
    std::string label_;
    int64_t total_;
    int64_t done_ = 0;
    int lastTenth_ = -1;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastDraw_;
    bool finished_ = false;
};

}  // namespace qzr::cli
