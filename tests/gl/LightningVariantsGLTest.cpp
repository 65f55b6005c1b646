// The lightning draws with a variant of its main program that leaves out what the frame does
// not use (the 3D relief while Studio_3D is off, the volume relief while Volume_3D is off, the
// inertia source of the other output sizes), because a software renderer pays for a branch
// even when no pixel takes it. The picture must not change: the shipped effect is run side by
// side with one that always draws with the general program, on the same inputs, times and
// parameters, and the two outputs must agree bit for bit; with the relief on too, where the
// variant hands its colour to the relief program through a float target.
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
#include "tests/gl/ProgramBuilds.h"

using namespace vrk::test;

namespace {

// The shipped lightning, always drawing with its general main program.
class GeneralMainLightning : public VELT_Lightning {
public:
    // Queued like the variants, so the first frame draws with it once the builds are settled.
    void QueueGeneral() { QueueMainProgram(Variants().Count()); }

protected:
    // A key past the variants names the general program.
    ffglex::FFGLShader& VariantProgram(bool, bool) override { return QueueMainProgram(Variants().Count()); }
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

TEST(LightningVariants, SamePictureAsTheGeneralProgram) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float justAbove = std::nextafter(0.001f, 1.0f);
    const std::vector<std::pair<const char*, float>> heavy = {{"Bolts", 6.0f}, {"Length", 1.2f}, {"Glow", 1.0f}};
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, float>> params;
        bool relief = false, volume = false, prefiltered = false;  // the variant's parts
        Input input = Input::Clip;
        uint32_t width = 320, height = 180;
        int frames = 6;
    } cases[] = {
        {"defaults", {}},
        {"Studio_3D 0.001, the threshold itself", {{"Studio_3D", 0.001f}}},
        {"Studio_3D NaN", {{"Studio_3D", nan}}},
        {"Studio_3D negative", {{"Studio_3D", -0.5f}}},
        {"Studio_3D just above the threshold", {{"Studio_3D", justAbove}}, true},
        {"Studio_3D 0.5", {{"Studio_3D", 0.5f}}, true},
        {"Volume_3D 0.001", {{"Volume_3D", 0.001f}}},
        {"Volume_3D just above the threshold", {{"Volume_3D", justAbove}}, false, true},
        {"Volume_3D NaN keeps the volume part", {{"Volume_3D", nan}}, false, true},
        {"Volume_3D 1, six long bolts", {{"Volume_3D", 1.0f}, {"Bolts", 6.0f}, {"Length", 1.2f}}, false, true},
        {"both reliefs", {{"Studio_3D", 1.0f}, {"Volume_3D", 1.0f}}, true, true},
        {"no inertia", {{"Inertia", 0.0f}}},
        {"strongest inertia, heavy", heavy},
        {"transparent input", {}, false, false, false, Input::Transparent},
        {"1 x 1", {}, false, false, false, Input::Clip, 1, 1},
        // Past 4 million pixels the inertia reads the field the pipeline low-passed.
        {"big output", {{"Volume_3D", 0.5f}}, false, true, true, Input::Clip, 2560, 1600, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string whyNot;
        auto general = LightningSession::Open(c.width, c.height, &whyNot, CreatePluginInstance<GeneralMainLightning>);
        if (!general) GTEST_SKIP() << whyNot;
        auto shipped = LightningSession::Open(c.width, c.height, &whyNot);
        ASSERT_TRUE(shipped);
        static_cast<GeneralMainLightning&>(general->Effect()).QueueGeneral();
        SettleProgramBuilds();
        for (auto* s : {general.get(), shipped.get()})
            for (const auto& [name, value] : c.params) s->Set(name, value);
        const int expectedKey = int(c.relief) | int(c.prefiltered) << 1 | int(c.volume) << 2;
        size_t differing = 0;
        for (int frame = 0; frame < c.frames; ++frame) {
            const std::vector<uint8_t> picture = Picture(c.input, c.width, c.height, 20 + uint64_t(frame));
            for (auto* s : {general.get(), shipped.get()}) {
                s->SetTime(1.0 + frame / 6.0);
                s->Process(picture);
            }
            EXPECT_EQ(general->Effect().LastFrame().mainVariant, -1);
            EXPECT_EQ(shipped->Effect().LastFrame().mainVariant, expectedKey) << "frame " << frame;
            EXPECT_EQ(shipped->Effect().LastFrame().inertiaPrefiltered, c.prefiltered) << "frame " << frame;
            differing += DifferingValues(general->Output(), shipped->Output());
        }
        EXPECT_EQ(differing, 0u);
        EXPECT_EQ(general->Violations(), "");
        EXPECT_EQ(shipped->Violations(), "");
    }
}
