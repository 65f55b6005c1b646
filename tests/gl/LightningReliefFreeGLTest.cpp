// While Studio_3D is off the lightning draws with a main program that has the 3D relief
// compiled out, because a software renderer pays for the relief's branch even when no pixel
// takes it. The picture must not change: the shipped effect is run side by side with one that
// always draws with the full program, on the same inputs, times and parameters, and the two
// outputs must agree bit for bit. Above the wrapper's threshold the full program must draw.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "headless/SyntheticClip.h"
#include "tests/gl/LightningSession.h"

using namespace vrk::test;

namespace {

// The shipped lightning, always drawing with its full main program (relief compiled in).
class FullMainLightning : public VELT_Lightning {
protected:
    ffglex::FFGLShader& FrameProgram() override { return shader; }
};

enum class Input { Clip, Transparent };

std::vector<uint8_t> Picture(Input input, uint32_t w, uint32_t h, uint64_t frame) {
    if (input == Input::Transparent) return std::vector<uint8_t>(size_t(w) * h * 4, 0);
    return vrk::headless::SyntheticClip(w, h, 30.0).Frame(frame);
}

// Bitwise, so that equal NaNs count as equal and -0 differs from 0.
size_t DifferingValues(const std::vector<float>& a, const std::vector<float>& b) {
    if (a.size() != b.size()) return std::max(a.size(), b.size());
    size_t differing = 0;
    for (size_t i = 0; i < a.size(); ++i) differing += std::memcmp(&a[i], &b[i], sizeof(float)) != 0;
    return differing;
}

}  // namespace

TEST(LightningReliefFree, SamePictureAsTheFullProgramUnlessTheReliefIsOn) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float justAbove = std::nextafter(0.001f, 1.0f);
    const std::vector<std::pair<const char*, float>> heavy = {
        {"Bolts", 6.0f}, {"Length", 1.2f}, {"Glow", 1.0f}, {"Volume_3D", 1.0f}};
    struct Case {
        const char* name;
        float studio3D;
        bool reliefFree;  // the wrapper's own test: relief only when Studio_3D > 0.001
        std::vector<std::pair<const char*, float>> params;
        Input input = Input::Clip;
        uint32_t width = 320, height = 180;
    } cases[] = {
        {"Studio_3D 0 (default)", 0.0f, true, {}},
        {"Studio_3D 0.001, the threshold itself", 0.001f, true, {}},
        {"Studio_3D NaN", nan, true, {}},
        {"Studio_3D negative", -0.5f, true, {}},
        {"Studio_3D 0, six long bolts with volume relief", 0.0f, true, heavy},
        {"Studio_3D 0, transparent input", 0.0f, true, {}, Input::Transparent},
        {"Studio_3D 0, 1 x 1", 0.0f, true, {}, Input::Clip, 1, 1},
        {"Studio_3D just above the threshold", justAbove, false, {}},
        {"Studio_3D 0.5", 0.5f, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string whyNot;
        auto full = LightningSession::Open(c.width, c.height, &whyNot, CreatePluginInstance<FullMainLightning>);
        if (!full) GTEST_SKIP() << whyNot;
        auto shipped = LightningSession::Open(c.width, c.height, &whyNot);
        ASSERT_TRUE(shipped);
        // The relief-free picture, to show that the relief really changes the picture when on.
        auto reliefOff = c.reliefFree ? nullptr : LightningSession::Open(c.width, c.height, &whyNot);
        for (auto* s : {full.get(), shipped.get(), reliefOff.get()}) {
            if (!s) continue;
            for (const auto& [name, value] : c.params) s->Set(name, value);
            s->Set("Studio_3D", s == reliefOff.get() ? 0.0f : c.studio3D);
        }
        size_t differing = 0, fromReliefOff = 0;
        for (int frame = 0; frame < 6; ++frame) {
            const std::vector<uint8_t> picture = Picture(c.input, c.width, c.height, 20 + uint64_t(frame));
            for (auto* s : {full.get(), shipped.get(), reliefOff.get()}) {
                if (!s) continue;
                s->SetTime(1.0 + frame / 6.0);
                s->Process(picture);
            }
            EXPECT_EQ(shipped->Effect().DrawsReliefFree(), c.reliefFree) << "frame " << frame;
            const std::vector<float> expected = full->Output();
            differing += DifferingValues(expected, shipped->Output());
            if (reliefOff) fromReliefOff += DifferingValues(expected, reliefOff->Output());
        }
        EXPECT_EQ(differing, 0u);
        if (reliefOff && c.studio3D > 0.1f) {
            EXPECT_GT(fromReliefOff, 0u) << "the relief left the picture unchanged";
        }
        EXPECT_EQ(full->Violations(), "");
        EXPECT_EQ(shipped->Violations(), "");
    }
}
