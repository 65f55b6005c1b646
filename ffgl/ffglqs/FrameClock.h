// The per-instance frame clock behind the `time`, `deltaTime` and `frame` uniforms.
// Normally it counts wall-clock seconds since the instance was made; with FX_DEMO_CLOCK set
// it follows the host's time instead, folded into 4096 s. Installations run for weeks: after
// the first 8192 s the wall-clock `time` is folded into 4096 s too, so a float keeps it
// precise to half a millisecond, and `deltaTime` always comes from the exact elapsed time.
#pragma once

#include <cstdint>

class FrameClock {
public:
    using NowFn = int64_t (*)();  // nanoseconds of the system real-time clock

    // Stamps the start of the clock; no GL work.
    explicit FrameClock(NowFn now = nullptr);

    // Advances one frame. The demo switch is read from the environment once per process.
    void Step(double hostTime);
    // Advances one frame with the switch given (the process-wide one, or a test's).
    void Step(double hostTime, bool demoClock);

    int32_t Frame() const { return frame_; }
    float Time() const { return time_; }
    float Delta() const { return delta_; }

    static bool DemoClockSwitch();

private:
    NowFn now_;
    int64_t startStamp_;
    int32_t frame_ = 0;
    float time_ = 0.0f;
    float delta_ = 0.0f;
    float lastTime_ = 0.0f;    // the demo clock's last time
    double lastSeconds_ = 0.0;  // the wall clock's last elapsed seconds
};
