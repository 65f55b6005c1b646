// The "[####....] frame k/N, fps, time left" line of a render (or "cycle k/N, per second" of a
// check), redrawn in place with \r. Silent when the output is not a terminal, so logs and pipes
// get only the summary.
#pragma once

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>

namespace vrk::headless::cli {

// "[#####...............]": `width` cells, filled in proportion to done / total.
std::string ProgressBar(uint64_t done, uint64_t total, size_t width);
// "frame 12/60  24.1 fps  2 s left"; other units: "cycle 12/100  3.0/s  30 s left"
std::string FormatProgress(uint64_t done, uint64_t total, double elapsedSeconds, const char* unit = "frame");

class ProgressLine {
public:
    static constexpr size_t kBarWidth = 24;
    ProgressLine(std::ostream& out, bool enabled, uint64_t total, const char* unit = "frame");
    void Update(uint64_t done);  // at most ~10 redraws a second, and always the last step
    void Finish();               // clears the line so the summary starts on a clean one

private:
    std::ostream& out_;
    bool enabled_;
    uint64_t total_;
    const char* unit_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastDraw_;
    size_t lastWidth_ = 0;
};

}  // namespace vrk::headless::cli
