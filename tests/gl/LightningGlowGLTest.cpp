// The glow over a transparent input adds light: laid over a mid-grey layer it brightens it and
// never darkens it. Over an opaque input the mend changes nothing, to the bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "headless/SyntheticClip.h"
#include "tests/gl/LightningSession.h"
#include "tests/plugins/ReferenceLightningEffect.h"

using namespace vrk::test;

namespace {

struct OverGrey {
    float darkest = 1.0f, brightest = 0.0f;  // luma of the output over grey
    bool tail = false;                       // some pixel with coverage between 2 % and 50 %
};

// The output, premultiplied, composited over an opaque grey of 0.5.
OverGrey CompositeOverGrey(const std::vector<float>& out, OverGrey seen) {
    for (size_t i = 0; i < out.size(); i += 4) {
        const float a = out[i + 3];
        float luma = 0.0f;
        const float weights[] = {0.299f, 0.587f, 0.114f};
        for (int c = 0; c < 3; ++c) luma += weights[c] * (out[i + c] + 0.5f * (1.0f - a));
        seen.darkest = std::min(seen.darkest, luma);
        seen.brightest = std::max(seen.brightest, luma);
        seen.tail = seen.tail || (a > 0.02f && a < 0.5f);
    }
    return seen;
}

OverGrey TransparentFramesOverGrey(FFGLFactoryFunc factory, float hue, std::string* whyNot) {
    auto s = LightningSession::Open(320, 180, whyNot, factory);
    if (!s) return {};
    s->Set("Hue", hue);
    OverGrey seen;
    // Bright and dim ticks, several bolt shapes.
    for (double seconds : {1.06, 1.31, 2.56, 4.06, 7.81}) {
        s->SetTime(seconds);
        s->ProcessTransparent(2);
        seen = CompositeOverGrey(s->Output(), seen);
    }
    EXPECT_EQ(s->Violations(), "");
    return seen;
}

}  // namespace

TEST(LightningGlow, OverTransparencyItOnlyAddsLight) {
    for (float hue : {0.13f, 0.66f}) {
        SCOPED_TRACE(hue);
        std::string whyNot;
        const OverGrey mended = TransparentFramesOverGrey(CreatePluginInstance<VELT_Lightning>, hue, &whyNot);
        if (!whyNot.empty()) GTEST_SKIP() << whyNot;
        EXPECT_TRUE(mended.tail) << "no glow tail to judge";
        EXPECT_GE(mended.darkest, 0.5f - 1.0f / 255.0f);
        EXPECT_GT(mended.brightest, 0.9f) << "the core should shine over the grey";
        // The same frames before the mend: the tail darkens the grey, which the check above sees.
        const OverGrey unmended = TransparentFramesOverGrey(CreatePluginInstance<UnmendedGlowLightningEffect>, hue, &whyNot);
        EXPECT_LT(unmended.darkest, 0.5f - 2.0f / 255.0f);
    }
}

TEST(LightningGlow, OpaqueInputIsBitForBitAsBefore) {
    const std::vector<std::pair<const char*, float>> settings[] = {
        {},
        {{"Bolts", 6.0f}, {"Length", 1.2f}, {"Glow", 1.0f}, {"Jagged", 1.0f}, {"Hue", 0.66f}},
        {{"Mix", 0.5f}, {"Volume_3D", 1.0f}, {"Studio_3D", 1.0f}},
    };
    for (const auto& params : settings) {
        std::string whyNot;
        auto mended = LightningSession::Open(320, 180, &whyNot);
        if (!mended) GTEST_SKIP() << whyNot;
        auto before = LightningSession::Open(320, 180, &whyNot, CreatePluginInstance<UnmendedGlowLightningEffect>);
        ASSERT_TRUE(before);
        for (const auto& [name, value] : params) {
            mended->Set(name, value);
            before->Set(name, value);
        }
        vrk::headless::SyntheticClip clip(320, 180, 30.0);
        for (int frame = 0; frame < 4; ++frame) {
            std::vector<uint8_t> picture = clip.Frame(uint64_t(frame) * 7);
            for (size_t i = 3; i < picture.size(); i += 4) picture[i] = 255;
            const double seconds = 1.0 + frame / 6.0;
            mended->SetTime(seconds);
            mended->Process(picture);
            before->SetTime(seconds);
            before->Process(picture);
            ASSERT_TRUE(mended->Output() == before->Output()) << "frame " << frame;
        }
    }
}
