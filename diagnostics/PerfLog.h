// The per-instance performance log (FX_PERF or a "perf_on" marker): frame rate, CPU and GPU
// frame times, appended to "perf.log" every five seconds. Nothing here blocks on the GPU.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "diagnostics/PerfSwitch.h"
#include "ffgl/ffglex/FFGLTimerQueries.h"

class PerfLog {
public:
    // What an instance measures with and where its switch lives. Every empty member takes the
    // real thing: the process's switch, the monotonic clock, local time, GL timestamp queries
    // and the plugin's registered name.
    struct Setup {
        vrk::diagnostics::PerfSwitch* perfSwitch = nullptr;
        std::function<double()> steadySeconds;
        std::function<std::string()> localTime;
        std::unique_ptr<ffglex::TimerQueries> queries;
        std::string name;
    };

    PerfLog();  // no GL until the first frame that logs
    explicit PerfLog(Setup setup);
    ~PerfLog();
    PerfLog(const PerfLog&) = delete;
    PerfLog& operator=(const PerfLog&) = delete;

    // Early in the frame, before its GPU work.
    void FrameBegin();
    // After the frame's last pass: viewport size and render scale of this frame.
    void FrameEnd(uint32_t viewportWidth, uint32_t viewportHeight, float renderScale);
    // GL clean-up: deletes the timer queries.
    void Release();

    bool On() const { return on_; }
    const std::string& LogFolder() const { return folder_; }

private:
    static constexpr int kSlots = 4;

    double Now() const;
    void StartWindow(double now);
    void CollectFinishedSlots();
    std::string Name() const;

    vrk::diagnostics::PerfSwitch* switch_;
    std::function<double()> steadySeconds_;
    std::function<std::string()> localTime_;
    std::unique_ptr<ffglex::TimerQueries> queries_;
    std::string name_;

    bool on_ = false;
    bool queriesCreated_ = false;
    uint32_t names_[2 * kSlots] = {};  // slot i: start 2i, end 2i + 1
    bool pending_[kSlots] = {};
    int slot_ = 0;
    double nextCheck_ = 0.0;
    double nextWrite_ = 0.0;
    double windowStart_ = 0.0;
    double frameStart_ = 0.0;
    double cpuSum_ = 0.0, cpuMax_ = 0.0;
    double gpuSum_ = 0.0, gpuMax_ = 0.0;
    int frames_ = 0;
    int gpuSamples_ = 0;
    std::string folder_;  // ends in the separator, or empty for the current folder
};
