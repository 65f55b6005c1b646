// The built-in clip: deterministic, a clean alpha key, and a figure that crosses the frame.
#include "headless/SyntheticClip.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vrk::headless {
namespace {

uint8_t AlphaAt(const std::vector<uint8_t>& frame, uint32_t width, int x, int y) {
    return frame[(size_t(y) * width + size_t(x)) * 4 + 3];
}

// Alpha-weighted mean x of the figure, measured from the pixels alone.
double FigureCentroidX(const std::vector<uint8_t>& frame, uint32_t width, uint32_t height) {
    double sum = 0.0, weight = 0.0;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const double a = AlphaAt(frame, width, int(x), int(y));
            sum += a * x;
            weight += a;
        }
    return weight > 0.0 ? sum / weight : -1.0;
}

TEST(SyntheticClipTest, SameArgumentsGiveTheSameBytes) {
    const SyntheticClip a(320, 180, 30.0), b(320, 180, 30.0);
    EXPECT_EQ(a.Frame(17), b.Frame(17));
    EXPECT_EQ(a.Frame(17), a.Frame(17));
    EXPECT_NE(a.Frame(17), a.Frame(18));
}

TEST(SyntheticClipTest, AlphaIsAKeyOfTheFigure) {
    constexpr uint32_t kW = 640, kH = 360;
    const SyntheticClip clip(kW, kH, 30.0);
    const std::vector<uint8_t> frame = clip.Frame(7);
    size_t opaque = 0, clear = 0, edge = 0;
    for (size_t i = 3; i < frame.size(); i += 4) {
        if (frame[i] == 255) ++opaque;
        else if (frame[i] == 0) ++clear;
        else ++edge;
    }
    const double pixels = double(kW) * kH;
    EXPECT_GT(opaque / pixels, 0.02) << "figure too small";
    EXPECT_LT(opaque / pixels, 0.25) << "figure too large";
    EXPECT_LT(double(edge), 0.5 * double(opaque)) << "edge should be about one pixel wide";
    EXPECT_GT(edge, 0u) << "edge should be antialiased";
    const SyntheticClip::Point torso = clip.TorsoCentre(7);
    EXPECT_EQ(AlphaAt(frame, kW, torso.x, torso.y), 255);
    // The top corners are background whatever the pose.
    EXPECT_EQ(AlphaAt(frame, kW, 0, kH - 1), 0);
    EXPECT_EQ(AlphaAt(frame, kW, kW - 1, kH - 1), 0);
}

// Hosts hand FFGL plugins premultiplied textures: colour never above alpha, the background
// transparent black, and the antialiased edge the figure's colour scaled by its coverage (not
// its straight colour, nor premultiplied twice).
TEST(SyntheticClipTest, EveryPixelIsValidPremultiplied) {
    // The darkest straight colour of the figure: trousers (44, 42, 74) shaded by 0.82.
    constexpr int kDarkestFigureMax = 60;
    for (const auto& [w, h] : {std::pair{640u, 360u}, {33u, 17u}, {161u, 91u}}) {
        const SyntheticClip clip(w, h, 30.0);
        for (uint64_t index : {0u, 7u, 23u, 41u}) {
            const std::vector<uint8_t> frame = clip.Frame(index);
            size_t edges = 0;
            for (size_t i = 0; i < frame.size(); i += 4) {
                const int a = frame[i + 3];
                const int brightest = std::max({frame[i], frame[i + 1], frame[i + 2]});
                ASSERT_LE(brightest, a) << w << "x" << h << " frame " << index << " pixel " << i / 4;
                if (a == 0 || a == 255) continue;
                ++edges;
                // Undoing the premultiplication gives back a figure colour, within its rounding.
                if (a >= 64) {
                    EXPECT_GE(brightest * 255.0 / a + 255.0 / (2.0 * a), kDarkestFigureMax - 1) << "pixel " << i / 4;
                }
            }
            EXPECT_GT(edges, 0u) << w << "x" << h << " frame " << index;
        }
    }
}

struct CrossingCase {
    double seconds;
    double minFraction, maxFraction;  // where the figure's centroid lies, as a fraction of the width
};

void PrintTo(const CrossingCase& c, std::ostream* os) { *os << c.seconds << " s"; }

class SyntheticClipCrossingTest : public ::testing::TestWithParam<CrossingCase> {};

TEST_P(SyntheticClipCrossingTest, FigureWalksLeftToRightAndBackEveryTwoSeconds) {
    constexpr uint32_t kW = 640, kH = 360;
    constexpr double kFps = 30.0;
    const SyntheticClip clip(kW, kH, kFps);
    const uint64_t frame = uint64_t(GetParam().seconds * kFps + 0.5);
    const double x = FigureCentroidX(clip.Frame(frame), kW, kH) / kW;
    EXPECT_GE(x, GetParam().minFraction);
    EXPECT_LE(x, GetParam().maxFraction);
}

INSTANTIATE_TEST_SUITE_P(Times, SyntheticClipCrossingTest,
                         ::testing::Values(CrossingCase{0.0, 0.0, 0.3}, CrossingCase{0.5, 0.4, 0.6},
                                           CrossingCase{1.0, 0.7, 1.0}, CrossingCase{1.5, 0.4, 0.6},
                                           CrossingCase{2.0, 0.0, 0.3}, CrossingCase{3.0, 0.7, 1.0}));

TEST(SyntheticClipTest, TinyAndOddSizesAreSafe) {
    for (const auto& [w, h] : {std::pair{1u, 1u}, {2u, 7u}, {7u, 2u}, {33u, 17u}}) {
        const std::vector<uint8_t> frame = SyntheticClip(w, h, 24.0).Frame(5);
        EXPECT_EQ(frame.size(), size_t{w} * h * 4);
    }
}

}  // namespace
}  // namespace vrk::headless
