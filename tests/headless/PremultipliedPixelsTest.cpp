// The file boundary's alpha conversions, against values worked out here in double precision.
#include "headless/PremultipliedPixels.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace vrk::headless {
namespace {

using Pixel = std::array<uint8_t, 4>;

// Each of these three helpers runs the library call on a one-pixel copy and returns it, so the
// tables below can compare whole pixels with EXPECT_EQ.
Pixel Unpremultiplied(Pixel p) {
    UnpremultiplyRgba8(p.data(), 1);
    return p;
}
Pixel Premultiplied(Pixel p) {
    PremultiplyRgba8(p.data(), 1);
    return p;
}
// The composite always comes out opaque: every expected pixel of Over below has alpha 255,
// whatever alpha went in.
Pixel Over(Pixel p, Rgb8 background) {
    CompositeOverRgba8(p.data(), 1, background);
    return p;
}

// Nearest integer, halves up, of a / b.
int Rounded(double a, double b) { return static_cast<int>(std::floor(a / b + 0.5)); }

// One premultiplied pixel and the straight bytes it must become; `what` names the case when it
// fails.
struct PixelCase {
    const char* what;
    Pixel premultiplied;
    Pixel straight;
};

TEST(PremultipliedPixelsTest, WrittenStraight) {
    // Half covered: 100 * 255 / 128 = 199.2 gives 199, and 64 * 255 / 128 = 127.5 rounds up to
    // 128. Colour above alpha: 200 * 255 / 100 = 510 clamps to 255, and 10 * 255 / 100 = 25.5
    // gives 26. Zero alpha drops any colour to 0.
    const PixelCase cases[] = {
        // 6 * 255 / 30 = 51, 5 * 255 / 30 = 42.5 (a half: up), 2 * 255 / 30 = 17.
        {"faint glow", {6, 5, 2, 30}, {51, 43, 17, 30}},
        {"half covered", {100, 64, 0, 128}, {199, 128, 0, 128}},
        {"opaque", {12, 200, 255, 255}, {12, 200, 255, 255}},
        {"transparent", {0, 0, 0, 0}, {0, 0, 0, 0}},
        {"light without coverage", {9, 9, 9, 0}, {0, 0, 0, 0}},
        {"colour above alpha", {200, 10, 0, 100}, {255, 26, 0, 100}},
    };
    for (const PixelCase& c : cases) EXPECT_EQ(Unpremultiplied(c.premultiplied), c.straight) << c.what;
}

// Runs all 65536 colour and alpha pairs. The expected value is c * a / 255 rounded halves up: for
// example, c = 1 and a = 128 give 0.502, so 1. ASSERT stops at the first mismatch, and alpha must
// pass through unchanged.
TEST(PremultipliedPixelsTest, PremultiplyRoundsToNearest) {
    for (int a = 0; a < 256; ++a)
        for (int c = 0; c < 256; ++c) {
            const Pixel p = Premultiplied({uint8_t(c), uint8_t(c), uint8_t(c), uint8_t(a)});
            ASSERT_EQ(p[0], Rounded(double(c) * a, 255.0)) << "c " << c << " a " << a;
            ASSERT_EQ(p[3], a);
        }
}

// A plugin's frame written straight and read back premultiplies to the very same bytes.
TEST(PremultipliedPixelsTest, PremultipliedRoundTripIsExact) {
    // Colour runs only up to alpha. Above it, unpremultiply clamps (200 at alpha 100 becomes 255,
    // which premultiplies back to 100), so those bytes could never return. c / 2 checks a second
    // value in the same pass.
    for (int a = 0; a < 256; ++a)
        for (int c = 0; c <= a; ++c) {
            const Pixel frame{uint8_t(c), uint8_t(c / 2), 0, uint8_t(a)};
            ASSERT_EQ(Premultiplied(Unpremultiplied(frame)), frame) << "c " << c << " a " << a;
        }
}

// A straight file through a premultiplied texture and back loses the precision alpha leaves:
// at most half a premultiplied step, 255 / (2 a), plus the final rounding.
TEST(PremultipliedPixelsTest, StraightRoundTripErrorShrinksWithAlpha) {
    // worstAt[a] keeps the largest error seen at each alpha. Alpha starts at 1 because zero alpha
    // loses the colour entirely, and the bound would divide by zero.
    int worstAt[256] = {};
    for (int a = 1; a < 256; ++a)
        for (int c = 0; c < 256; ++c) {
            const Pixel back = Unpremultiplied(Premultiplied({uint8_t(c), 0, 0, uint8_t(a)}));
            const int error = std::abs(int{back[0]} - c);
            worstAt[a] = std::max(worstAt[a], error);
            // For example, a = 30 allows 255 / 60 + 0.5 = 4.75, so errors up to 4 pass.
            ASSERT_LE(error, 255.0 / (2.0 * a) + 0.5) << "c " << c << " a " << a;
        }
    // At full alpha both conversions leave the bytes as they are, so nothing is lost.
    EXPECT_EQ(worstAt[255], 0);
    EXPECT_LE(worstAt[128], 1);
    EXPECT_LE(worstAt[30], 4);
}

TEST(PremultipliedPixelsTest, CompositedOverABackground) {
    const Rgb8 black{0, 0, 0}, white{255, 255, 255}, teal{0, 128, 128};
    // Over black adds nothing, so the colour stays the premultiplied bytes and only alpha becomes
    // 255.
    EXPECT_EQ(Over({6, 5, 2, 30}, black), (Pixel{6, 5, 2, 255}));
    EXPECT_EQ(Over({6, 5, 2, 30}, white), (Pixel{231, 230, 227, 255}));  // + 225
    EXPECT_EQ(Over({0, 0, 0, 0}, teal), (Pixel{0, 128, 128, 255}));
    EXPECT_EQ(Over({100, 64, 0, 128}, teal), (Pixel{100, 128, 64, 255}));  // 128 * 127 / 255 = 63.75
    EXPECT_EQ(Over({10, 20, 30, 255}, white), (Pixel{10, 20, 30, 255}));
}

// The third argument says whether the file keeps alpha, and the fourth is an optional background.
// A given background wins even when alpha would be kept. With no alpha and no background, the
// pixel goes over black.
TEST(PremultipliedPixelsTest, PreparedForFileKinds) {
    const Pixel glow{6, 5, 2, 30};
    Pixel p = glow;
    PrepareForFile(p.data(), 1, true, std::nullopt);
    EXPECT_EQ(p, (Pixel{51, 43, 17, 30})) << "alpha kept, colour straight";
    p = glow;
    PrepareForFile(p.data(), 1, false, std::nullopt);
    EXPECT_EQ(p, (Pixel{6, 5, 2, 255})) << "no alpha: over black";
    p = glow;
    PrepareForFile(p.data(), 1, true, Rgb8{255, 255, 255});
    EXPECT_EQ(p, (Pixel{231, 230, 227, 255})) << "a background given: over it";
}

// Names match in any case ("White"). Hex needs exactly six digits, with or without '#'. Decimals
// need exactly three comma-separated values from 0 to 255. Empty text, short hex, non-hex digits,
// two or four numbers, 256, negatives and unknown names all give nullopt.
TEST(PremultipliedPixelsTest, ColourNames) {
    const struct {
        const char* text;
        std::optional<Rgb8> colour;
    } cases[] = {
        {"black", Rgb8{0, 0, 0}},         {"White", Rgb8{255, 255, 255}}, {"grey", Rgb8{128, 128, 128}},
        {"#FF8000", Rgb8{255, 128, 0}},   {"00ff7f", Rgb8{0, 255, 127}},  {"10,20,255", Rgb8{10, 20, 255}},
        {"", std::nullopt},               {"#FF80", std::nullopt},        {"#GG0000", std::nullopt},
        {"10,20", std::nullopt},          {"10,20,256", std::nullopt},    {"-1,0,0", std::nullopt},
        {"10,20,30,40", std::nullopt},    {"purple", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseColour(c.text), c.colour) << '"' << c.text << '"';
}

}  // namespace
}  // namespace vrk::headless
