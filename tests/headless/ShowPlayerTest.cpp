// ShowPlayer on the test plugin behind a plugMain of the test's own, which makes chosen calls
// take exact times on a test clock and can hold a parameter back for some frames, as a plugin
// that shows its input until its programs are ready. The longest call must be named with its
// frame and step, and the effect found from the first frame that is no longer the plain input.
#include "FakePluginTest.h"
#include "headless/HostDriver.h"
#include "headless/PlugMainTimer.h"
#include "headless/PluginLibrary.h"
#include "headless/cli/ShowPlayer.h"

#include <map>
#include <set>

namespace vrk::headless::cli {
namespace {

constexpr FFUInt32 kMode = 0;
constexpr double kClockRounding = 1e-6;  // ms: the test clock's seconds are sums of decimal fractions  // the test
                                         // plugin's "Mode": 0 copies the input, 1 fills

struct ScriptedPlugin {
    FFPlugMainFunc plugMain = nullptr;
    double seconds = 0.0;                                    // the test clock
    std::map<std::pair<FFUInt32, uint32_t>, double> delays;  // (code, n-th call of it) -> seconds
    std::map<FFUInt32, uint32_t> calls;
    int liveInstances = 0;
    uint32_t holdModeFor = 0;  // process calls a Mode change waits before it reaches the plugin
    FFInstanceID heldInstance = nullptr;
    float heldMode = 0.0f;
    uint32_t heldProcesses = 0;
    std::set<uint32_t> plainProcesses;  // process calls drawn in Mode 0 whatever the Mode is
};
ScriptedPlugin g_plugin;

double TestClock() { return g_plugin.seconds; }

FFMixed FFGL_CALL ScriptedPlugMain(FFUInt32 code, FFMixed input, FFInstanceID instance) {
    ScriptedPlugin& p = g_plugin;
    const uint32_t nth = ++p.calls[code];
    if (const auto delay = p.delays.find({code, nth}); delay != p.delays.end()) p.seconds += delay->second;
    if (code == FF_SET_PARAMETER && p.holdModeFor > 0) {
        const auto* request = static_cast<const SetParameterStruct*>(input.PointerValue);
        if (request->ParameterNumber == kMode) {
            p.heldInstance = instance;
            p.heldMode = FFMixedToFloat(request->NewParameterValue);
            p.heldProcesses = 0;
            return FFAnswerU32(FF_SUCCESS);
        }
    }
    if (code == FF_PROCESS_OPENGL && p.heldInstance == instance && ++p.heldProcesses > p.holdModeFor) {
        SetParameterStruct release{kMode, FFAnswerFloat(p.heldMode)};
        p.plugMain(FF_SET_PARAMETER, FFAnswerPtr(&release), instance);
        p.heldInstance = nullptr;
    }
    if (code == FF_PROCESS_OPENGL && p.plainProcesses.count(nth) > 0) {
        const FFMixed mode = p.plugMain(FF_GET_PARAMETER, FFAnswerU32(kMode), instance);
        SetParameterStruct copy{kMode, FFAnswerFloat(0.0f)}, back{kMode, mode};
        p.plugMain(FF_SET_PARAMETER, FFAnswerPtr(&copy), instance);
        const FFMixed answer = p.plugMain(code, input, instance);
        p.plugMain(FF_SET_PARAMETER, FFAnswerPtr(&back), instance);
        return answer;
    }
    const FFMixed answer = p.plugMain(code, input, instance);
    if (code == FF_INSTANTIATE_GL && answer.PointerValue != nullptr && answer.UIntValue != FF_FAIL) ++p.liveInstances;
    if (code == FF_DEINSTANTIATE_GL && answer.UIntValue == FF_SUCCESS) --p.liveInstances;
    return answer;
}

class ShowPlayerTest : public testing::FakePluginTest {
protected:
    void SetUp() override {
        FakePluginTest::SetUp();
        if (!Ready()) return;
        std::string error;
        g_plugin = ScriptedPlugin{};
        g_plugin.plugMain = library_->PlugMain();
        timer_ = std::make_unique<PlugMainTimer>(ScriptedPlugMain, TestClock);
        driver_ = std::make_unique<HostDriver>(timer_->Entry());
        HostSettings settings;
        settings.width = 32;
        settings.height = 16;
        ASSERT_TRUE(driver_->Start(settings, &error)) << error;
    }
    std::vector<ShowStepReport> Play(const ShowOptions& options) {
        const std::vector<ShowStep> steps = {
            {ShowAction::Instantiate, "instantiate (18) at 32x16", {}, 32, 16},
            {ShowAction::SetParameters, "Mode=Fill", {{kMode, 1.0f}}, 0, 0},
            {ShowAction::Resize, "resize (23) to 64x32", {}, 64, 32},
            {ShowAction::SecondInstance, "second instance (18) next to the first", {}, 64, 32},
        };
        return ShowPlayer(*driver_, *timer_, options).Play(steps);
    }

