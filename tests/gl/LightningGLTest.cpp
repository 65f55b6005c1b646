// The lightning effect as a host shows it: its parameter table, the jag table against a CPU
// evaluation of the same formula, the bolt geometry on transparent input, the flash, the
// tracked origin, valid output for any parameter value, and the look over long shows.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "headless/SyntheticClip.h"
#include "tests/gl/LightningModel.h"
#include "tests/gl/LightningSession.h"

using namespace vrk::test;
namespace model = vrk::test::lightning;

namespace {

// Ticks run at 8 per second at Flicker 8, so one period of 512 ticks lasts 64 seconds; the last
// test moves forward by exactly this much.
constexpr float kPeriod = 512.0f;  // the flicker clock's fold
constexpr float kPi = 3.14159265358979f;

// Declares `whyNot` and the session in the enclosing scope, so a test can open only one session
// with it. The test is skipped when no session opens.
#define OPEN_SESSION(name, w, h)                       \
    std::string whyNot;                                \
    auto name = LightningSession::Open(w, h, &whyNot); \
    if (!name) {                                       \
        GTEST_SKIP() << whyNot;                        \
    }

// A time in the middle of the first tick (Flicker 8) whose flash hash is bright or dim.
double TimeOfTick(bool bright, int after = 1) {
    // Scans upward from tick `after` for the first tick whose folded hash lands on the wanted side
    // of 0.3, and returns its centre. Tick 3, for example, gives 3.5 / 8 = 0.4375 s.
    for (int tk = after;; ++tk)
        if ((model::Hash11(model::FoldedTick(float(tk), kPeriod) * 3.7f) >= 0.3f) == bright) return (tk + 0.5) / 8.0;
}

// Straight bolts from a manual origin in the middle of the picture.
void StraightBolts(LightningSession& s, float bolts) {
    // Origin 1 leaves the automatic option 0. Spread and Jagged at 0 keep the bolts straight on
    // fixed rays, and Glow 0 leaves only the core.
    s.Set("Origin", 1.0f);
    s.Set("Origin_X", 0.5f);
    s.Set("Origin_Y", 0.5f);
    s.Set("Spread", 0.0f);
    s.Set("Jagged", 0.0f);
    s.Set("Glow", 0.0f);
    s.Set("Length", 0.4f);
    s.Set("Bolts", bolts);
}

struct PointP {
    float x, y;
};
// Moves `distance` along the direction and `sideways` perpendicular to it; at 0 degrees, distance
// 0.1 only adds 0.1 to x.
PointP Along(PointP origin, float degrees, float distance, float sideways = 0.0f) {
    const float a = degrees * kPi / 180.0f;
    return {origin.x + std::cos(a) * distance - std::sin(a) * sideways, origin.y + std::sin(a) * distance + std::cos(a) * sideways};
}

}  // namespace

