/*
 * Formats one perf.log line from the counters of a measuring window and supplies its local-time
 * stamp.
 */
#include "diagnostics/PerfLine.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "platform/LocalTime.h"

namespace vrk::diagnostics {

std::string FormatPerfLine(const PerfLineFields& f) {
    const std::string name = f.name.substr(0, 16);
    // For example, 120 frames over a 2.0 s window give 60.0 fps; a window under 1 ms counts as 1
    // ms.
    const double fps = double(f.frames) / std::max(f.windowSeconds, 0.001);
    const double gpuMean = f.gpuSamples > 0 ? f.gpuSumMs / f.gpuSamples : -1.0;
    // Zero frames divide by 1, giving a mean of 0.
    const double cpuMean = f.cpuSumMs / std::max(f.frames, 1);
    char line[512];
    const int n = std::snprintf(line, sizeof line,
                                "%s  %-16s  %5dx%-5d scale %3.0f%%  %5.1f fps  gpu %6.2f ms (max %6.2f)  "
                                "cpu %5.2f ms (max %5.2f)\n",
                                f.localTime.c_str(), name.c_str(), f.viewportWidth, f.viewportHeight,
                                double(f.renderScale) * 100.0, fps, gpuMean, f.gpuMaxMs, cpuMean, f.cpuMaxMs);
    if (n < 0) return {};
    // snprintf returns the length it would have written, so a cut line is clamped to the buffer
    // minus its terminator.
    return std::string(line, std::min(size_t(n), sizeof line - 1));
}

std::string LocalTimeNow() {
    std::tm local{};
    if (!platform::LocalCalendarTime(std::time(nullptr), &local)) return {};
    char text[64];
    // strftime returns 0 when the text does not fit, which yields an empty string.
    const size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return std::string(text, n);
}

}  // namespace vrk::diagnostics
