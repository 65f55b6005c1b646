#include "host/FrameClock.h"

#include <cmath>
#include <mutex>

#include "platform/Clock.h"
#include "platform/Environment.h"

FrameClock::FrameClock(NowFn now) : now_(now ? now : &vrk::platform::RealTimeNanoseconds), startStamp_(now_()) {}

bool FrameClock::DemoClockSwitch() {
    static std::once_flag once;
    static bool on = false;
    std::call_once(once, [] { on = vrk::platform::EnvironmentVariableExists("FX_DEMO_CLOCK"); });
    return on;
}

void FrameClock::Step(double hostTime) { Step(hostTime, DemoClockSwitch()); }

void FrameClock::Step(double hostTime, bool demoClock) {
    ++frame_;
    if (demoClock) {
        // Truncating remainder in double, so the folded time keeps the host time's sign.
        const float t = float(std::fmod(hostTime, 4096.0));
        const float d = t - lastTime_;
        delta_ = d > 0.25f ? 0.25f : (d > 0.0f ? d : 0.0f);
        time_ = t;
        lastTime_ = t;
    } else {
        float e = float(now_() - startStamp_);
        e = e / 1000000.0f;
        e = e / 1000.0f;
        delta_ = e - lastTime_;  // a wall clock set back gives one negative step, unclamped
        time_ = e;
        lastTime_ = e;
    }
}
