// What the shader sees: the standard uniforms from the clock, the host's time, beat and
// viewport, and parameter values set through plugMain, read back from a float framebuffer
// written by the probe effect.
#include <gtest/gtest.h>

#include <array>
#include <chrono>

#include "tests/gl/GLTestSupport.h"

using namespace vrk::test;
using vrk::headless::HostSettings;

namespace {

// Parameter indices as passed to SetParameter and GetParameter; kPage picks which group of four
// values the probe writes to its output.
enum Param : uint32_t { kGain = 0, kPage = 1, kTintR = 2, kTintG = 3, kHue = 5, kToggle = 9 };
// Page numbers, sent as floats through kPage. Clock gives time, delta, frame and bpm. Viewport
// gives width, height, beat phase and gain.
enum Page { kClock = 0, kViewport = 1, kTint = 2, kColour = 3 };

class DefaultUniforms : public testing::Test {
protected:
    // The RGBA32F output lets uniform values be read back as exact floats. constructedAfter_ is
    // taken once Open returns, so it bounds the plugin's construction time from above.
    void SetUp() override {
        VRK_REQUIRE_GL();
        HostSettings settings;
        settings.width = 16;
        settings.height = 9;
        settings.outputFormat = vrk::headless::FramebufferFormat::RGBA32F;
        session_ = PluginSession::Open("VrkProbe", settings);
        ASSERT_TRUE(session_);
        constructedAfter_ = std::chrono::steady_clock::now();
        std::string error;
        ASSERT_TRUE(session_->host->Instantiate(&error)) << error;
    }
    // Runs only when Open succeeded; any recorded violation fails the test with its report text.
    void TearDown() override {
        if (session_) {
            EXPECT_EQ(session_->ViolationReport(), "");
        }
    }

    // Processes one frame showing `page` and returns the centre pixel.
    std::array<float, 4> Show(Page page) {
        auto& host = *session_->host;
        EXPECT_TRUE(host.SetParameter(kPage, float(page)));
        EXPECT_TRUE(host.ProcessFrame());
        const std::vector<float> pixels = host.Output().ReadRgbaFloat();
        // Row-major RGBA offset of the middle pixel: for 16 by 9 it is (4 * 16 + 8) * 4 = 288.
        const size_t centre = (size_t(host.Output().Height() / 2) * host.Output().Width() + host.Output().Width() / 2) * 4;
        return {pixels[centre], pixels[centre + 1], pixels[centre + 2], pixels[centre + 3]};
    }

    std::unique_ptr<PluginSession> session_;
    std::chrono::steady_clock::time_point constructedAfter_;
};

}  // namespace

TEST_F(DefaultUniforms, FirstFrameCountsFromConstructionAndBeatDefaults) {
    auto before = std::chrono::steady_clock::now();
    auto [time, delta, frame, bpm] = Show(kClock);
    // Equals the time elapsed since constructedAfter_, plus 0.05 s of slack for construction
    // having happened slightly earlier.
    const double upperBound = std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count() +
                              std::chrono::duration<double>(before - constructedAfter_).count() + 0.05;
    EXPECT_EQ(frame, 1.0f);
    EXPECT_GE(time, 0.0f);
    EXPECT_LE(time, upperBound);
    EXPECT_EQ(delta, time);  // the last clock time starts at 0
    EXPECT_EQ(bpm, 120.0f);
    auto [w, h, phase, gain] = Show(kViewport);
    EXPECT_EQ(phase, 0.0f);
}

TEST_F(DefaultUniforms, FrameCounterTimeAndBeatFollowTheHost) {
    auto& host = *session_->host;
    float lastTime = -1.0f;
    for (int n = 1; n <= 4; ++n) {
        auto [time, delta, frame, bpm] = Show(kClock);
        EXPECT_EQ(frame, float(n));
        EXPECT_GE(time, lastTime);
        if (n > 1) {
            // From the second frame on, delta must equal the gap between consecutive time values,
            // within float rounding.
            EXPECT_NEAR(delta, time - lastTime, 1e-6);
        }
        lastTime = time;
    }
    // Bpm then shows up in the clock group's fourth channel and phase in the viewport group's
    // third.
    ASSERT_TRUE(host.SetBeatInfo(128.0f, 0.25f));
    EXPECT_EQ(Show(kClock)[3], 128.0f);
    EXPECT_EQ(Show(kViewport)[2], 0.25f);
}

TEST_F(DefaultUniforms, ResolutionFollowsResize) {
    auto [w, h, phase, gain] = Show(kViewport);
    EXPECT_EQ(w, 16.0f);
    EXPECT_EQ(h, 9.0f);
    std::string error;
    // After a resize, the very next frame must report the new resolution, not the one set at
    // instantiation.
    ASSERT_TRUE(session_->host->Resize(128, 72, &error)) << error;
    auto resized = Show(kViewport);
    EXPECT_EQ(resized[0], 128.0f);
    EXPECT_EQ(resized[1], 72.0f);
}

TEST_F(DefaultUniforms, ParameterValuesReachTheirUniformsExactly) {
    auto& host = *session_->host;
    EXPECT_EQ(Show(kViewport)[3], 0.92f);  // the default, applied at instantiation
    struct Case {
        float sent;
    } cases[] = {{1.5f}, {250.0f}, {-3.25f}, {0.0f}};
    for (const Case& c : cases) {
        // Exact equality holds because the float target keeps the value bit for bit; negative,
        // large and zero values pass through unchanged.
        ASSERT_TRUE(host.SetParameter(kGain, c.sent));
        EXPECT_EQ(Show(kViewport)[3], c.sent);
        EXPECT_EQ(host.GetParameter(kGain), c.sent);
    }
}

TEST_F(DefaultUniforms, GroupedParametersArriveAsVectors) {
    auto& host = *session_->host;
    // The first three channels carry the tint values and the fourth carries kToggle as 1 or 0.
    auto tint = Show(kTint);
    EXPECT_EQ(tint[0], 0.25f);
    EXPECT_EQ(tint[1], 0.5f);
    EXPECT_EQ(tint[2], 0.75f);
    EXPECT_EQ(tint[3], 1.0f);  // the boolean
    ASSERT_TRUE(host.SetParameter(kTintG, 0.125f));
    ASSERT_TRUE(host.SetParameter(kToggle, 0.0f));
    tint = Show(kTint);
    EXPECT_EQ(tint[1], 0.125f);
    EXPECT_EQ(tint[3], 0.0f);

    auto colour = Show(kColour);  // hue 0, saturation 1, brightness 1, alpha 0.5
    EXPECT_EQ(colour, (std::array<float, 4>{1.0f, 0.0f, 0.0f, 0.5f}));
    // A hue of two thirds converts to blue; the comparison uses a tolerance because the conversion
    // rounds.
    ASSERT_TRUE(host.SetParameter(kHue, 2.0f / 3.0f));
    colour = Show(kColour);
    EXPECT_NEAR(colour[0], 0.0f, 1e-6);
    EXPECT_NEAR(colour[1], 0.0f, 1e-6);
    EXPECT_NEAR(colour[2], 1.0f, 1e-6);
    ASSERT_TRUE(host.SetParameter(kHue, 1.0f));  // a hue of exactly 1 is red again
    EXPECT_EQ(Show(kColour), (std::array<float, 4>{1.0f, 0.0f, 0.0f, 0.5f}));
}