TEST(Lightning, ParameterTableInHostOrder) {
    OPEN_SESSION(s, 64, 36);
    const auto params = s->Host().Parameters();
    // The groups are the README's ("Parameter groups"), for the reasons it gives.
    struct Row {
        // In these rows type 11 goes with a non-zero option count and type 10 with none.
        const char* name;
        const char* shown;
        const char* group;
        uint32_t type;
        float def, lo, hi;
        size_t options;
    } rows[] = {
        {"Blob_Source", "Blob Source", "Tracking", 11, 2, 0, 1, 3},
        {"Threshold", "Threshold", "Tracking", 10, 0.5f, 0.02f, 0.98f, 0},
        {"Max_Blobs", "Max Blobs", "Tracking", 10, 1, 1, 16, 0},
        {"Blob_Smooth", "Blob Smooth", "Tracking", 10, 0.7f, 0, 1, 0},
        {"Origin", "Origin", "Bolts", 11, 0, 0, 1, 2},
        {"Origin_X", "Origin X", "Bolts", 10, 0.5f, 0, 1, 0},
        {"Origin_Y", "Origin Y", "Bolts", 10, 0.6f, 0, 1, 0},
        {"Bolts", "Bolts", "Bolts", 10, 3, 1, 6, 0},
        {"Length", "Length", "Bolts", 10, 0.6f, 0.05f, 1.2f, 0},
        {"Jagged", "Jagged", "Bolts", 10, 0.6f, 0, 1, 0},
        {"Flicker", "Flicker", "Bolts", 10, 8, 1, 30, 0},
        {"Spread", "Spread", "Bolts", 10, 30, 0, 90, 0},
        {"Hue", "Hue", "Colour", 10, 0.13f, 0, 1, 0},
        {"Glow", "Glow", "Colour", 10, 0.7f, 0, 1, 0},
        {"Grade", "Grade", "Colour", 10, 0.5f, 0, 1, 0},
        {"Motion_Sens", "Motion Sens", "Motion", 10, 0.6f, 0, 1, 0},
        {"Motion_Decay", "Motion Decay", "Motion", 10, 0.92f, 0, 0.99f, 0},
        {"Volume_3D", "Volume 3D", "3D", 10, 0, 0, 1, 0},
        {"Mix", "Mix", "Output", 10, 1, 0, 1, 0},
        {"Studio_3D", "Studio 3D", "3D", 10, 0, 0, 1, 0},
        {"Debris", "Debris", "Debris", 10, 0.35f, 0, 1, 0},
        {"Collide", "Collide", "Debris", 10, 1, 0, 1, 0},
        {"Ground", "Ground", "Debris", 10, 1, 0, 1, 0},
        {"Material", "Material", "Debris", 11, 0, 0, 1, 12},
        {"Edge_Smooth", "Edge Smooth", "Person", 10, 0.8f, 0, 1, 0},
        {"Inertia", "Inertia", "Motion", 10, 1, 0, 2, 0},
        {"Scope", "Scope", "Person", 11, 1, 0, 1, 2},
        {"Mask_Source", "Mask Source", "Person", 11, 0, 0, 1, 2},
        {"Luma_Key", "Luma Key", "Person", 10, 0.12f, 0, 1, 0},
        {"Render_Scale", "Render Scale", "Output", 11, 0, 0, 1, 4},
    };
    // The sizes must match first so that rows[i] stays in range in the loop.
    ASSERT_EQ(params.size(), std::size(rows));
    for (size_t i = 0; i < params.size(); ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(params[i].name, rows[i].name);
        EXPECT_EQ(params[i].displayName, rows[i].shown);
        EXPECT_EQ(params[i].group, rows[i].group);
        EXPECT_EQ(params[i].type, rows[i].type);
        EXPECT_EQ(params[i].defaultValue, rows[i].def);
        EXPECT_EQ(params[i].rangeMin, rows[i].lo);
        EXPECT_EQ(params[i].rangeMax, rows[i].hi);
        EXPECT_EQ(params[i].options.size(), rows[i].options);
    }
    // Spot-checks labels by index: 0 is Blob_Source, 4 Origin, 23 Material and 27 Mask_Source in
    // the table above.
    EXPECT_EQ(params[0].options[2].label, "Person");
    EXPECT_EQ(params[4].options[0].label, "Auto (person)");
    EXPECT_EQ(params[23].options[9].label, "Sparks");
    EXPECT_EQ(params[27].options[0].label, "Alpha (VrkAlpha)");
}

TEST(Lightning, JagTableMatchesTheFormula) {
    OPEN_SESSION(s, 64, 36);
    struct Case {
        double seconds;
        float jagged;
    } cases[] = {{2.3, 0.6f}, {31.7, 1.0f}, {7.0, 0.0f}};
    for (const Case& c : cases) {
        s->Set("Jagged", c.jagged);
        s->SetTime(c.seconds);
        s->ProcessTransparent();
        const std::vector<float> table = s->JagTable();
        // For 2.3 s this is floor(18.4) = 18, folded by the period.
        const float tick = model::FoldedTick(std::floor(float(c.seconds) * 8.0f), kPeriod);
        int close = 0;
        float worst = 0.0f;
        // The table holds 18 rows of 512 columns, and column c sits at c / 511 along the bolt.
        for (int row = 0; row < 18; ++row)
            for (int col = 0; col < 512; ++col) {
                const float expected = model::BoltJag(float(col) / 511.0f, model::RowSeed(tick, row), c.jagged);
                const float d = std::fabs(table[size_t(row) * 512 + col] - expected);
                worst = std::max(worst, d);
                close += d < 2e-4f;
            }
        // The GPU rounds the hash's dot product in its own order; where a hash lands near a
        // whole number that moves the noise by up to a few thousandths. A wrong seed, octave or
        // row would move nearly every entry.
        EXPECT_GE(close, int(0.97 * 512 * 18)) << "at " << c.seconds << " s, Jagged " << c.jagged << ", worst " << worst;
        // The allowed error scales with Jagged, with a floor at 0.1: 0.006 at Jagged 0.6 and 0.001
        // at Jagged 0, which the exact check then tightens.
        EXPECT_LT(worst, 0.01f * std::max(c.jagged, 0.1f)) << "at " << c.seconds << " s";
        if (c.jagged == 0.0f) {
            EXPECT_EQ(worst, 0.0f);
        }
    }
    EXPECT_EQ(s->Violations(), "");
}

