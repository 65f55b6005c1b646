// The frame's arithmetic without GL: field size, render scale and size, frame step, bar
// clock, decay factors, pre/state/history sizes and the echo slots.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "pipeline/FrameMath.h"

using namespace pipeline;

// The field is 480 wide while the viewport is at most four times as tall as wide, with the height
// following the aspect: 1080x1920 gives round(480 x 1920 / 1080) = 853 rows, and 4000x100 gives
// 12, raised to 16. Beyond 1:4 the height is held at 1920 and the width follows instead: 260x4608
// gives round(1920 x 260 / 4608) = 108 and 2x61 gives 63. A 0x0 viewport gives a square field, and
// sides as large as 0xFFFFFFFF still give the bounded sizes.
TEST(FrameMath, FieldSizeFollowsTheInitialisationViewport) {
    struct Case {
        uint32_t w, h;
        Size field;
    } cases[] = {
        // Up to four times as tall as wide: 480 across with the picture's aspect, at least 16 rows.
        {1920, 1080, {480, 270}},
        {1080, 1920, {480, 853}},
        {640, 360, {480, 270}},
        {4000, 100, {480, 16}},
        {8192, 1, {480, 16}},
        {0, 0, {480, 480}},
        {480, 1920, {480, 1920}},  // exactly 1:4
        {1000, 4001, {480, 1920}}, // just beyond: the same field
        // Taller: 1920 rows of square texels, at least 16 columns.
        {260, 4608, {108, 1920}},
        {64, 4096, {30, 1920}},
        {2, 61, {63, 1920}},
        {1, 8192, {16, 1920}},
        {1, 16384, {16, 1920}},
        {1, 0xFFFFFFFFu, {16, 1920}},
        {0, 0xFFFFFFFFu, {16, 1920}},
        {0xFFFFFFFFu, 1, {480, 16}},
    };
    // Each case names its viewport in the failure message, since several share one expected field.
    for (const Case& c : cases) EXPECT_EQ(FieldSize(c.w, c.h), c.field) << c.w << "x" << c.h;
    // Every shape up to 1:4 keeps 480 x round(480 h / w).
    for (uint32_t h = 1; h <= 4 * 97; ++h) EXPECT_EQ(FieldSize(97, h), (Size{480, std::max(16, int(std::lround(480.0 * h / 97)))})) << h;
}

// RenderScale takes option 0 as automatic, 1 as full, 2 as 75 % and 3 as 50 %, rounding a
// fractional parameter (2.4 to 2) and treating an unknown one (7) as automatic. The automatic
// scale shrinks a large viewport to 3840x2160's pixel count: 5120x2880 gives sqrt(8294400 /
// 14745600) = 0.75, so 3840x2160. RenderSizeFor then raises each side to at least 16.
TEST(FrameMath, RenderScaleAndSize) {
    struct Case {
        int vpW, vpH;
        bool hasParam;
        float param;
        float scale;
        int rw, rh;
    } cases[] = {
        {3840, 2160, true, 0.0f, 1.0f, 3840, 2160},   // Auto keeps 4K
        {5120, 2880, true, 0.0f, 0.75f, 3840, 2160},  // Auto: sqrt(8294400 / 14745600)
        {5120, 2880, false, 0.0f, 0.75f, 3840, 2160}, // no parameter: automatic
        {100, 20, true, 3.0f, 0.5f, 50, 16},          // 50 %, height raised to 16
        {100, 20, true, 1.0f, 1.0f, 100, 20},         // Full
        {1000, 1000, true, 2.0f, 0.75f, 750, 750},    // 75 %
        {1000, 1000, true, 2.4f, 0.75f, 750, 750},    // rounded to the option
        {1000, 1000, true, 7.0f, 1.0f, 1000, 1000},   // unknown option: automatic
        {1, 1, true, 0.0f, 1.0f, 16, 16},
        {0, 0, true, 0.0f, 1.0f, 16, 16},
    };
    // The trace puts the viewport and parameter on both checks, since a wrong size may come from
    // the scale or from the sizing.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.vpW << "x" << c.vpH << " param " << c.param);
        const float s = RenderScale(c.hasParam, c.param, c.vpW, c.vpH);
        EXPECT_FLOAT_EQ(s, c.scale);
        // The size is derived from the scale just computed, so the two functions are checked
        // together as the frame uses them.
        const RenderSize r = RenderSizeFor(c.vpW, c.vpH, s);
        EXPECT_EQ(r.width, c.rw);
        EXPECT_EQ(r.height, c.rh);
    }
    // Up to about 9.8 million pixels the automatic scale stays at 1; just above, it applies.
    EXPECT_EQ(RenderScale(false, 0.0f, 4000, 2400), 1.0f);
    // 4000x2400 (9.6 million pixels) keeps scale 1, while 4096x2400 (about 9.83 million) already
    // gets the square root.
    EXPECT_NEAR(RenderScale(false, 0.0f, 4096, 2400), std::sqrt(8294400.0 / (4096.0 * 2400.0)), 1e-6);
    // rawHeight keeps the height before the 16-row minimum: 20 x 0.5 = 10, while height is 16.
    EXPECT_EQ(RenderSizeFor(100, 20, 0.5f).rawHeight, 10);
}

