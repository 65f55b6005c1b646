// One line of "perf.log".
#pragma once

#include <string>

namespace vrk::diagnostics {

struct PerfLineFields {
    std::string localTime;  // "YYYY-MM-DD hh:mm:ss"
    std::string name;       // the plugin's registered name; more than 16 characters are cut
    int viewportWidth = 0, viewportHeight = 0;
    float renderScale = 1.0f;
    double windowSeconds = 0.0;  // taken as at least 1 ms
    int frames = 0;
    int gpuSamples = 0;  // no samples: mean shown as -1.00
    double gpuSumMs = 0.0, gpuMaxMs = 0.0;
    double cpuSumMs = 0.0, cpuMaxMs = 0.0;
};

// "<time>  <name>  <w>x<h> scale <s>%  <fps> fps  gpu <mean> ms (max <max>)  cpu <mean> ms (max <max>)\n",
// with fixed column widths.
std::string FormatPerfLine(const PerfLineFields& f);

// The local wall-clock time now, as "%Y-%m-%d %H:%M:%S"; empty when unknown.
std::string LocalTimeNow();

}  // namespace vrk::diagnostics
