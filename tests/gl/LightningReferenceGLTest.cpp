// Small reference renders of the built-in clip, so that a change in the look is noticed.
// Regenerate them after an intended change with:
//   VRK_UPDATE_REFERENCES=1 build/tests/gl/gl_lightning_tests --gtest_filter='LightningReference.*'
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "headless/PngReader.h"
#include "headless/PngWriter.h"
#include "headless/SyntheticClip.h"
#include "tests/gl/LightningSession.h"

using namespace vrk::test;

namespace {

// Clamps each float to [0, 1], scales by 255 and rounds to nearest: 0.5 gives 128, -0.2 gives 0,
// 1.3 gives 255.
std::vector<uint8_t> ToRgba8(const std::vector<float>& pixels) {
    std::vector<uint8_t> out(pixels.size());
    for (size_t i = 0; i < pixels.size(); ++i) out[i] = uint8_t(std::lround(std::clamp(pixels[i], 0.0f, 1.0f) * 255.0f));
    return out;
}

}  // namespace

TEST(LightningReference, DefaultClipStills) {
    std::string whyNot;
    const uint32_t w = 160, h = 90;
    auto s = LightningSession::Open(w, h, &whyNot);
    if (!s) GTEST_SKIP() << whyNot;
    // Only the variable's presence counts; any value switches from comparing to rewriting
    // references.
    const bool update = std::getenv("VRK_UPDATE_REFERENCES") != nullptr;
    vrk::headless::SyntheticClip clip(w, h, 30.0);
    // Every frame is processed so the effect's state builds up over time; time starts at 1.0 s and
    // steps 1/30 s, and only frames 15 and 30 are checked.
    for (uint64_t frame = 0; frame <= 30; ++frame) {
        s->SetTime(double(frame) / 30.0 + 1.0);
        s->Process(clip.Frame(frame));
        if (frame % 15 != 0 || frame == 0) continue;
        const std::vector<uint8_t> actual = ToRgba8(s->Output());
        const std::string name = "lightning_frame" + std::to_string(frame);
        const std::string reference = std::string(VRK_REFERENCE_DIR) + "/" + name + ".png";
        std::string error;
        if (update) {
            // Overwrites the reference and skips the comparison.
            ASSERT_TRUE(vrk::headless::WritePngRgba8(reference, w, h, actual.data(), &error)) << error;
            continue;
        }
        vrk::headless::RgbaImage expected;
        ASSERT_TRUE(vrk::headless::ReadPngRgba8(reference, &expected, &error)) << error;
        ASSERT_EQ(expected.width, w);
        ASSERT_EQ(expected.height, h);
        int worst = 0;
        double sum = 0;
        std::vector<uint8_t> diff(actual.size(), 255);
        for (size_t i = 0; i < actual.size(); ++i) {
            // Compared index by index, so both buffers must share row order and channel layout.
            const int d = std::abs(int(actual[i]) - int(expected.rgbaBottomUp[i]));
            worst = std::max(worst, d);
            sum += d;
            // Alpha stays 255 so the diff picture is opaque; colour differences are scaled by 8
            // and capped: 10 gives 80, 32 or more gives 255.
            if (i % 4 != 3) diff[i] = uint8_t(std::min(255, d * 8));
        }
        const double mean = sum / double(actual.size());
        // Small differences come from the renderer's rounding; a changed look moves whole bolts.
        const bool same = worst <= 40 && mean <= 0.5;
        // Artifacts are written only on failure; write errors are ignored.
        if (!same) {
            const std::string out = std::string(VRK_ARTIFACT_DIR) + "/" + name;
            vrk::headless::WritePngRgba8(out + "_actual.png", w, h, actual.data(), &error);
            vrk::headless::WritePngRgba8(out + "_diff.png", w, h, diff.data(), &error);
        }
        EXPECT_TRUE(same) << name << ": largest difference " << worst << ", mean " << mean << "; see "
                          << VRK_ARTIFACT_DIR << "/" << name << "_actual.png and _diff.png";
    }
}