TEST(Lightning, StraightBoltsRunAlongTheirRaysAndStopAtLength) {
    OPEN_SESSION(s, 320, 180);
    StraightBolts(*s, 2.0f);
    s->SetTime(TimeOfTick(true));
    s->ProcessTransparent();
    const auto out = s->Output();
    // Positions are in picture-height units, so the centre's x is 0.5 * 320 / 180 ≈ 0.889.
    const PointP origin{0.5f * 320.0f / 180.0f, 0.5f};
    for (float degrees : {170.0f, 10.0f}) {
        SCOPED_TRACE(degrees);
        for (float along : {0.05f, 0.15f, 0.25f}) {
            const auto on = s->AtP(out, Along(origin, degrees, along).x, Along(origin, degrees, along).y);
            // The core must be opaque and near white, with each channel close to 1 so the sum
            // exceeds 2.7.
            EXPECT_GT(on[3], 0.99f) << "core at " << along;
            EXPECT_GT(on[0] + on[1] + on[2], 2.7f) << "white core at " << along;
        }
        // Beside the trunk before its first branch (at 30 % of the length) only glow remains.
        for (float sideways : {0.04f, -0.04f}) {
            const PointP off = Along(origin, degrees, 0.08f, sideways);
            EXPECT_LT(s->AtP(out, off.x, off.y)[3], 0.3f) << "beside the ray, " << sideways;
        }
        // This point is 0.46 from the origin, past the Length of 0.4.
        const PointP past = Along(origin, degrees, 0.4f + 0.06f);
        EXPECT_LT(s->AtP(out, past.x, past.y)[3], 0.2f) << "past Length";
    }
    EXPECT_EQ(s->Violations(), "");
}

TEST(Lightning, BoltCountRoundsToTheNearestWhole) {
    OPEN_SESSION(s, 320, 180);
    const PointP origin{0.5f * 320.0f / 180.0f, 0.5f};
    // Each test point lies 0.2 along one of the two rays that two bolts use.
    const PointP right = Along(origin, 10.0f, 0.2f), left = Along(origin, 170.0f, 0.2f);
    struct Case {
        float bolts;
        bool leftBolt, rightBolt;
    } cases[] = {{1.0f, true, false}, {1.49f, true, false}, {1.5f, true, true}, {2.0f, true, true}};
    for (const Case& c : cases) {
        StraightBolts(*s, c.bolts);
        s->SetTime(TimeOfTick(true));
        s->ProcessTransparent();
        const auto out = s->Output();
        EXPECT_EQ(s->AtP(out, left.x, left.y)[3] > 0.9f, c.leftBolt) << c.bolts;
        EXPECT_EQ(s->AtP(out, right.x, right.y)[3] > 0.9f, c.rightBolt) << c.bolts;
    }
}

TEST(Lightning, DimTicksScaleCoreAndGlowTo55Percent) {
    OPEN_SESSION(s, 320, 180);
    StraightBolts(*s, 1.0f);
    s->Set("Glow", 0.5f);
    const PointP origin{0.5f * 320.0f / 180.0f, 0.5f};
    // Beside the trunk, before the first branch: core and glow both well below saturation.
    const PointP beside = Along(origin, 170.0f, 0.06f, -0.05f);
    s->SetTime(TimeOfTick(true));
    s->ProcessTransparent();
    const float bright = s->AtP(s->Output(), beside.x, beside.y)[3];
    s->SetTime(TimeOfTick(false));
    s->ProcessTransparent();
    const float dim = s->AtP(s->Output(), beside.x, beside.y)[3];
    // Keeps the bright reading off both zero and saturation, so the dim-to-bright ratio measures
    // the flash scale rather than clipping.
    ASSERT_GT(bright, 0.05f);
    ASSERT_LT(bright, 0.9f);
    EXPECT_NEAR(dim / bright, 0.55f, 0.02f);
}

