// The shipped lightning against its former main and pre passes (ReferenceLightningEffect), run
// side by side on the same inputs, times and parameters: recorded frames of the built-in clip
// at several sizes and settings, and odd inputs (transparent, opaque, tiny, a resize). The new
// passes skip pieces whose core and glow stay below 1/8192 and take the per-frame constants
// from the pre table, so they may differ by rounding: within 1/255 per channel on 99.9 % of the
// compared values, and never by more than 2/255.
//
// The shipped effect also mends the glow over transparency, which changes the colour (not the
// alpha) wherever the working input is not opaque. Alpha is therefore compared everywhere,
// colour only where the input is opaque all around the pixel, as far as the inertia
// displacement (0.02 of the picture) and the bilinear taps reach, in every picture so far: the
// stabilisation pass carries some alpha over from earlier pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "headless/SyntheticClip.h"
#include "tests/gl/LightningSession.h"
#include "tests/plugins/ReferenceLightningEffect.h"

using namespace vrk::test;

namespace {

enum class Input { Clip, Transparent, Opaque };

struct Case {
    const char* name;
    uint32_t width, height;
    std::vector<std::pair<const char*, float>> params;
    Input input = Input::Clip;
    uint32_t resizeWidth = 0, resizeHeight = 0;  // halfway through, when not 0
    int frames = 8;
};

std::vector<uint8_t> Picture(Input input, uint32_t w, uint32_t h, uint64_t frame) {
    if (input == Input::Transparent) return std::vector<uint8_t>(size_t(w) * h * 4, 0);
    std::vector<uint8_t> picture = vrk::headless::SyntheticClip(w, h, 30.0).Frame(frame);
    if (input == Input::Opaque)
        for (size_t i = 3; i < picture.size(); i += 4) picture[i] = 255;
    return picture;
}

struct Differences {
    size_t compared = 0, overOneStep = 0;
    float worst = 0.0f;
    size_t worstAt = 0;
};

// Per pixel: true where the input is opaque within the reach of the inertia displacement.
std::vector<bool> OpaqueAround(const std::vector<uint8_t>& picture, uint32_t w, uint32_t h) {
    const int rx = int(std::ceil(0.02 * w)) + 1, ry = int(std::ceil(0.02 * h)) + 1;
    std::vector<bool> opaque(size_t(w) * h, true);
    for (int y = 0; y < int(h); ++y)
        for (int x = 0; x < int(w); ++x)
            for (int dy = -ry; dy <= ry && opaque[size_t(y) * w + x]; ++dy)
                for (int dx = -rx; dx <= rx; ++dx) {
                    const int sx = std::clamp(x + dx, 0, int(w) - 1), sy = std::clamp(y + dy, 0, int(h) - 1);
                    if (picture[(size_t(sy) * w + sx) * 4 + 3] != 255) {
                        opaque[size_t(y) * w + x] = false;
                        break;
                    }
                }
    return opaque;
}

void Compare(const std::vector<float>& expected, const std::vector<float>& actual, const std::vector<bool>& colourToo,
             Differences* d) {
    ASSERT_EQ(expected.size(), actual.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        if (i % 4 != 3 && !colourToo[i / 4]) continue;
        const float diff = std::fabs(actual[i] - expected[i]);
        ++d->compared;
        d->overOneStep += diff > 1.0f / 255.0f + 1e-6f;
        if (diff > d->worst) {
            d->worst = diff;
            d->worstAt = i;
        }
    }
}

}  // namespace

TEST(LightningReferencePass, SamePictureAsTheFormerPasses) {
    const std::vector<std::pair<const char*, float>> heavy = {
        {"Bolts", 6.0f}, {"Length", 1.2f}, {"Glow", 1.0f}, {"Jagged", 1.0f}, {"Spread", 90.0f}};
    const Case cases[] = {
        {"defaults", 320, 180, {}},
        {"defaults, 640 x 360", 640, 360, {}, Input::Clip, 0, 0, 5},
        {"six long wide jagged bolts", 320, 180, heavy},
        {"manual origin", 320, 180, {{"Origin", 1.0f}, {"Origin_X", 0.3f}, {"Origin_Y", 0.4f}}},
        {"half mix", 320, 180, {{"Mix", 0.5f}}},
        {"volume relief", 320, 180, {{"Volume_3D", 1.0f}}},
        {"studio relief", 320, 180, {{"Studio_3D", 1.0f}}},
        {"transparent input", 320, 180, {}, Input::Transparent},
        {"opaque input, heavy", 320, 180, heavy, Input::Opaque},
        {"16 x 16", 16, 16, {}},
        {"1 x 1", 1, 1, {}},
        {"resized to portrait", 320, 180, {}, Input::Clip, 180, 320, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string whyNot;
        auto reference = LightningSession::Open(c.width, c.height, &whyNot, CreatePluginInstance<ReferenceLightningEffect>);
        if (!reference) GTEST_SKIP() << whyNot;
        auto shipped = LightningSession::Open(c.width, c.height, &whyNot);
        ASSERT_TRUE(shipped);
        for (const auto& [name, value] : c.params) {
            reference->Set(name, value);
            shipped->Set(name, value);
        }
        Differences d;
        uint32_t w = c.width, h = c.height;
        std::vector<bool> colourScope(size_t(w) * h, true);
        for (int frame = 0; frame < c.frames; ++frame) {
            if (frame == c.frames / 2 && c.resizeWidth) {
                w = c.resizeWidth;
                h = c.resizeHeight;
                std::string error;
                ASSERT_TRUE(reference->Host().Resize(w, h, &error)) << error;
                ASSERT_TRUE(shipped->Host().Resize(w, h, &error)) << error;
                colourScope.assign(size_t(w) * h, true);
            }
            // The clip's figure moves a little per frame; a new bolt shape each frame (Flicker 8).
            const std::vector<uint8_t> picture = Picture(c.input, w, h, 20 + uint64_t(frame));
            const std::vector<bool> opaque = OpaqueAround(picture, w, h);
            for (size_t p = 0; p < colourScope.size(); ++p) colourScope[p] = colourScope[p] && opaque[p];
            const double seconds = 1.0 + frame / 6.0;
            reference->SetTime(seconds);
            reference->Process(picture);
            shipped->SetTime(seconds);
            shipped->Process(picture);
            // Compared from the third frame on, once the analysis fields and tracks are running.
            if (frame < 2) continue;
            ASSERT_EQ(reference->Effect().Tracks().size(), shipped->Effect().Tracks().size()) << "frame " << frame;
            Compare(reference->Output(), shipped->Output(), colourScope, &d);
        }
        ASSERT_GT(d.compared, 0u);
        EXPECT_LE(d.worst, 2.0f / 255.0f + 1e-6f) << "worst " << d.worst * 255.0f << " steps at value " << d.worstAt;
        EXPECT_LE(double(d.overOneStep), 0.001 * double(d.compared))
            << d.overOneStep << " of " << d.compared << " values differ by more than one step";
        EXPECT_EQ(reference->Violations(), "");
        EXPECT_EQ(shipped->Violations(), "");
    }
}
