// The per-instance performance log (FX_PERF or a "perf_on" marker): frame rate, CPU and GPU
// frame times, appended to "perf.log" every five seconds. Nothing here blocks on the GPU.
#pragma once

#include <cstdint>

class PerfLog {
public:
    PerfLog() = default;  // no GL until the first frame that logs
    PerfLog(const PerfLog&) = delete;
    PerfLog& operator=(const PerfLog&) = delete;

    // Early in the frame, before its GPU work.
    void FrameBegin();
    // After the frame's last pass: viewport size and render scale of this frame.
    void FrameEnd(uint32_t viewportWidth, uint32_t viewportHeight, float renderScale);
    // GL clean-up: deletes the timer queries.
    void Release();
};
