#include "headless/cli/ProgressLine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vrk::headless::cli {

std::string ProgressBar(uint64_t done, uint64_t total, size_t width) {
    const size_t filled = total == 0 ? width : static_cast<size_t>(std::min<uint64_t>(done, total) * width / total);
    return "[" + std::string(filled, '#') + std::string(width - filled, '.') + "]";
}

std::string FormatProgress(uint64_t done, uint64_t total, double elapsedSeconds) {
    char text[128];
    if (done == 0 || elapsedSeconds <= 0.0) {
        std::snprintf(text, sizeof text, "frame %llu/%llu", static_cast<unsigned long long>(done),
                      static_cast<unsigned long long>(total));
        return text;
    }
    const double fps = static_cast<double>(done) / elapsedSeconds;
    const double left = static_cast<double>(total - done) / fps;
    std::snprintf(text, sizeof text, "frame %llu/%llu  %.1f fps  %.0f s left", static_cast<unsigned long long>(done),
                  static_cast<unsigned long long>(total), fps, std::ceil(left));
    return text;
}

ProgressLine::ProgressLine(std::ostream& out, bool enabled, uint64_t total)
    : out_(out), enabled_(enabled), total_(total), start_(std::chrono::steady_clock::now()), lastDraw_(start_) {}

void ProgressLine::Update(uint64_t done) {
    if (!enabled_) return;
    const auto now = std::chrono::steady_clock::now();
    if (done < total_ && now - lastDraw_ < std::chrono::milliseconds(100)) return;
    lastDraw_ = now;
    const std::string text = ProgressBar(done, total_, kBarWidth) + " " +
                             FormatProgress(done, total_, std::chrono::duration<double>(now - start_).count());
    // Pad over the remains of a longer previous line.
    const size_t pad = lastWidth_ > text.size() ? lastWidth_ - text.size() : 0;
    out_ << '\r' << text << std::string(pad, ' ') << std::flush;
    lastWidth_ = text.size();
}

void ProgressLine::Finish() {
    if (!enabled_ || lastWidth_ == 0) return;
    out_ << '\r' << std::string(lastWidth_, ' ') << '\r' << std::flush;
    lastWidth_ = 0;
}

}  // namespace vrk::headless::cli
