// The pass-time report. The switch is read when the library loads, so this program runs
// twice: once without FX_PASS_TIMES (the PassTimesOff tests) and once with it set to the
// empty string (the PassTimesOn tests).
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "ffgl/ffglex/FFGLFBO.h"
#include "headless/GLContext.h"
#include "headless/GLObjectCensus.h"
#include "pipeline/PassTimers.h"
#include "tests/gl/GLTestSupport.h"

namespace {

// A target to draw into: the surfaceless context has no default framebuffer.
struct Target {
    ffglex::FFGLFBO fbo;
    Target() {
        if (!fbo.Initialise(128, 128, GL_RGBA8)) ADD_FAILURE() << "no 128 x 128 target";
        glBindFramebuffer(GL_FRAMEBUFFER, fbo.GetGLID());
        glViewport(0, 0, 128, 128);
    }
    ~Target() {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        fbo.Release();
    }
};

// One frame as the pipeline times it: all eight begins in order, some work in a few of them.
void TimedFrame() {
    for (int pass = kPassStab; pass <= kPassDebris; ++pass) {
        BeginPassTimer(pass);
        if (pass == kPassMain) {
            for (int i = 0; i < 8; ++i) glClear(GL_COLOR_BUFFER_BIT);
        }
    }
    EndFrameTimers();
}

std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(PassTimesOff, NoQueriesAndNoOutput) {
    VRK_REQUIRE_GL();
    ASSERT_EQ(std::getenv("FX_PASS_TIMES"), nullptr) << "run without FX_PASS_TIMES";
    EXPECT_FALSE(PassTimingOn());
    Target target;
    testing::internal::CaptureStderr();
    for (int frame = 0; frame < 60; ++frame) TimedFrame();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(PassTimerQueriesMade());
    GLint active = -1;
    glGetQueryiv(GL_TIME_ELAPSED, GL_CURRENT_QUERY, &active);
    EXPECT_EQ(active, 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(PassTimesOn, OneLinePerThirtyFramesWithTheEightLabels) {
    VRK_REQUIRE_GL();
    const char* value = std::getenv("FX_PASS_TIMES");
    ASSERT_NE(value, nullptr) << "run with FX_PASS_TIMES set";
    EXPECT_STREQ(value, "") << "the empty value is the case under test";
    EXPECT_TRUE(PassTimingOn());
    Target target;

    const std::regex shape(
        R"(passes ms: stab (\d+\.\d{3}) fields (\d+\.\d{3}) hist (\d+\.\d{3}) pre (\d+\.\d{3}) )"
        R"(state (\d+\.\d{3}) main (\d+\.\d{3}) blit (\d+\.\d{3}) debris (\d+\.\d{3}))");
    struct Step {
        int frames;
        size_t lines;
    } steps[] = {{29, 0}, {1, 1}, {29, 0}, {31, 2}};
    for (const Step& step : steps) {
        testing::internal::CaptureStderr();
        for (int frame = 0; frame < step.frames; ++frame) TimedFrame();
        const std::string out = testing::internal::GetCapturedStderr();
        const std::vector<std::string> lines = LinesOf(out);
        ASSERT_EQ(lines.size(), step.lines) << out;
        for (const std::string& line : lines) EXPECT_TRUE(std::regex_match(line, shape)) << line;
        if (!out.empty()) {
            EXPECT_EQ(out.back(), '\n');
        }
    }
    EXPECT_TRUE(PassTimerQueriesMade());
    // No query is left running between frames.
    GLint active = -1;
    glGetQueryiv(GL_TIME_ELAPSED, GL_CURRENT_QUERY, &active);
    EXPECT_EQ(active, 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(PassTimesOn, ContextsThatShareNothingEachTimeTheirOwnFrames) {
    VRK_REQUIRE_GL();
    vrk::headless::GLContext* first = vrk::test::TestContext();
    ReleasePassTimers();  // whatever earlier tests made here
    const vrk::headless::GLObjectCensus firstBefore = vrk::headless::GLObjectCensus::Take();
    {
        Target target;
        testing::internal::CaptureStderr();
        TimedFrame();
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
    std::string error;
    std::unique_ptr<vrk::headless::GLContext> second = vrk::headless::GLContext::Create(&error);
    ASSERT_TRUE(second) << error;
    const vrk::headless::GLObjectCensus secondBefore = vrk::headless::GLObjectCensus::Take();
    {
        Target target;
        for (int frame = 0; frame < 3; ++frame) TimedFrame();
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "query names of the first context used in the second";
    }
    // The GL clean-up in each context deletes that context's names, and only those.
    EXPECT_NE(vrk::headless::GLObjectCensus::Take().queries, secondBefore.queries);
    ReleasePassTimers();
    EXPECT_EQ(vrk::headless::GLObjectCensus::Take().queries, secondBefore.queries);
    second.reset();
    ASSERT_TRUE(first->MakeCurrent());
    {
        Target target;
        TimedFrame();  // the first context's set is still there
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
    ReleasePassTimers();
    EXPECT_EQ(vrk::headless::GLObjectCensus::Take().queries, firstBefore.queries);
    testing::internal::GetCapturedStderr();
}

TEST(PassTimesOn, ANewContextAtADestroyedContextsAddressTimesWithItsOwnQueries) {
    VRK_REQUIRE_GL();
    std::string error;
    auto old = vrk::headless::GLContext::Create(&error);
    ASSERT_TRUE(old) << error;
    testing::internal::CaptureStderr();
    // A set of query names made in the old context, never released; a frame without draws,
    // so that nothing else of the old context outlives it.
    for (int pass = kPassStab; pass <= kPassDebris; ++pass) BeginPassTimer(pass);
    EndFrameTimers();
    auto reused = vrk::test::ContextAtDestroyedAddress(std::move(old));
    if (!reused) {
        testing::internal::GetCapturedStderr();
        GTEST_SKIP() << "the driver gave no new context the destroyed one's address";
    }
    const vrk::headless::GLObjectCensus before = vrk::headless::GLObjectCensus::Take();
    {
        Target target;
        for (int frame = 0; frame < 3; ++frame) TimedFrame();
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "the destroyed context's query names were used";
    }
    EXPECT_NE(vrk::headless::GLObjectCensus::Take().queries, before.queries) << "no queries of its own";
    ReleasePassTimers();
    EXPECT_EQ(vrk::headless::GLObjectCensus::Take().queries, before.queries);
    reused.reset();
    vrk::test::TestContext();
    testing::internal::GetCapturedStderr();
}

}  // namespace
