/*
 * Draws one progress line that is redrawn in place. ProgressBar builds the bracketed bar and
 * FormatProgress builds the count, rate and time left. ProgressLine::Update joins the two and
 * writes them after a carriage return, at most once per 100 ms except when the last step is
 * reached. The object remembers how wide its last draw was, so a shorter line can be padded over a
 * longer one. Finish blanks that width so later output starts on an empty line, which makes Finish
 * the last call after any number of Updates.
 */
#include "headless/cli/ProgressLine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace vrk::headless::cli {

std::string ProgressBar(uint64_t done, uint64_t total, size_t width) {
    // A total of 0 shows a full bar instead of dividing by zero. `done` is clamped to `total` so
    // the bar never overflows: done 30, total 60, width 24 gives 30*24/60 = 12 filled cells.
    const size_t filled = total == 0 ? width : static_cast<size_t>(std::min<uint64_t>(done, total) * width / total);
    return "[" + std::string(filled, '#') + std::string(width - filled, '.') + "]";
}

std::string FormatProgress(uint64_t done, uint64_t total, double elapsedSeconds, const char* unit) {
    char text[160];
    // Before the first item is done, or with no elapsed time, no rate exists, so only the count is
    // printed and the divisions below are never reached.
    if (done == 0 || elapsedSeconds <= 0.0) {
        std::snprintf(text, sizeof text, "%s %llu/%llu", unit, static_cast<unsigned long long>(done),
                      static_cast<unsigned long long>(total));
        return text;
    }
    const double rate = static_cast<double>(done) / elapsedSeconds;
    // The time left assumes the average rate so far holds: 12 of 60 done in 0.5 s is 24 per
    // second, and (60-12)/24 = 2 s left.
    const double left = static_cast<double>(total - done) / rate;
    const bool frames = std::strcmp(unit, "frame") == 0;
    std::snprintf(text, sizeof text, "%s %llu/%llu  %.1f%s  %.0f s left", unit, static_cast<unsigned long long>(done),
                  static_cast<unsigned long long>(total), rate, frames ? " fps" : "/s", std::ceil(left));
    return text;
}

ProgressLine::ProgressLine(std::ostream& out, bool enabled, uint64_t total, const char* unit)
    : out_(out), enabled_(enabled), total_(total), unit_(unit), start_(std::chrono::steady_clock::now()), lastDraw_(start_) {}

void ProgressLine::Update(uint64_t done) {
    if (!enabled_) return;
    const auto now = std::chrono::steady_clock::now();
    // Draws closer than 100 ms apart are skipped, but once done reaches total the line is always
    // drawn, so it ends on the full count.
    if (done < total_ && now - lastDraw_ < std::chrono::milliseconds(100)) return;
    lastDraw_ = now;
    const std::string text = ProgressBar(done, total_, kBarWidth) + " " +
                             FormatProgress(done, total_, std::chrono::duration<double>(now - start_).count(), unit_);
    // Pad over the remains of a longer previous line.
    const size_t pad = lastWidth_ > text.size() ? lastWidth_ - text.size() : 0;
    out_ << '\r' << text << std::string(pad, ' ') << std::flush;
    lastWidth_ = text.size();
}

void ProgressLine::Finish() {
    // Nothing to clear if drawing is off or nothing was drawn yet.
    if (!enabled_ || lastWidth_ == 0) return;
    // Blanks exactly the last drawn width, then returns to column 0 so the next text overwrites
    // from the start.
    out_ << '\r' << std::string(lastWidth_, ' ') << '\r' << std::flush;
    lastWidth_ = 0;
}

}  // namespace vrk::headless::cli
