#include "ffgl/ffglqs/FrameClock.h"

#include <cmath>
#include <mutex>

#include "platform/Clock.h"
#include "platform/Environment.h"

namespace {
// 4096 s is 8 x 512 s: a whole number of the lightning's 512 folded flicker ticks at every
// whole Flicker rate, so its ticks run on across a fold. The first fold comes after 8192 s,
// which keeps `time` exactly as it always was for the first two hours and a quarter.
constexpr int64_t kFoldPeriodNs = 4'096'000'000'000;
constexpr int64_t kFoldAfterNs = 2 * kFoldPeriodNs;
}  // namespace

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
        const int64_t elapsed = now_() - startStamp_;
        if (elapsed < kFoldAfterNs) {
            float e = float(elapsed);
            e = e / 1000000.0f;
            e = e / 1000.0f;
            time_ = e;
        } else {
            time_ = float(double(elapsed % kFoldPeriodNs) / 1e9);
        }
        // From the exact elapsed time, whatever the fold does to `time`. The first frame steps
        // from the start at 0: while unfolded its deltaTime is `time` itself, bit for bit. A
        // wall clock set back gives one negative step, unclamped.
        const double seconds = double(elapsed) / 1e9;
        delta_ = frame_ == 1 && elapsed < kFoldAfterNs ? time_ : float(seconds - lastSeconds_);
        lastSeconds_ = seconds;
    }
}