// At full scale the stabilised texture is the hardware texture as allocated; below it, the
// picture's part is scaled to the render size and the padding is kept in proportion: a 3840-wide
// picture in a 4096-wide texture, rendered 1920 wide, gives 1920 x 4096 / 3840 = 2048. A picture
// smaller than the render keeps its texture size, a missing hardware side falls back to the
// picture or render size per axis, and the result is capped at 1 << 20 per side.
TEST(FrameMath, StabilisedSizeKeepsThePicturesResolution) {
    struct Case {
        const char* what;
        uint32_t w, h, hw, hh;
        float scale;
        int rw, rh;
        Size expected;
    } cases[] = {
        {"full scale: the texture as allocated", 3840, 2160, 4096, 4096, 1.0f, 3840, 2160, {4096, 4096}},
        {"unpadded below full scale: the render size", 1920, 1080, 1920, 1080, 0.5f, 960, 540, {960, 540}},
        {"padded below full scale: the picture's part at the render size", 3840, 2160, 4096, 4096, 0.5f, 1920, 1080, {2048, 2048}},
        {"picture smaller than the render", 640, 360, 1024, 512, 0.5f, 960, 540, {1024, 512}},
        {"no hardware size: the picture", 64, 36, 0, 0, 1.0f, 480, 270, {64, 36}},
        {"no hardware size below full scale", 1920, 1080, 0, 0, 0.5f, 960, 540, {960, 540}},
        {"no size at all: the render size", 0, 0, 0, 0, 1.0f, 480, 270, {480, 270}},
        {"one axis without a hardware size", 3840, 2160, 4096, 0, 0.5f, 1920, 1080, {2048, 1080}},
        {"no picture size", 0, 0, 512, 512, 0.5f, 240, 135, {240, 135}},
        {"picture larger than its texture", 64, 36, 16, 8, 0.5f, 32, 18, {16, 8}},
        {"huge hardware size", 64, 36, 1u << 30, 1u << 30, 1.0f, 64, 36, {1 << 20, 1 << 20}},
    };
    // rawHeight equals height here, so the 16-row minimum plays no part in these cases.
    for (const Case& c : cases) {
        RenderSize render;
        render.width = c.rw;
        render.height = c.rh;
        render.rawHeight = c.rh;
        EXPECT_EQ(StabilisedSize(c.w, c.h, c.hw, c.hh, c.scale, render), c.expected) << c.what;
    }
}

// DrawnSide draws maxUV x side texels plus one, capped at the side: 1920/2048 of 2048 gives 1921,
// 1/4096 of 4096 gives 2 and 0.999 of 1000 gives 1000. A maxUV above 1, at or below 0, or NaN
// draws the whole side.
TEST(FrameMath, StabilisationDrawsThePicturesPartAndOneTexelMore) {
    struct Case {
        float maxUV;
        int side, drawn;
    } cases[] = {
        {1920.0f / 2048.0f, 2048, 1921}, {1080.0f / 2048.0f, 2048, 1081}, {1.0f, 1080, 1080},
        {0.999f, 1000, 1000},              {1.5f, 64, 64},                 {0.0f, 64, 64},
        {-0.5f, 64, 64},                   {std::nanf(""), 64, 64},        {1.0f / 4096.0f, 4096, 2},
    };
    for (const Case& c : cases) EXPECT_EQ(DrawnSide(c.maxUV, c.side), c.drawn) << c.maxUV << " of " << c.side;
}

// The sequence runs on one FrameStep, so each dt depends on the time measured before it. The first
// time and a time that stands still or goes back give 1/60 s, a 2 s pause is clamped to 1/15 s and
// a 1 ms step is raised to 1/240 s.
TEST(FrameMath, FrameStepIsClampedAndRestartsOnBadTime) {
    FrameStep step;
    struct Case {
        double now;
        float dt;
    } sequence[] = {
        {1.0, 1.0f / 60.0f},     // no time yet
        {1.0, 1.0f / 60.0f},     // stands still
        {3.0, 1.0f / 15.0f},     // a 2 s pause
        {2.5, 1.0f / 60.0f},     // backwards
        {2.52, 0.02f},           // a normal step
        {2.521, 1.0f / 240.0f},  // too short
    };
    for (const Case& c : sequence) {
        step.Measure(c.now);
        EXPECT_NEAR(step.dt, c.dt, 1e-6) << c.now;
    }
    // After Forget the next measurement is treated like a first one and gives 1/60 s.
    step.Forget();
    step.Measure(2.6);
    EXPECT_FLOAT_EQ(step.dt, 1.0f / 60.0f);
    // A NaN time also gives 1/60 s and drops the previous time: 2.7 after it is not measured
    // against 2.6, whose 0.1 s would have been clamped to 1/15 s, but gives 1/60 s.
    step.Measure(std::nan(""));
    EXPECT_FLOAT_EQ(step.dt, 1.0f / 60.0f);
    step.Measure(2.7);
    EXPECT_FLOAT_EQ(step.dt, 1.0f / 60.0f);
}

