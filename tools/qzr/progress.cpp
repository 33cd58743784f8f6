/*
 * Keeps one terminal line up to date by rewriting it after a carriage return. Step stores the
 * count and, at most every 100 ms, has Draw build the text and cover the old line. Finish draws
 * the stored count once more and ends the line. The status line is simpler: written on
 * construction, blanked on destruction. Without a terminal neither writes.
 */
#include "progress.h"

#include <algorithm>
#include <ostream>

#include <fmt/format.h>

namespace qzr::cli {
namespace {

constexpr int kBarWidth = 30;
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);

// Hours appear only from 3600 seconds on: 65 gives "1:05" and 3725 gives "1:02:05".
std::string Clock(int64_t seconds) {
    if (seconds >= 3600) return fmt::format("{}:{:02}:{:02}", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return fmt::format("{}:{:02}", seconds / 60, seconds % 60);
}

}  // namespace

// The last draw is dated one interval back so that the first Step draws at once.
Progress::Progress(std::ostream& err, bool terminal, std::string label, int64_t total)
    : err_(err),
      terminal_(terminal),
      label_(std::move(label)),
      total_(total),
      start_(std::chrono::steady_clock::now()),
      lastDraw_(start_ - kRedrawEvery) {}

std::string Progress::BarText(const std::string& label, int64_t done, int64_t total, double elapsedSeconds) {
    // An empty transfer counts as complete, which also avoids dividing by zero.
    const double part = total > 0 ? static_cast<double>(done) / static_cast<double>(total) : 1.0;
    const int filled = static_cast<int>(part * kBarWidth);
    std::string eta = "--:--";
    // The average time per item so far, times the items left, rounded to the nearest second: 10 of
    // 40 after 5 s is 0.5 s each, so 15 s left, "0:15". With nothing done there is no average, and
    // the dashes stay.
    if (done > 0 && done <= total)
        eta = Clock(
            static_cast<int64_t>(elapsedSeconds / static_cast<double>(done) * static_cast<double>(total - done) + 0.5));
    return fmt::format("{} [{}{}] {}/{} {:3}% ETA {}", label, std::string(filled, '#'),
                       std::string(kBarWidth - filled, '.'), done, total, static_cast<int>(part * 100), eta);
}

void Progress::Step(int64_t done) {
    done_ = done;
    if (!terminal_) return;
    const auto now = std::chrono::steady_clock::now();
    // The final count is drawn however soon it follows the last one.
    if (now - lastDraw_ < kRedrawEvery && done_ < total_) return;
    lastDraw_ = now;
    Draw(std::chrono::duration<double>(now - start_).count());
}

std::string Progress::Redraw(size_t drawn, const std::string& text) {
    // A shorter line than the last leaves none of the last one behind.
    return '\r' + text + std::string(drawn > text.size() ? drawn - text.size() : 0, ' ');
}

void Progress::Draw(double elapsed) {
    const std::string text = BarText(label_, done_, total_, elapsed);
    err_ << Redraw(drawn_, text) << std::flush;
    // The widest line so far is kept, since each shorter one is padded to that width.
    drawn_ = std::max(drawn_, text.size());
}

void Progress::Finish() {
    if (finished_) return;
    finished_ = true;
    if (!terminal_) return;
    Draw(std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count());
    err_ << '\n' << std::flush;
}

Progress::~Progress() {
    if (!finished_ && drawn_ > 0) err_ << '\n' << std::flush;
}

StatusLine::StatusLine(std::ostream& err, bool terminal, const std::string& text) : err_(err) {
    if (!terminal) return;
    err_ << text << std::flush;
    length_ = text.size();
}

StatusLine::~StatusLine() {
    if (length_ > 0) err_ << '\r' << std::string(length_, ' ') << '\r' << std::flush;
}

}  // namespace qzr::cli