TEST(Lightning, MixZeroReturnsTheInput) {
    OPEN_SESSION(s, 160, 90);
    s->Set("Mix", 0.0f);
    vrk::headless::SyntheticClip clip(160, 90, 30.0);
    const std::vector<uint8_t> picture = clip.Frame(12);
    s->SetTime(1.0);
    s->Process(picture, 4);  // a still picture: no motion, settled smoothing
    const auto out = s->Output();
    int compared = 0;
    // Only fully opaque input pixels are compared by colour, and fully transparent ones by alpha;
    // partly transparent pixels are left out.
    for (size_t i = 0; i < picture.size(); i += 4) {
        if (picture[i + 3] == 255) {
            // Allows one and a half 8-bit steps between the float output and the byte input.
            for (int c = 0; c < 3; ++c) ASSERT_NEAR(out[i + c], picture[i + c] / 255.0f, 1.5f / 255.0f) << "pixel " << i / 4;
            ++compared;
        } else if (picture[i + 3] == 0) {
            ASSERT_EQ(out[i + 3], 0.0f) << "pixel " << i / 4;
        }
    }
    // Makes sure enough opaque pixels were compared for the check to mean something.
    EXPECT_GT(compared, 200);
}

TEST(Lightning, AutomaticOriginStartsAtTheTrackedBoxSides) {
    OPEN_SESSION(s, 480, 270);
    // An opaque rectangle on cell boundaries of the 480 x 270 analysis field.
    const int x0 = 160, x1 = 320, y0 = 80, y1 = 200;
    std::vector<uint8_t> picture(480 * 270 * 4, 0);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            for (int c = 0; c < 4; ++c) picture[(size_t(y) * 480 + x) * 4 + c] = 255;
    StraightBolts(*s, 2.0f);
    s->Set("Origin", 0.0f);
    // Origin 0 picks the automatic origin, and Blob_Smooth 0 makes the tracked box follow this
    // frame without smoothing lag.
    s->Set("Blob_Smooth", 0.0f);
    s->SetTime(TimeOfTick(true));
    s->Process(picture, 16);
    ASSERT_FALSE(s->Effect().Tracks().empty());
    // The box comes in whole cells of 4 x 4 texels: 120 columns, and 67 rows over the
    // field's 270 texel rows.
    const float bx0 = (x0 / 4) / 120.0f, bx1 = (x1 / 4) / 120.0f, by0 = (y0 / 4) / 67.0f, by1 = (y1 / 4) / 67.0f;
    const auto& box = s->Effect().Tracks()[0].box;
    EXPECT_NEAR(box[0], bx0, 1e-4);
    EXPECT_NEAR(box[1], by0, 1e-4);
    EXPECT_NEAR(box[2], bx1, 1e-4);
    EXPECT_NEAR(box[3], by1, 1e-4);
    const auto out = s->Output();
    const float aspect = 480.0f / 270.0f;
    // The bolts start 62 % of the way down the box, here about 0.299 + 0.62 * 0.448 ≈ 0.576.
    const float y = by0 + 0.62f * (by1 - by0);
    // Box x is in 0..1 of the width, so it is multiplied by the aspect to reach the height units
    // AtP takes.
    const PointP left{bx0 * aspect, y}, right{bx1 * aspect, y};
    for (float along : {0.05f, 0.15f}) {
        const PointP l = Along(left, 170.0f, along), r = Along(right, 10.0f, along);
        EXPECT_GT(s->AtP(out, l.x, l.y)[3], 0.99f) << "left bolt at " << along;
        EXPECT_GT(s->AtP(out, r.x, r.y)[3], 0.99f) << "right bolt at " << along;
        // Starts 0.06 off the expected start at -90 degrees and follows the same ray. A bolt there
        // would mean the start height was wrong.
        const PointP lowered = Along(Along(left, -90.0f, 0.06f), 170.0f, along);
        EXPECT_LT(s->AtP(out, lowered.x, lowered.y)[3], 0.5f) << "not from a lower start at " << along;
    }
    EXPECT_EQ(s->Violations(), "");
}

