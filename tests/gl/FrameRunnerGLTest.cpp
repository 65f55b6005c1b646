// The frame runner on a real context, with passes of the test's own in its list: the order it
// runs them in, the readiness gate, and the host's framebuffers and viewport that every pass
// finds in force whatever the pass before it left bound; and the gate kept shut by an effect
// whose programs fail.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ffgl/ffglex/FFGLFBO.h"
#include "ffgl/ffglex/FFGLScreenQuad.h"
#include "framework/FrameRunner.h"
#include "headless/HostFramebuffer.h"
#include "headless/InputTexture.h"
#include "pipeline/PassTimers.h"
#include "tests/HostLogCapture.h"
#include "tests/gl/GLTestSupport.h"
#include "tests/gl/PipelineHarness.h"
#include "tests/gl/ProgramBuilds.h"

namespace {

using pipeline::FrameContext;
using pipeline::HostView;

// Writes what it is asked and what it finds into the log, and leaves the GL state in a mess:
// its own framebuffer bound and a viewport of 3 x 3.
class LoggingPass final : public pipeline::Pass {
public:
    LoggingPass(std::string name, std::vector<std::string>* log, GLuint mess) : name_(std::move(name)), log_(log), mess_(mess) {}

    bool settled = true;
    bool queues = true;

    bool QueuePrograms(const pipeline::FrameSwitches&) override {
        log_->push_back(name_ + " queued");
        return queues;
    }
    bool Settled(const FrameContext&) override {
        log_->push_back(name_ + " asked");
        return settled;
    }
    void Run(FrameContext& frame) override {
        const HostView found = HostView::Current();
        const bool host = found.drawFramebuffer == frame.host.drawFramebuffer &&
                          found.readFramebuffer == frame.host.readFramebuffer &&
                          std::equal(found.viewport, found.viewport + 4, frame.host.viewport);
        log_->push_back(name_ + (host ? " ran" : " ran without the host's framebuffer and viewport"));
        glBindFramebuffer(GL_FRAMEBUFFER, mess_);
        glViewport(0, 0, 3, 3);
    }
    void Release() override { log_->push_back(name_ + " released"); }

private:
    std::string name_;
    std::vector<std::string>* log_;
    GLuint mess_;
};

class FrameRunnerTest : public testing::Test {
protected:
    void SetUp() override {
        VRK_REQUIRE_GL();
        std::string error;
        ASSERT_TRUE(host_.Create(64, 36, vrk::headless::FramebufferFormat::RGBA32F, &error)) << error;
        ASSERT_TRUE(input_.Create(64, 36, vrk::headless::TexturePadding::None, &error)) << error;
        input_.Upload(vrk::test::Uniform(64, 36, 10, 20, 30, 255).data());
        ASSERT_TRUE(quad_.Initialise());
        ASSERT_TRUE(mess_.Initialise(8, 8, GL_RGBA8));
    }
    void TearDown() override {
        mess_.Release();
        quad_.Release();
        input_.Release();
        host_.Release();
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }

    // One host frame: the host's framebuffer bound with a viewport inside it, as hosts do.
    FFUInt32 Frame(FrameRunner& runner) {
        host_.Clear(0.0f, 0.0f, 0.0f, 0.0f);
        glViewport(2, 1, 60, 34);
        FrameContext frame;
        const FFGLTextureStruct in = input_.Description();
        frame.input = {in.Handle, in.Width, in.Height, in.HardwareWidth, in.HardwareHeight, 1.0f, 1.0f};
        frame.host = HostView::Current();
        frame.fieldSize = {pipeline::kFieldWidth, 270};
        frame.quad = &quad_;
        frame.Decide();
        const FFUInt32 result = runner.Run(frame);
        const HostView after = HostView::Current();
        EXPECT_EQ(after.drawFramebuffer, GLint(host_.Name()));
        EXPECT_EQ(after.viewport[2], 60);
        return result;
    }