    std::unique_ptr<PlugMainTimer> timer_;
};

TEST_F(ShowPlayerTest, EachStepNamesItsLongestCallWithFrameAndCause) {
    // Three frames a step: frames 1-3, 4-6, 7-9, then 10-11 with two process calls each (12, 13
    // are frame 11's). Every other call takes no time on the test clock.
    g_plugin.delays = {{{FF_INSTANTIATE_GL, 1}, 0.2},
                       {{FF_PROCESS_OPENGL, 5}, 0.5},
                       {{FF_RESIZE, 1}, 0.3},
                       {{FF_PROCESS_OPENGL, 9}, 0.1},
                       {{FF_PROCESS_OPENGL, 13}, 0.25}};
    ShowOptions options;
    options.framesPerStep = 3;
    const std::vector<ShowStepReport> reports = Play(options);
    ASSERT_EQ(reports.size(), 4u);
    struct Expected {
        uint64_t firstFrame;
        double longestMs;
        const char* longest;
    };
    const Expected expected[] = {
        {1, 200.0, "instantiate (18) at 32x16"},
        {4, 500.0, "process (17) of frame 5 after Mode=Fill"},
        {7, 300.0, "resize (23) to 64x32"},
        {10, 250.0, "process (17) of frame 11 (second instance) after second instance (18) next to the first"}};
    for (size_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(reports[k].step.label);
        EXPECT_TRUE(reports[k].actionOk) << reports[k].error;
        EXPECT_EQ(reports[k].failedCalls, 0u);
        EXPECT_EQ(reports[k].firstFrame, expected[k].firstFrame);
        EXPECT_EQ(reports[k].frames, 3u);
        EXPECT_NEAR(reports[k].longest.call.milliseconds, expected[k].longestMs, kClockRounding);
        EXPECT_EQ(DescribeLongestCall(reports[k]), expected[k].longest);
        EXPECT_FALSE(reports[k].compared);
    }
    // A frame's time is its process calls together, both instances' in the last step.
    const auto expectFrames = [](const std::vector<double>& frames, const std::vector<double>& expected) {
        ASSERT_EQ(frames.size(), expected.size());
        for (size_t k = 0; k < frames.size(); ++k) EXPECT_NEAR(frames[k], expected[k], kClockRounding) << "frame " << k;
    };
    expectFrames(reports[2].frameMilliseconds, {0.0, 0.0, 100.0});
    expectFrames(reports[3].frameMilliseconds, {0.0, 250.0, 0.0});
    EXPECT_EQ(g_plugin.calls[FF_PROCESS_OPENGL], 15u);
    EXPECT_EQ(g_plugin.liveInstances, 0);
    EXPECT_FALSE(driver_->IsInstantiated());
    EXPECT_TRUE(driver_->Violations().empty()) << driver_->Violations().front().ToString();
}

// Counted from the last plain frame of the step: a plain frame after drawn ones starts it again.
TEST_F(ShowPlayerTest, TheEffectIsShownFromTheFirstFrameThatIsNoLongerThePlainInput) {
    g_plugin.holdModeFor = 1;          // Mode=Fill reaches the plugin for the second frame after it was sent
    g_plugin.plainProcesses = {7, 9};  // and frame 7 is plain once more, and the resize's first
    ShowOptions options;
    options.framesPerStep = 4;
    options.compareWithInput = true;
    const std::vector<ShowStepReport> reports = Play(options);
    ASSERT_EQ(reports.size(), 4u);
    for (const ShowStepReport& report : reports) EXPECT_TRUE(report.compared) << report.step.label;
    EXPECT_FALSE(reports[0].effectFromFrame) << "the test plugin copies its input by default";
    ASSERT_TRUE(reports[1].effectFromFrame);
    EXPECT_EQ(*reports[1].effectFromFrame, 8u);  // frames 5 and 7 were the plain input
    EXPECT_GE(reports[1].effectFromMilliseconds, 0.0);
    ASSERT_TRUE(reports[2].effectFromFrame);
    EXPECT_EQ(*reports[2].effectFromFrame, 10u);
    // The second instance is a new one with the default Mode, drawn after the first.
    EXPECT_FALSE(reports[3].effectFromFrame);
    EXPECT_EQ(g_plugin.liveInstances, 0);
}

TEST_F(ShowPlayerTest, AStepWhoseActionFailsEndsTheShow) {
    ShowOptions options;
    options.framesPerStep = 1;
    const std::vector<ShowStep> steps = {{ShowAction::Instantiate, "instantiate (18) at 32x16", {}, 32, 16},
                                         {ShowAction::Resize, "resize (23) to 0x0", {}, 0, 0},
                                         {ShowAction::SecondInstance, "second instance", {}, 0, 0}};
    const std::vector<ShowStepReport> reports = ShowPlayer(*driver_, *timer_, options).Play(steps);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_TRUE(reports[0].actionOk);
    EXPECT_FALSE(reports[1].actionOk);
    EXPECT_EQ(reports[1].error, "output size must not be zero");
    EXPECT_EQ(reports[1].frames, 0u);
    EXPECT_EQ(g_plugin.liveInstances, 0);
}

}  // namespace
}  // namespace vrk::headless::cli