// A large fall of the phase counts as a new bar: 0.9 then 0.1 gives 1.1, and 0.95 then 0.0 gives
// 2.0. A fall of 0.3 (0.5 to 0.2) only moves the fraction back, giving 1.2 rather than 2.2.
TEST(FrameMath, BarClockCountsFallingPhases) {
    BarClock clock;
    struct Case {
        float phase, beat;
    } sequence[] = {{0.9f, 0.9f}, {0.1f, 1.1f}, {0.5f, 1.5f}, {0.2f, 1.2f}, {0.95f, 1.95f}, {0.0f, 2.0f}};
    for (const Case& c : sequence) EXPECT_NEAR(clock.Update(c.phase), c.beat, 1e-6) << c.phase;
}

TEST(FrameMath, DecayFactorsHoldPerSecondAtAnyFrameRate) {
    EXPECT_NEAR(SmoothingKeep(1.0f, 1.0f / 60.0f), 0.9, 1e-6);
    EXPECT_NEAR(SmoothingKeep(1.0f, 1.0f / 30.0f), 0.81, 1e-6);
    EXPECT_NEAR(SmoothingKeep(0.8f, 1.0f / 60.0f), 0.72, 1e-6);
    EXPECT_EQ(SmoothingKeep(0.0f, 1.0f / 60.0f), 0.0);
    EXPECT_NEAR(MotionDecayPerFrame(0.92f, 1.0f / 30.0f), 0.8464, 1e-6);
    EXPECT_NEAR(MotionDecayPerFrame(1.5f, 1.0f / 60.0f), 0.999, 1e-6);
    EXPECT_EQ(MotionDecayPerFrame(-1.0f, 1.0f / 60.0f), 0.0);
}

// The pre pass is capped at a budget of 1036800 pixels: 3840x2160 is scaled by sqrt(1036800 /
// 8294400), about 0.354, to 1357x763, while small renders such as 100x20 and 8x8 keep their size.
// A non-zero fixed size replaces the computed one whatever the render.
TEST(FrameMath, PreStateAndHistorySizes) {
    struct PreCase {
        int rw, rh;
        float scale;
        int fixedW, fixedH;
        Size expected;
    } pre[] = {
        {1920, 1080, 0.5f, 0, 0, {1280, 720}},
        {1280, 720, 0.5f, 0, 0, {1280, 720}},
        {3840, 2160, 0.5f, 0, 0, {1357, 763}},
        {3840, 2160, 0.5f, 512, 18, {512, 18}},
        {100, 20, 0.5f, 512, 18, {512, 18}},
        {100, 20, 0.5f, 0, 0, {100, 20}},
        {8, 8, 0.5f, 0, 0, {8, 8}},
    };
    for (const PreCase& c : pre) {
        RenderSize r;
        r.width = c.rw;
        r.height = c.rh;
        r.rawHeight = c.rh;
        EXPECT_EQ(PreSize(r, c.scale, 1036800.0, c.fixedW, c.fixedH), c.expected) << c.rw << "x" << c.rh;
    }
    struct ViewCase {
        int w, h;
        float scale;
        Size expected;
    } view[] = {
        {3840, 2160, 1.0f, {1920, 1080}},
        {1920, 1080, 1.0f, {1920, 1080}},
        {1920, 1080, 0.5f, {960, 540}},
        {1, 1, 0.5f, {8, 8}},
        {16384, 16384, 1.0f, {1440, 1440}},
    };
    // The viewport fraction is capped at 1920 x 1080 pixels (2073600): 3840x2160 halves to
    // 1920x1080 and 16384x16384 becomes 1440x1440, the same count; the scale applies first
    // (1920x1080 at 0.5 gives 960x540) and each side is at least 8.
    for (const ViewCase& c : view) EXPECT_EQ(ViewportFractionSize(c.w, c.h, c.scale), c.expected) << c.w << "x" << c.h;
}

// Echo i reads slot (write - 1 - i) mod count, the newest capture first; echoes beyond the count
// repeat the oldest slot. With count 4 and write 2 that gives 1, 0, 3, 2, and with count 2 and
// write 1 it gives 0, 1, 1, 1.
TEST(FrameMath, EchoSlotsGoNewestFirstAndRepeatTheOldest) {
    // Write index after the capture; slots for echo 0..3.
    struct Case {
        int count, write;
        int slots[4];
    } cases[] = {
        {2, 0, {1, 0, 0, 0}}, {2, 1, {0, 1, 1, 1}}, {4, 0, {3, 2, 1, 0}},
        {4, 2, {1, 0, 3, 2}}, {1, 0, {0, 0, 0, 0}}, {3, 1, {0, 2, 1, 1}},
    };
    for (const Case& c : cases)
        for (int i = 0; i < 4; ++i) EXPECT_EQ(EchoSlot(i, c.write, c.count), c.slots[i]) << c.count << " " << c.write << " " << i;
}