    vrk::headless::HostFramebuffer host_;
    vrk::headless::InputTexture input_;
    ffglex::FFGLScreenQuad quad_;
    ffglex::FFGLFBO mess_;
    std::vector<std::string> log_;
};

TEST_F(FrameRunnerTest, RunsItsPassesInIntervalOrderEachWithTheHostsFramebufferAndViewport) {
    LoggingPass stab("stab", &log_, mess_.GetGLID()), fields("fields", &log_, mess_.GetGLID()),
        main("main", &log_, mess_.GetGLID()), late("another main", &log_, mess_.GetGLID());
    // Given out of order, entries of one interval keep theirs.
    FrameRunner runner({{kPassMain, &main}, {kPassStab, &stab}, {kPassMain, &late}, {kPassFields, &fields}});
    ASSERT_TRUE(runner.QueuePrograms({}));
    log_.clear();
    ASSERT_EQ(Frame(runner), FF_SUCCESS);
    const std::vector<std::string> want = {"stab asked", "fields asked", "main asked", "another main asked",
                                           "stab ran",   "fields ran",   "main ran",   "another main ran"};
    EXPECT_EQ(log_, want);
    EXPECT_FALSE(runner.LastFrame().inputUnchanged);
    EXPECT_EQ(runner.LastFrame().field.width, pipeline::kFieldWidth);
    log_.clear();
    runner.Release();
    EXPECT_EQ(log_, (std::vector<std::string>{"stab released", "fields released", "main released", "another main released"}));
}

TEST_F(FrameRunnerTest, ShowsTheInputUntilEveryPassIsSettledAndAsksThemAll) {
    LoggingPass first("first", &log_, mess_.GetGLID()), second("second", &log_, mess_.GetGLID());
    first.settled = false;
    FrameRunner runner({{kPassStab, &first}, {kPassMain, &second}});
    ASSERT_TRUE(runner.QueuePrograms({}));
    log_.clear();
    ASSERT_EQ(Frame(runner), FF_SUCCESS);
    // Every pass is asked, so each puts what it still waits for first in line; none runs.
    for (const std::string& line : log_) EXPECT_EQ(line.find("ran"), std::string::npos) << line;
    EXPECT_NE(std::find(log_.begin(), log_.end(), "second asked"), log_.end());
    EXPECT_TRUE(runner.LastFrame().inputUnchanged);
    // The input, unchanged, over the host's viewport; outside it the host's clear colour.
    const std::vector<float> out = host_.ReadRgbaFloat();
    const auto at = [&](int x, int y) { return &out[(size_t(y) * 64 + size_t(x)) * 4]; };
    EXPECT_NEAR(at(30, 18)[0], 10.0f / 255.0f, 1e-6f);
    EXPECT_NEAR(at(30, 18)[3], 1.0f, 1e-6f);
    EXPECT_EQ(at(0, 0)[3], 0.0f);

    first.settled = true;
    log_.clear();
    ASSERT_EQ(Frame(runner), FF_SUCCESS);
    EXPECT_EQ(log_.back(), "second ran");
    EXPECT_FALSE(runner.LastFrame().inputUnchanged);
    runner.Release();
}

TEST_F(FrameRunnerTest, APassThatCannotQueueItsProgramsFailsTheInitialisation) {
    LoggingPass first("first", &log_, mess_.GetGLID()), second("second", &log_, mess_.GetGLID());
    first.queues = false;
    FrameRunner runner({{kPassStab, &first}, {kPassMain, &second}});
    EXPECT_FALSE(runner.QueuePrograms({}));
    EXPECT_EQ(log_, std::vector<std::string>{"first queued"});
    runner.Release();
}

// An effect whose own program cannot be built, its main program or a pre or state program whose
// picture the main program reads, never draws a picture of its own: GL initialisation queues
// the programs and succeeds, the build reports the error once, and every frame shows the input
// (its 8-bit values, read back exactly from the float output) and succeeds.
TEST(EffectProgramsThatFail, KeepTheFramesShowingTheInput) {
    VRK_REQUIRE_GL();
    const std::string pre = "vec4 fxPre( vec2 uv ) { return vec4( uv, 0.0, 1.0 ); }\n";
    const std::string state = "vec4 fxState( vec2 uv ) { return texture( stateTex, uv ) * 0.5; }\n";
    const std::string main = "void main()\n{\n\tfragColor = texture( inputTexture, i_uv ) * 0.5;\n}\n";
    // Broken only where the pass's own define is set.
    const auto brokenIn = [](const char* define, const std::string& broken, const std::string& good) {
        return std::string("#ifdef ") + define + "\n" + broken + "#else\n" + good + "#endif\n";
    };
    const struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        {"the main program", pre + state + "void main()\n{\n\tfragColor = texture( inputTexture, i_uv ) * mainUndefined;\n}\n"},
        {"the pre program", brokenIn("FX_PRE", "vec4 fxPre( vec2 uv ) { return preUndefined; }\n", pre) + state + main},
        {"the state program", pre + brokenIn("FX_STATE", "vec4 fxState( vec2 uv ) { return stateUndefined; }\n", state) + main},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vrk::test::EffectSetup setup;
        setup.text = c.text;
        setup.pre = true;
        setup.state = true;
        vrk::test::HarnessSize size;
        size.outputWidth = size.inputWidth = 24;
        size.outputHeight = size.inputHeight = 12;
        size.padding = vrk::headless::TexturePadding::PowerOfTwoAbove;
        vrk::test::HostLogCapture hostLog;
        testing::internal::CaptureStdout();
        vrk::test::PipelineHarness h;
        ASSERT_TRUE(h.Open(setup, size));  // its queued builds run here
        std::vector<uint8_t> picture(24 * 12 * 4);
        for (size_t i = 0; i < picture.size(); ++i) picture[i] = i % 4 == 3 ? 255 : uint8_t(i * 37 % 251);
        h.Upload(picture);
        size_t reported = 0;
        for (int frame = 0; frame < 4; ++frame) {
            ASSERT_EQ(h.Frame(frame / 30.0), FF_SUCCESS);
            if (frame == 0) {
                // What the first frame asked for besides (a failed variant's general program).
                vrk::test::SettleProgramBuilds();
                testing::internal::GetCapturedStdout();
                reported = hostLog.CountStartingWith("Fragment Shader error: ");
                EXPECT_GE(reported, 1u);
            }
            EXPECT_TRUE(h.Fx().LastFrame().inputUnchanged);
            const std::vector<float> out = h.Output().ReadRgbaFloat();
            ASSERT_EQ(out.size(), picture.size());
            for (size_t i = 0; i < out.size(); ++i) {
                ASSERT_NEAR(out[i] * 255.0f, float(picture[i]), 1e-3f) << "frame " << frame << " value " << i;
            }
        }
        EXPECT_EQ(hostLog.CountStartingWith("Fragment Shader error: "), reported) << "reported again";
        EXPECT_EQ(h.Violations(), "");
    }
}

}  // namespace
