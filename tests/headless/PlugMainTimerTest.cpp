// PlugMainTimer on a plugMain of the test's own and a clock it moves: each call's time is exact,
// answers pass through unchanged, and every timer reaches its own plugin.
#include "headless/PlugMainTimer.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace vrk::headless {
namespace {

double g_seconds = 0.0;
double TestClock() { return g_seconds; }

// Each call takes as many milliseconds as its code says and answers code + 1000 + which plugin.
template <FFUInt32 Plugin>
FFMixed FFGL_CALL SlowPlugMain(FFUInt32 code, FFMixed, FFInstanceID) {
    g_seconds += code / 1000.0;
    return FFAnswerU32(code + 1000 + Plugin);
}

TEST(PlugMainTimerTest, EachCallIsTimedAndAnsweredAsThePluginAnswers) {
    g_seconds = 100.0;
    PlugMainTimer timer(SlowPlugMain<0>, TestClock);
    ASSERT_TRUE(timer.IsTiming());
    EXPECT_NE(timer.Entry(), &SlowPlugMain<0>);
    EXPECT_EQ(timer.Last().code, 0u);
    for (const FFUInt32 code : {FF_PROCESS_OPENGL, FF_INSTANTIATE_GL, FF_SET_TIME}) {
        EXPECT_EQ(timer.Entry()(code, FFAnswerU32(0), nullptr).UIntValue, code + 1000);
        EXPECT_EQ(timer.Last().code, code);
        EXPECT_NEAR(timer.Last().milliseconds, static_cast<double>(code), 1e-6);  // the test clock's rounding only
    }
    EXPECT_EQ(timer.Calls(), 3u);
}

// Timers alive together must not share a slot (each plugin reached through its own entry); one
// too many stays untimed but still reaches its plugin; a freed slot is taken again.
TEST(PlugMainTimerTest, TimersAliveTogetherKeepTheirOwnPlugins) {
    const FFPlugMainFunc plugins[PlugMainTimer::kSlots + 1] = {SlowPlugMain<1>, SlowPlugMain<2>, SlowPlugMain<3>,
                                                               SlowPlugMain<4>, SlowPlugMain<5>};
    std::vector<std::unique_ptr<PlugMainTimer>> timers;
    for (const FFPlugMainFunc plugin : plugins) timers.push_back(std::make_unique<PlugMainTimer>(plugin, TestClock));
    for (FFUInt32 k = 0; k < timers.size(); ++k) {
        EXPECT_EQ(timers[k]->IsTiming(), k < PlugMainTimer::kSlots) << "timer " << k;
        EXPECT_EQ(timers[k]->Entry()(FF_SET_TIME, FFAnswerU32(0), nullptr).UIntValue, FF_SET_TIME + 1000 + k + 1);
        EXPECT_EQ(timers[k]->Calls(), k < PlugMainTimer::kSlots ? 1u : 0u) << "timer " << k;
    }
    timers[1].reset();
    PlugMainTimer again(SlowPlugMain<6>, TestClock);
    ASSERT_TRUE(again.IsTiming());
    EXPECT_EQ(again.Entry()(FF_RESIZE, FFAnswerU32(0), nullptr).UIntValue, FF_RESIZE + 1006);
    EXPECT_EQ(timers[0]->Entry()(FF_RESIZE, FFAnswerU32(0), nullptr).UIntValue, FF_RESIZE + 1001);
    EXPECT_EQ(again.Last().code, FF_RESIZE);
}

}  // namespace
}  // namespace vrk::headless