TEST(Lightning, EveryPixelIsValidPremultipliedForAnyParameterValue) {
    OPEN_SESSION(s, 48, 27);
    vrk::headless::SyntheticClip clip(48, 27, 30.0);
    const float inf = std::numeric_limits<float>::infinity();
    // Covers huge magnitudes, both infinities and NaN as well as ordinary in-range and
    // out-of-range values.
    const float values[] = {-1e30f, -1.0f, 0.0f, 0.5f, 7.0f, 1e30f, inf, -inf, std::numeric_limits<float>::quiet_NaN()};
    const auto params = s->Host().Parameters();
    int frame = 0;
    for (const auto& p : params) {
        if (p.name == "Render_Scale") continue;  // the scale is covered on its own by the pipeline
        for (float v : values) {
            s->Set(p.name, v);
            // Each value gets a later time and a fresh clip frame; the counter keeps running
            // across parameters.
            s->SetTime(0.1 * ++frame);
            s->Process(clip.Frame(uint64_t(frame)));
            const auto out = s->Output();
            for (size_t i = 0; i < out.size(); i += 4) {
                const float a = out[i + 3];
                // Valid premultiplied output means a finite alpha in [0, 1] and finite colour
                // channels in [0, alpha].
                ASSERT_TRUE(std::isfinite(a) && a >= 0.0f && a <= 1.0f) << p.name << "=" << v << " alpha " << a;
                for (int c = 0; c < 3; ++c)
                    ASSERT_TRUE(std::isfinite(out[i + c]) && out[i + c] >= 0.0f && out[i + c] <= a)
                        << p.name << "=" << v << " channel " << c << " " << out[i + c] << " alpha " << a;
            }
        }
        // Puts the default back so that each parameter is tried with all the others at their
        // defaults.
        s->Set(p.name, p.defaultValue);
    }
    EXPECT_EQ(s->Violations(), "");
}

TEST(Lightning, JagKeepsItsResolutionOverLongShows) {
    OPEN_SESSION(s, 48, 27);
    struct Stats {
        size_t distinct;
        float largestStep;
    };
    auto trunkStats = [&](double seconds) {
        s->SetTime(seconds);
        s->ProcessTransparent();
        const std::vector<float> table = s->JagTable();
        // The first 512 entries are row 0. All of them being distinct shows that no neighbouring
        // columns collapsed onto one value at this time.
        std::set<float> values(table.begin(), table.begin() + 512);
        float step = 0.0f;
        for (int c = 1; c < 512; ++c) step = std::max(step, std::fabs(table[size_t(c)] - table[size_t(c) - 1]));
        return Stats{values.size(), step};
    };
    const Stats early = trunkStats(10.0);
    EXPECT_EQ(early.distinct, 512u);
    for (double hours : {1.0, 4.0, 8.0}) {
        // One, four and eight hours, each plus 0.3 s so the time is not on a whole second.
        const Stats late = trunkStats(hours * 3600.0 + 0.3);
        EXPECT_EQ(late.distinct, 512u) << hours << " h";
        // The largest neighbouring step may grow to less than twice the step at 10 s.
        EXPECT_LT(late.largestStep, 2.0f * early.largestStep) << hours << " h";
    }
}

TEST(Lightning, TheFirstPeriodKeepsTheOriginalSeeds) {
    OPEN_SESSION(s, 96, 54);
    // Before the fold the table is the formula with the raw tick; one period later the same
    // shapes come back.
    s->SetTime(60.3);  // tick 482, inside the first period
    s->ProcessTransparent();
    const std::vector<float> first = s->JagTable();
    const auto firstPicture = s->Output();
    // 60.3 * 8 = 482.4, which floors to 482, below the 512-tick period, so folding leaves the tick
    // as it is.
    const float rawTick = std::floor(60.3f * 8.0f);
    for (int col = 0; col < 512; col += 37)
        EXPECT_NEAR(first[size_t(col)], model::BoltJag(float(col) / 511.0f, model::BoltSeed(rawTick, 0), 0.6f), 2e-4f);
    // Adds 512 / 8 = 64 s, giving tick 994, which folds back onto 482 and so must reproduce both
    // the table and the picture.
    s->SetTime(60.3 + kPeriod / 8.0);
    s->ProcessTransparent();
    EXPECT_EQ(s->JagTable(), first);
    EXPECT_EQ(s->Output(), firstPicture);
}
