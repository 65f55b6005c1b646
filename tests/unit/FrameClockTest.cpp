// The frame clock: wall-clock seconds since construction, or the host's time with the demo
// switch on.
#include <gtest/gtest.h>

#include "host/FrameClock.h"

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
