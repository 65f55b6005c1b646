// The demo clock, observed in the shader. Runs in its own process with FX_DEMO_CLOCK set,
// because the switch is read once per process.
#include <gtest/gtest.h>

#include "tests/gl/GLTestSupport.h"

using namespace vrk::test;

TEST(DemoClock, TimeFollowsTheHostFoldedInto4096Seconds) {
    VRK_REQUIRE_GL();
    ASSERT_NE(std::getenv("FX_DEMO_CLOCK"), nullptr) << "run with FX_DEMO_CLOCK set";
    vrk::headless::HostSettings settings;
    settings.width = 8;
    settings.height = 8;
    settings.outputFormat = vrk::headless::FramebufferFormat::RGBA32F;
    auto session = PluginSession::Open("VrkProbe", settings);
    ASSERT_TRUE(session);
    auto& host = *session->host;
    std::string error;
    ASSERT_TRUE(host.Instantiate(&error)) << error;

    struct Step {
        bool sendTime;
        double host;
        float time, delta;
    } steps[] = {
        {false, 0.0, 0.0f, 0.0f},           // no time from the host yet
        {true, 10.0, 10.0f, 0.25f},         // the first step is clamped to 0.25 s
        {true, 10.5, 10.5f, 0.25f},
        {true, 10.6, 10.6f, 0.1f},
        {true, 4095.9, 4095.9f, 0.25f},
        {true, 4096.1, float(4096.1 - 4096.0), 0.0f},  // the fold gives a zero step
        {true, 4100.0, 4.0f, 0.25f},
        {true, -1.0, -1.0f, 0.0f},
    };
    int frame = 0;
    for (const Step& s : steps) {
        if (s.sendTime) {
            ASSERT_TRUE(host.SetTime(s.host));
        }
        ASSERT_TRUE(host.ProcessFrame());
        const std::vector<float> px = host.Output().ReadRgbaFloat();
        EXPECT_NEAR(px[0], s.time, 1e-3) << "host " << s.host;
        EXPECT_NEAR(px[1], s.delta, 1e-3) << "host " << s.host;
        EXPECT_EQ(px[2], float(++frame));
    }
    EXPECT_EQ(session->ViolationReport(), "");
}
