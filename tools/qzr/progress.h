// Progress of a long transfer on standard error: a bar with the count and
// the time left when that is a terminal, nothing otherwise (a log file or a
// pipe gets only what went wrong).
#pragma once

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <string>

namespace qzr::cli {

class Progress {
public:
    Progress(std::ostream& err, bool terminal, std::string label, int64_t total);
    // A bar left unfinished (the command failed) ends its line, so that the
    // failure starts on a line of its own.
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    void Step(int64_t done);
    void Finish();

    // "12/40 [#####...] 30% ETA 0:05" for the bar; exposed for tests.
    static std::string BarText(const std::string& label, int64_t done, int64_t total, double elapsedSeconds);
    // What draws `text` over a line of `drawn` characters.
    static std::string Redraw(size_t drawn, const std::string& text);

private:
    void Draw(double elapsedSeconds);

    std::ostream& err_;
    bool terminal_;
    std::string label_;
    int64_t total_;
    int64_t done_ = 0;
    size_t drawn_ = 0;  // the length of the line on the screen
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastDraw_;
    bool finished_ = false;
};

// One line on a terminal that says what a call that gives no progress of
// its own is doing ("downloading the attendance log..."), wiped when done.
class StatusLine {
public:
    StatusLine(std::ostream& err, bool terminal, const std::string& text);
    ~StatusLine();
    StatusLine(const StatusLine&) = delete;
    StatusLine& operator=(const StatusLine&) = delete;

private:
    std::ostream& err_;
    size_t length_ = 0;
};

}  // namespace qzr::cli
