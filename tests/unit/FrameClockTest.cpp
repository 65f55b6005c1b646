// The frame clock: wall-clock seconds since construction, or the host's time with the demo
// switch on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "ffgl/ffglqs/FrameClock.h"

namespace {
int64_t g_now = 0;
int64_t FakeNow() { return g_now; }
}  // namespace

TEST(FrameClock, WallClockCountsFromConstruction) {
    g_now = 1'700'000'000'000'000'000;
    FrameClock clock(&FakeNow);
    g_now += 2'500'000'000;  // 2.5 s later
    clock.Step(999.0, false);
    EXPECT_EQ(clock.Frame(), 1);
    EXPECT_FLOAT_EQ(clock.Time(), 2.5f);
    EXPECT_FLOAT_EQ(clock.Delta(), 2.5f);  // the last time starts at 0
    g_now += 16'000'000;
    clock.Step(999.0, false);
    EXPECT_EQ(clock.Frame(), 2);
    EXPECT_FLOAT_EQ(clock.Time(), 2.516f);
    EXPECT_NEAR(clock.Delta(), 0.016f, 1e-6);
    g_now -= 1'000'000'000;  // the system clock is set back: one negative step, no clamp
    clock.Step(999.0, false);
    EXPECT_NEAR(clock.Delta(), -1.0f, 1e-6);
    EXPECT_NEAR(clock.Time(), 1.516f, 1e-6);
}

namespace {

constexpr int64_t kSecond = 1'000'000'000;

// The lightning's flicker tick as its shader computes it in single precision: floor(time x
// rate), folded into 512 ticks.
float FoldedTick(float time, float rate) {
    const float tk = std::floor(time * rate);
    return tk - 512.0f * std::trunc(tk / 512.0f);
}

struct ClockRun {
    double worstDeltaError = 0.0;   // |deltaTime - the true step|, seconds
    std::vector<double> tickLengths;  // seconds between changes of the folded tick
    int tickJumps = 0;                // changes by anything but one tick on (mod 512)
};

// 40 s of frames 1 ms apart, the first `age` after construction.
ClockRun Drive(int64_t age, float rate) {
    g_now = 1'700'000'000'000'000'000;
    FrameClock clock(&FakeNow);
    const int64_t start = g_now + age;
    constexpr int64_t kStep = 1'000'000;
    ClockRun run;
    float lastTick = -1.0f;
    int64_t lastChange = -1;
    for (int64_t ns = 0; ns < 40 * kSecond; ns += kStep) {
        g_now = start + ns;
        clock.Step(0.0, false);
        if (ns > 0) run.worstDeltaError = std::max(run.worstDeltaError, std::abs(double(clock.Delta()) - 1e-3));
        const float tick = FoldedTick(clock.Time(), rate);
        if (lastTick >= 0.0f && tick != lastTick) {
            if (tick != std::fmod(lastTick + 1.0f, 512.0f)) ++run.tickJumps;
            if (lastChange >= 0) run.tickLengths.push_back(double(ns - lastChange) / 1e9);  // the first began earlier
            lastChange = ns;
        }
        lastTick = tick;
    }
    return run;
}

}  // namespace

TEST(FrameClock, TimeIsUnchangedOverTheFirstHours) {
    // Seconds since construction as always: nanoseconds to float, then / 1e6 and / 1e3.
    g_now = 1'700'000'000'000'000'000;
    FrameClock clock(&FakeNow);
    const int64_t start = g_now;
    for (int64_t ns = 0; ns < 8192 * kSecond; ns += 7'777'777'777 + ns / 3) {
        g_now = start + ns;
        clock.Step(0.0, false);
        float expected = float(ns);
        expected = expected / 1000000.0f;
        expected = expected / 1000.0f;
        ASSERT_EQ(clock.Time(), expected) << ns;
    }
    g_now = start + 8192 * kSecond - 1;
    clock.Step(0.0, false);
    EXPECT_EQ(clock.Time(), 8192.0f);  // float rounding of the last nanosecond, as always
    g_now = start + 8192 * kSecond + 250'000'000;
    clock.Step(0.0, false);
    EXPECT_EQ(clock.Time(), 0.25f);  // then folded into 4096 s
}

TEST(FrameClock, AWeekOldInstanceAnimatesLikeANewOne) {
    constexpr int64_t kWeek = 7 * 86400 * kSecond;
    constexpr int64_t kFoldInAWeek = (kWeek / (4096 * kSecond) + 1) * 4096 * kSecond;
    struct Case {
        const char* what;
        int64_t age;
        float rate;    // Flicker
        int reshapes;  // a fold may re-shape once at a rate that does not divide 4096 s
    } cases[] = {
        {"new, Flicker 30", kSecond, 30.0f, 0},
        {"a week, Flicker 30", kWeek + kSecond / 3, 30.0f, 0},
        {"a week, Flicker 7.3", kWeek + kSecond / 7, 7.3f, 0},
        {"a week, across a fold, Flicker 8", kFoldInAWeek - 20 * kSecond, 8.0f, 0},
        {"a week, across a fold, Flicker 7.3", kFoldInAWeek - 20 * kSecond, 7.3f, 1},
        {"across the first fold, Flicker 30", 8192 * kSecond - 20 * kSecond, 30.0f, 0},
        {"across the first fold, Flicker 7.3", 8192 * kSecond - 20 * kSecond, 7.3f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ClockRun run = Drive(c.age, c.rate);
        EXPECT_LT(run.worstDeltaError, 1e-6);
        // Every tick lasts 1 / rate, to the millisecond the frames sample it at and the
        // fraction of one the float `time` rounds to.
        int uneven = 0;
        for (double length : run.tickLengths) uneven += std::abs(length - 1.0 / c.rate) > 2e-3;
        EXPECT_LE(uneven, c.reshapes);
        EXPECT_LE(run.tickJumps, c.reshapes);
        EXPECT_GT(run.tickLengths.size(), size_t(39 * c.rate));
    }
}

TEST(FrameClock, DemoClockFollowsHostTime) {
    struct Step {
        double host;
        float time, delta;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    } cases[] = {
        {"steps over 0.25 s are clamped", {{10.0, 10.0f, 0.25f}, {10.5, 10.5f, 0.25f}, {10.6, 10.6f, 0.1f}}},
        {"a fold at 4096 s gives a zero step", {{4095.9, 4095.9f, 0.25f}, {4096.1, float(4096.1 - 4096.0), 0.0f}}},
        {"folding keeps the sign", {{4100.0, 4.0f, 0.25f}, {-1.0, -1.0f, 0.0f}}},
        {"a host that never sends a time", {{0.0, 0.0f, 0.0f}, {0.0, 0.0f, 0.0f}}},
        {"time going back gives a zero step", {{5.0, 5.0f, 0.25f}, {4.0, 4.0f, 0.0f}}},
    };
    for (const Case& c : cases) {
        FrameClock clock(&FakeNow);
        int32_t frame = 0;
        for (const Step& s : c.steps) {
            clock.Step(s.host, true);
            EXPECT_EQ(clock.Frame(), ++frame) << c.what;
            EXPECT_NEAR(clock.Time(), s.time, 1e-4) << c.what << " at host " << s.host;
            EXPECT_NEAR(clock.Delta(), s.delta, 1e-4) << c.what << " at host " << s.host;
        }
    }
}
