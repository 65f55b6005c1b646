// The frame as a whole on a real context: render scale and the blit, the shared target pool,
// field, pre, state and history sizes, the frame step and bar clock, echo order, the host's
// state after every call, no GL objects made in steady state, clean-up and rebuild, and bad
// input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "ffgl/ffglex/FFGLContextRegistry.h"
#include "ffgl/ffglqs/FrameClock.h"
#include "headless/PremultipliedAudit.h"
#include "pipeline/TargetPool.h"
#include "tests/HostLogCapture.h"
#include "tests/gl/GLTestSupport.h"
#include "tests/gl/PipelineHarness.h"
#include "tests/gl/ProgramBuilds.h"

using namespace vrk::test;
using pipeline::MainTarget;
using pipeline::Size;

namespace {

constexpr char kResolutionText[] = "void main()\n{\n\tfragColor = vec4( resolution / 100.0, 0.0, 1.0 );\n}\n";
constexpr float kAuto = 0.0f, kFull = 1.0f, kHalf = 3.0f;
// An effect with both optional passes: a pre table of its coordinates and a decaying memory.
constexpr char kPassesText[] =
    "vec4 fxPre( vec2 uv ) { return vec4( uv, 0.0, 1.0 ); }\n"
    "vec4 fxState( vec2 uv ) { return texture( stateTex, uv ) * 0.5 + vec4( 0.1 ); }\n"
    "void main()\n{\n\tfragColor = texture( inputTexture, i_uv );\n}\n";

class FramePipeline : public testing::Test {
protected:
    void SetUp() override { VRK_REQUIRE_GL(); }
    void TearDown() override {
        for (auto& h : harnesses_) EXPECT_EQ(h->Violations(), "");
    }
    PipelineHarness& Open(const EffectSetup& setup, const HarnessSize& size = {}) {
        harnesses_.push_back(std::make_unique<PipelineHarness>());
        EXPECT_TRUE(harnesses_.back()->Open(setup, size));
        return *harnesses_.back();
    }
    static HarnessSize Sized(int outW, int outH, int vpW = 0, int vpH = 0) {
        HarnessSize s;
        s.outputWidth = outW;
        s.outputHeight = outH;
        s.viewportWidth = vpW;
        s.viewportHeight = vpH;
        s.inputWidth = std::max(1, std::min(outW, 64));
        s.inputHeight = std::max(1, std::min(outH, 64));
        s.padding = vrk::headless::TexturePadding::PowerOfTwoAbove;
        return s;
    }
    // Pool entries of this size in the current context.
    static int PoolEntries(int w, int h) {
        int n = 0;
        for (size_t i = 0; i < pipeline::PoolEntryCount(); ++i) {
            const pipeline::PooledTarget* e = pipeline::PoolEntry(i);
            if (e->context == ffglex::CurrentContextKey() && e->width == w && e->height == h) ++n;
        }
        return n;
    }
    std::vector<std::unique_ptr<PipelineHarness>> harnesses_;
};

}  // namespace

TEST_F(FramePipeline, RenderScaleDecidesWhereTheMainPassDraws) {
    struct Case {
        int vpW, vpH;
        float renderScale;
        float s;
        int rw, rh;
        MainTarget target;
        bool prefiltered;  // generic inertia above 4,000,000 render pixels
    } cases[] = {
        {3840, 2160, kAuto, 1.0f, 3840, 2160, MainTarget::Host, true},
        {5120, 2880, kAuto, 0.75f, 3840, 2160, MainTarget::Scaled, true},
        {100, 20, kHalf, 0.5f, 50, 16, MainTarget::Scaled, false},
        {100, 20, kFull, 1.0f, 100, 20, MainTarget::Host, false},
        {1920, 1080, kAuto, 1.0f, 1920, 1080, MainTarget::Host, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.vpW << "x" << c.vpH << " scale option " << c.renderScale);
        // A small host framebuffer under a large viewport: the arithmetic at full size
        // without allocating it.
        PipelineHarness& h = Open(EffectSetup{}, Sized(100, 20, c.vpW, c.vpH));
        h.Fx().Set("Render_Scale", c.renderScale);
        ASSERT_EQ(h.Frame(0.0), FF_SUCCESS);
        const pipeline::FrameReport& r = h.Fx().LastFrame();
        EXPECT_FLOAT_EQ(r.renderScale, c.s);
        EXPECT_EQ(r.render.width, c.rw);
        EXPECT_EQ(r.render.height, c.rh);
        EXPECT_EQ(r.mainTarget, c.target);
        EXPECT_EQ(r.inertiaPrefiltered, c.prefiltered);
        h.Close();
    }
}

TEST_F(FramePipeline, HalfScaleDrawsAtFiftyBySixteenAndTheBlitFillsTheViewport) {
    EffectSetup setup;
    setup.text = kResolutionText;
    PipelineHarness& h = Open(setup, Sized(100, 20));
    struct Case {
        float option;
        float r, g, tolerance;  // resolution / 100 as seen by the main pass
    } cases[] = {{kHalf, 0.5f, 0.16f, 1.0f / 255.0f}, {kFull, 1.0f, 0.2f, 1e-6f}};
    for (const Case& c : cases) {
        h.Fx().Set("Render_Scale", c.option);
        ASSERT_EQ(h.Frame(0.0), FF_SUCCESS);
        const std::vector<float> out = h.Output().ReadRgbaFloat();
        for (size_t i = 0; i < out.size(); i += 4) {
            ASSERT_NEAR(out[i], c.r, c.tolerance) << "pixel " << i / 4 << " option " << c.option;
            ASSERT_NEAR(out[i + 1], c.g, c.tolerance) << "pixel " << i / 4;
            ASSERT_NEAR(out[i + 3], 1.0f, 1e-6f);
        }
    }
}

TEST_F(FramePipeline, InstancesOfOneSizeShareOnePoolEntry) {
    PipelineHarness& a = Open(EffectSetup{}, Sized(100, 20));
    PipelineHarness& b = Open(EffectSetup{}, Sized(100, 20));
    ASSERT_EQ(PoolEntries(50, 16), 0);
    for (PipelineHarness* h : {&a, &b}) {
        h->Fx().Set("Render_Scale", kHalf);
        ASSERT_EQ(h->Frame(0.0), FF_SUCCESS);
    }
    const pipeline::PooledTarget* shared = a.Fx().Scaled().Entry();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(b.Fx().Scaled().Entry(), shared);
    EXPECT_EQ(shared->references, 2);
    EXPECT_EQ(PoolEntries(50, 16), 1);

    // A new render size moves b to an entry of its own.
    b.Fx().Set("Render_Scale", 2.0f);  // 75 %: 75 x 16
    ASSERT_EQ(b.Frame(0.1), FF_SUCCESS);
    EXPECT_EQ(shared->references, 1);
    EXPECT_EQ(PoolEntries(75, 16), 1);
    b.Fx().Set("Render_Scale", kHalf);
    ASSERT_EQ(b.Frame(0.2), FF_SUCCESS);
    EXPECT_EQ(PoolEntries(75, 16), 0);
    EXPECT_EQ(shared->references, 2);

    a.Close();
    EXPECT_EQ(shared->references, 1);
    EXPECT_EQ(PoolEntries(50, 16), 1);
    b.Close();
    EXPECT_EQ(PoolEntries(50, 16), 0);
}

TEST_F(FramePipeline, FieldSizeFollowsTheInitialisationViewport) {
    struct Case {
        int w, h, fieldH;
    } cases[] = {{1920, 1080, 270}, {1080, 1920, 853}, {4000, 100, 16}, {1, 1, 480}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        PipelineHarness& h = Open(EffectSetup{}, Sized(16, 16, c.w, c.h));
        EXPECT_EQ(h.Fx().FieldWidth(), 0);  // nothing before the first frame
        EXPECT_EQ(h.Fx().MaskFieldTexture(), 0u);
        ASSERT_EQ(h.Frame(0.0), FF_SUCCESS);
        EXPECT_EQ(h.Fx().FieldWidth(), 480);
        EXPECT_EQ(h.Fx().FieldHeight(), c.fieldH);
        for (GLuint texture : {h.Fx().MaskFieldTexture(), h.Fx().MotionFieldTexture()}) {
            ASSERT_NE(texture, 0u);
            GLint format = 0, width = 0, height = 0;
            glBindTexture(GL_TEXTURE_2D, texture);
            glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
            glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
            glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
            glBindTexture(GL_TEXTURE_2D, 0);
            EXPECT_EQ(GLenum(format), GLenum(GL_RGBA16F));
            EXPECT_EQ(width, 480);
            EXPECT_EQ(height, c.fieldH);
        }
        h.Close();
    }
}

TEST_F(FramePipeline, FrameStepAndBarClockReachTheFrame) {
    PipelineHarness& h = Open(EffectSetup{}, Sized(32, 2));
    struct Step {
        double time;
        float phase;
        float dt, beat;
    } steps[] = {
        {1.0, 0.9f, 1.0f / 60.0f, 0.9f},  // first frame: no time yet
        {1.0, 0.1f, 1.0f / 60.0f, 1.1f},  // time stands still; the phase fell: one bar
        {3.0, 0.5f, 1.0f / 15.0f, 1.5f},  // a 2 s pause
        {3.02, 0.2f, 0.02f, 1.2f},        // 0.5 -> 0.2 adds no bar
        {2.0, 0.3f, 1.0f / 60.0f, 1.3f},  // backwards
    };
    for (const Step& s : steps) {
        h.SetBarPhase(s.phase);
        ASSERT_EQ(h.Frame(s.time), FF_SUCCESS);
        EXPECT_NEAR(h.Fx().LastFrame().dt, s.dt, 1e-6) << s.time;
        EXPECT_NEAR(h.Fx().LastFrame().beatClock, s.beat, 1e-6) << s.time;
    }
}

TEST_F(FramePipeline, PreStateAndHistoryTargetSizes) {
    struct Case {
        const char* what;
        EffectSetup setup;
        int vpW, vpH;
        Size pre, state, history;
    };
    EffectSetup fixedPre;
    fixedPre.text = kPassesText;
    fixedPre.pre = true;
    fixedPre.preFixedWidth = 512;
    fixedPre.preFixedHeight = 18;
    EffectSetup all;
    all.text = kPassesText;
    all.pre = true;
    all.state = true;
    all.history = 2;
    const Case cases[] = {
        {"fixed pre", fixedPre, 1920, 1080, {512, 18}, {}, {}},
        {"all at 1280x720", all, 1280, 720, {1280, 720}, {1280, 720}, {640, 360}},
        {"all at 3840x2160", all, 3840, 2160, {1357, 763}, {1920, 1080}, {1920, 1080}},
        {"all at 1x1", all, 1, 1, {16, 16}, {8, 8}, {8, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PipelineHarness& h = Open(c.setup, Sized(16, 16, c.vpW, c.vpH));
        h.Fx().Set("Render_Scale", kFull);
        ASSERT_EQ(h.Frame(0.0), FF_SUCCESS);
        const pipeline::FrameReport& r = h.Fx().LastFrame();
        EXPECT_EQ(r.pre, c.pre);
        EXPECT_EQ(r.state, c.state);
        EXPECT_EQ(r.history, c.history);
        h.Close();
    }
}

TEST_F(FramePipeline, EchoesAreNewestFirstAndTheOldestRepeats) {
    EffectSetup setup;
    setup.history = 2;  // default interval 0.1 s
    setup.text =
        "void main()\n{\n\tvec2 c = vec2( 0.5 );\n"
        "\tfragColor = vec4( texture( echoTex0, c ).r, texture( echoTex1, c ).r, texture( echoTex3, c ).r, 1.0 );\n}\n";
    PipelineHarness& h = Open(setup, Sized(32, 2));
    // Host times k / 64 s: 0.1 s have passed at the 7th frame after a capture.
    int lastCapture = 0, beforeThat = 0;
    for (int k = 0; k < 30; ++k) {
        const auto v = uint8_t(10 + 3 * k);
        h.Upload(Uniform(32, 2, v, v, v, 255));
        ASSERT_EQ(h.Frame(k / 64.0), FF_SUCCESS);
        if (k == 0) {
            lastCapture = beforeThat = 0;  // a reset fills both targets
        } else if (k - lastCapture >= 7) {
            beforeThat = lastCapture;
            lastCapture = k;
        }
        const std::vector<float> out = h.Output().ReadRgbaFloat();
        EXPECT_NEAR(out[0], (10 + 3 * lastCapture) / 255.0, 1e-5) << "frame " << k;
        EXPECT_NEAR(out[1], (10 + 3 * beforeThat) / 255.0, 1e-5) << "frame " << k;
        EXPECT_NEAR(out[2], out[1], 1e-6) << "frame " << k;
        const pipeline::FrameReport& r = h.Fx().LastFrame();
        EXPECT_NEAR(r.echoAge[0], (k - lastCapture) / 64.0, 1e-6) << "frame " << k;
        EXPECT_NEAR(r.echoAge[1], (k - beforeThat) / 64.0, 1e-6) << "frame " << k;
        EXPECT_EQ(r.echoSlots[2], r.echoSlots[1]);
        EXPECT_EQ(r.echoSlots[3], r.echoSlots[1]);
    }
}

namespace {

// Names of live GL objects among the first few thousand, per kind.
struct LiveNames {
    std::vector<GLuint> textures, framebuffers, buffers, programs, vertexArrays, queries;
    static LiveNames Count() {
        LiveNames n;
        for (GLuint id = 1; id < 4096; ++id) {
            if (glIsTexture(id)) n.textures.push_back(id);
            if (glIsFramebuffer(id)) n.framebuffers.push_back(id);
            if (glIsBuffer(id)) n.buffers.push_back(id);
            if (glIsProgram(id)) n.programs.push_back(id);
            if (glIsVertexArray(id)) n.vertexArrays.push_back(id);
            if (glIsQuery(id)) n.queries.push_back(id);
        }
        return n;
    }
    bool operator==(const LiveNames&) const = default;
};

// The next name GL hands out for a texture and a framebuffer (made and deleted again).
std::pair<GLuint, GLuint> NextNames() {
    GLuint texture = 0, framebuffer = 0;
    glGenTextures(1, &texture);
    glGenFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &texture);
    glDeleteFramebuffers(1, &framebuffer);
    return {texture, framebuffer};
}

EffectSetup EveryPass() {
    EffectSetup s;
    s.text = kPassesText;
    s.pre = true;
    s.state = true;
    s.history = 2;
    return s;
}

}  // namespace

TEST_F(FramePipeline, SteadyStateMakesNoGLObjects) {
    PipelineHarness& h = Open(EveryPass(), Sized(96, 8));
    h.Fx().Set("Render_Scale", kHalf);
    h.Fx().Set("Motion_Mode", 1.0f);  // the reveal field runs too
    double t = 0.0;
    auto frame = [&](int k) {
        const auto v = uint8_t(k * 37);
        h.Upload(Uniform(64, 8, v, uint8_t(255 - v), 90, uint8_t(k % 2 ? 255 : 200)));
        ASSERT_EQ(h.Frame(t += 1.0 / 60.0), FF_SUCCESS);
    };
    for (int k = 0; k < 5; ++k) frame(k);
    const LiveNames before = LiveNames::Count();
    const auto next = NextNames();
    for (int k = 0; k < 100; ++k) frame(k);
    EXPECT_TRUE(LiveNames::Count() == before);
    // Names are handed out in increasing order here, so anything made and deleted per frame
    // would have moved them on.
    const auto after = NextNames();
    EXPECT_LE(after.first, next.first + 1);
    EXPECT_LE(after.second, next.second + 1);
    EXPECT_TRUE(h.Fx().LastFrame().stabilised);
    EXPECT_EQ(h.Fx().LastFrame().mainTarget, MainTarget::Scaled);
}

TEST_F(FramePipeline, ReleaseGLThenANewInitialisationRebuildsEverything) {
    PipelineHarness& h = Open(EveryPass(), Sized(64, 36));
    h.Fx().Set("Render_Scale", kHalf);
    h.Fx().Set("Scope", 0.0f);  // full frame: the mask is 1 everywhere
    h.Upload(Uniform(64, 36, 0, 0, 0, 0));
    for (int k = 0; k < 3; ++k) ASSERT_EQ(h.Frame(k / 60.0), FF_SUCCESS);
    const LiveNames running = LiveNames::Count();

    h.ReleaseAndReinitialise();
    EXPECT_EQ(h.Fx().FieldWidth(), 0);
    EXPECT_EQ(h.Fx().MaskFieldFramebuffer(), 0u);
    EXPECT_EQ(h.Fx().Scaled().Entry(), nullptr);
    EXPECT_EQ(PoolEntries(32, 18), 0);

    ASSERT_EQ(h.Frame(1.0), FF_SUCCESS);
    EXPECT_EQ(h.Fx().FieldWidth(), 480);
    EXPECT_EQ(h.Fx().LastFrame().mainTarget, MainTarget::Scaled);
    EXPECT_EQ(h.Fx().LastFrame().dt, 1.0f / 60.0f);  // the step restarts with the fields
    const std::vector<float> mask = ReadFloats(h.Fx().MaskFieldFramebuffer(), 480, h.Fx().FieldHeight());
    EXPECT_NEAR(mask[0], 1.0f, 1e-3f);
    EXPECT_EQ(LiveNames::Count().framebuffers.size(), running.framebuffers.size());
    EXPECT_EQ(LiveNames::Count().textures.size(), running.textures.size());
}

TEST_F(FramePipeline, BadInputFailsOnlyWithoutAnInputTexture) {
    PipelineHarness& h = Open(EveryPass(), Sized(64, 36));
    h.Fx().Set("Motion_Mode", 1.0f);
    h.Fx().Set("Render_Scale", kHalf);
    h.Upload(Uniform(64, 36, 0, 0, 0, 255));
    const FFGLTextureStruct good = h.InputDescription();
    struct Case {
        const char* what;
        uint32_t count;
        bool nullArray, nullEntry;
        FFGLTextureStruct texture;
        FFUInt32 answer;
    } cases[] = {
        {"no input texture", 0, false, false, good, FF_FAIL},
        {"null texture array", 1, true, false, good, FF_FAIL},
        {"null first texture", 1, false, true, good, FF_FAIL},
        {"texture handle 0", 1, false, false, {64, 36, 64, 64, 0}, FF_SUCCESS},
        {"picture size 0", 1, false, false, {0, 0, good.HardwareWidth, good.HardwareHeight, good.Handle}, FF_SUCCESS},
        {"hardware smaller than the picture", 1, false, false, {64, 36, 16, 8, good.Handle}, FF_SUCCESS},
        {"no hardware size", 1, false, false, {64, 36, 0, 0, good.Handle}, FF_SUCCESS},
        {"huge hardware size", 1, false, false, {64, 36, 1u << 30, 1u << 30, good.Handle}, FF_SUCCESS},
        {"good again", 1, false, false, good, FF_SUCCESS},
    };
    double t = 0.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FFGLTextureStruct texture = c.texture;
        FFGLTextureStruct* list[1] = {c.nullEntry ? nullptr : &texture};
        ProcessOpenGLStruct frame{c.count, c.nullArray ? nullptr : list, h.Output().Name()};
        EXPECT_EQ(h.Frame(t += 1.0 / 60.0, &frame), c.answer);
        const std::vector<float> out = h.Output().ReadRgbaFloat();
        // A failed frame draws nothing; a good one covers the output (opaque black input).
        const bool drawn = std::any_of(out.begin(), out.end(), [](float v) { return v != 0.0f; });
        EXPECT_EQ(drawn, c.answer == FF_SUCCESS);
    }
    EXPECT_EQ(h.Frame(t += 1.0 / 60.0, nullptr), FF_FAIL);
}

TEST_F(FramePipeline, ExtremeViewports) {
    GLint dims[2] = {0, 0};
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, dims);
    struct Case {
        const char* what;
        int vpW, vpH;    // GL viewport and instantiation
        int initW, initH;  // 0: as the viewport
        float renderScale;
        FFUInt32 answer;
        MainTarget target;
    } cases[] = {
        {"1 x 1", 1, 1, 0, 0, kAuto, FF_SUCCESS, MainTarget::Host},
        {"1 x 1 at half scale", 1, 1, 0, 0, kHalf, FF_SUCCESS, MainTarget::Scaled},
        {"16384 x 16384 automatic", 16384, 16384, 0, 0, kAuto, FF_SUCCESS, MainTarget::Scaled},
        {"16384 x 16384 full", 16384, 16384, 0, 0, kFull, FF_SUCCESS, MainTarget::Host},
        // Instantiated as a 1 x 16384 strip: fields of 16 x 1920.
        {"strip field", 16, 16, 1, 16384, kAuto, FF_SUCCESS, MainTarget::Host},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.vpW > dims[0] || c.vpH > dims[1]) {
            ADD_FAILURE() << "viewport limit " << dims[0] << "x" << dims[1];
            continue;
        }
        HarnessSize size = Sized(std::min(c.vpW, 64), std::min(c.vpH, 64), c.vpW, c.vpH);
        // Unpadded: a 1 x 1 picture would otherwise blend its padding in at every bilinear tap.
        size.padding = vrk::headless::TexturePadding::None;
        PipelineHarness& h = Open(EveryPass(), size);
        if (c.initW) {
            FFGLViewportStruct init{0, 0, uint32_t(c.initW), uint32_t(c.initH)};
            h.Fx().Resize(&init);
        }
        h.Fx().Set("Render_Scale", c.renderScale);
        h.Upload(Uniform(size.inputWidth, size.inputHeight, 200, 100, 50, 255));
        for (int k = 0; k < 2; ++k) EXPECT_EQ(h.Frame(k / 60.0), c.answer);
        const std::vector<float> out = h.Output().ReadRgbaFloat();
        if (c.answer == FF_SUCCESS) {
            EXPECT_EQ(h.Fx().LastFrame().mainTarget, c.target);
            EXPECT_NEAR(out[0], 200 / 255.0, 2.0 / 255.0);  // the input made it through
        } else {
            EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return v == 0.0f; }));
            EXPECT_EQ(h.Fx().FieldWidth(), 0);
        }
        h.Close();
    }
}

TEST_F(FramePipeline, TallAndNarrowViewportsShowTheirInput) {
    struct Case {
        int w, h;
        Size field;
    } cases[] = {
        {1, 8192, {16, 1920}},  {64, 4096, {30, 1920}},   {8192, 1, {480, 16}},    {2, 61, {63, 1920}},
        {260, 4608, {108, 1920}}, {1920, 1080, {480, 270}}, {1080, 1920, {480, 853}}, {480, 1920, {480, 1920}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        const HarnessSize size = Sized(c.w, c.h);
        PipelineHarness& h = Open(EveryPass(), size);
        // Two halves along the long side: red first, blue second.
        const bool tall = c.h >= c.w;
        std::vector<uint8_t> picture(size_t(size.inputWidth) * size.inputHeight * 4);
        for (int y = 0; y < size.inputHeight; ++y)
            for (int x = 0; x < size.inputWidth; ++x) {
                const bool second = tall ? 2 * y >= size.inputHeight : 2 * x >= size.inputWidth;
                uint8_t* p = &picture[(size_t(y) * size.inputWidth + x) * 4];
                p[0] = second ? 0 : 220;
                p[2] = second ? 220 : 0;
                p[3] = 255;
            }
        h.Upload(picture);
        for (int k = 0; k < 2; ++k) ASSERT_EQ(h.Frame(k / 60.0), FF_SUCCESS);
        EXPECT_EQ((Size{h.Fx().FieldWidth(), h.Fx().FieldHeight()}), c.field);
        const std::vector<float> out = h.Output().ReadRgbaFloat();
        EXPECT_EQ(vrk::headless::AuditPremultiplied(out, uint32_t(c.w), uint32_t(c.h)), "");
        // A pixel a quarter and three quarters along the long side, in the middle across.
        for (const int quarter : {1, 3}) {
            const int x = tall ? c.w / 2 : c.w * quarter / 4, y = tall ? c.h * quarter / 4 : c.h / 2;
            const float* p = &out[(size_t(y) * c.w + x) * 4];
            EXPECT_NEAR(p[0], quarter == 1 ? 220 / 255.0f : 0.0f, 2 / 255.0f) << "at " << x << "," << y;
            EXPECT_NEAR(p[2], quarter == 1 ? 0.0f : 220 / 255.0f, 2 / 255.0f) << "at " << x << "," << y;
            EXPECT_NEAR(p[3], 1.0f, 2 / 255.0f);
        }
        h.Close();
    }
}

TEST_F(FramePipeline, TheStabilisedInputKeepsThePicturesStructure) {
    struct Case {
        const char* what;
        vrk::headless::TexturePadding padding;
        bool hardwareSize;  // false: the host describes the texture with hardware size 0 x 0
        float renderScale;
        Size stabilised;
    } cases[] = {
        {"no hardware size", vrk::headless::TexturePadding::None, false, kFull, {480, 270}},
        {"no hardware size at half scale", vrk::headless::TexturePadding::None, false, kHalf, {240, 135}},
        {"padded at half scale", vrk::headless::TexturePadding::PowerOfTwoAbove, true, kHalf, {256, 256}},
        {"padded at full scale", vrk::headless::TexturePadding::PowerOfTwoAbove, true, kFull, {512, 512}},
        {"unpadded at half scale", vrk::headless::TexturePadding::None, true, kHalf, {240, 135}},
    };
    // A gradient across and bands of four rows up: structure on both axes at the picture's
    // resolution.
    std::vector<uint8_t> picture(480 * 270 * 4);
    for (int y = 0; y < 270; ++y)
        for (int x = 0; x < 480; ++x) {
            uint8_t* p = &picture[(size_t(y) * 480 + x) * 4];
            p[0] = uint8_t(x * 255 / 479);
            p[1] = (y / 4) % 2 ? 230 : 20;
            p[2] = 90;
            p[3] = 255;
        }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HarnessSize size;
        size.padding = c.padding;
        PipelineHarness& h = Open(EffectSetup{}, size);
        h.Upload(picture);
        h.Fx().Set("Render_Scale", c.renderScale);
        FFGLTextureStruct texture = h.InputDescription();
        if (!c.hardwareSize) texture.HardwareWidth = texture.HardwareHeight = 0;
        FFGLTextureStruct* list[1] = {&texture};
        ProcessOpenGLStruct frame{1, list, h.Output().Name()};
        // The same frame straight from the host's texture (nothing to smooth), then stabilised.
        h.Fx().Set("Edge_Smooth", 0.0f);
        ASSERT_EQ(h.Frame(0.0, &frame), FF_SUCCESS);
        ASSERT_FALSE(h.Fx().LastFrame().stabilised);
        const std::vector<float> direct = h.Output().ReadRgbaFloat();
        h.Fx().Set("Edge_Smooth", 0.8f);
        ASSERT_EQ(h.Frame(1.0 / 60.0, &frame), FF_SUCCESS);
        ASSERT_TRUE(h.Fx().LastFrame().stabilised);
        EXPECT_EQ(h.Fx().LastFrame().stabilisedSize, c.stabilised);
        const std::vector<float> stabilised = h.Output().ReadRgbaFloat();
        float worst = 0.0f;
        for (size_t i = 0; i < direct.size(); ++i) worst = std::max(worst, std::abs(direct[i] - stabilised[i]));
        // The stabilised copy is 8-bit: an average of two texels may round by one step.
        EXPECT_LE(worst, 1.5f / 255.0f);
        h.Close();
    }
}

// The main program's variants are extras: when the frame's variant (or the relief program a
// variant with the relief needs) does not build, the instance still runs and the general
// program draws, to the same picture.
TEST_F(FramePipeline, TheGeneralMainDrawsWhenTheFramesVariantDoesNotBuild) {
    const std::string passThrough = kPassThroughText;
    const std::string withoutReliefFails = "#if !FX_MAKE_3D\nnot glsl\n#endif\n" + passThrough;
    // Only the program that adds the relief to a variant's colour.
    const std::string reliefProgramFails = "#if FX_RELIEF_PASS == 2\nnot glsl\n#endif\n" + passThrough;
    struct Case {
        const char* what;
        std::string text;
        float studio3D;
        bool variant;
    } cases[] = {
        {"variants build", passThrough, 0.0f, true},
        {"the relief-free variants fail", withoutReliefFails, 0.0f, false},
        {"the relief-free variants fail, the relief is on", withoutReliefFails, 1.0f, true},
        {"the relief program fails, the relief is off", reliefProgramFails, 0.0f, true},
        {"the relief program fails, the relief is on", reliefProgramFails, 1.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EffectSetup setup;
        setup.text = c.text;
        setup.make3D = true;
        PipelineHarness& h = Open(setup, Sized(32, 18));
        ASSERT_TRUE(h.Fx().Set("Studio_3D", c.studio3D));
        h.Upload(Uniform(32, 18, 200, 100, 50, 255));
        // The first frame with the relief on asks for the relief program; one that failed sends
        // the frame to the general program, which is built from then on.
        ASSERT_EQ(h.Frame(0.0), FF_SUCCESS);
        SettleProgramBuilds();
        ASSERT_EQ(h.Frame(1.0 / 60.0), FF_SUCCESS);
        EXPECT_FALSE(h.Fx().LastFrame().inputUnchanged);
        EXPECT_EQ(h.Fx().LastFrame().mainVariant >= 0, c.variant);
        if (c.studio3D == 0.0f) {
            EXPECT_NEAR(h.Output().ReadRgbaFloat()[0], 200 / 255.0, 1e-5);
        }
        h.Close();
    }
}

// An opaque disc on a transparent ground: a figure whose relief shows.
static std::vector<uint8_t> Disc(int w, int h) {
    std::vector<uint8_t> picture(size_t(w) * h * 4, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float dx = (x + 0.5f) / h - 0.5f * w / h, dy = (y + 0.5f) / h - 0.5f;
            if (dx * dx + dy * dy > 0.09f) continue;
            uint8_t* p = &picture[(size_t(y) * w + x) * 4];
            p[0] = 200, p[1] = 120, p[2] = 60, p[3] = 255;
        }
    return picture;
}

// A GL without room for the relief program's colour target: the frame that finds out shows its
// input, the general program then draws the relief in one pass to the same picture, and the
// frames at that size do not ask for the target again.
TEST_F(FramePipeline, WithoutRoomForTheEffectsColourTheGeneralProgramDrawsTheSamePicture) {
    EffectSetup setup;
    setup.make3D = true;
    const std::vector<uint8_t> disc = Disc(32, 18);
    PipelineHarness& split = Open(setup, Sized(32, 18));
    PipelineHarness& refused = Open(setup, Sized(32, 18));
    refused.Fx().refuseEffectColour = true;
    for (PipelineHarness* h : {&split, &refused}) {
        // The relief's rim moves with the wall-clock `time`: both instances see it stopped.
        h->Fx().ReplaceFrameClock(FrameClock([]() -> int64_t { return 0; }));
        ASSERT_TRUE(h->Fx().Set("Studio_3D", 1.0f));
        h->Upload(disc);
    }
    SettleProgramBuilds();
    ASSERT_EQ(split.Frame(0.0), FF_SUCCESS);
    ASSERT_EQ(refused.Frame(0.0), FF_SUCCESS);
    ASSERT_GE(split.Fx().LastFrame().mainVariant, 0);
    const std::vector<float> shown = refused.Output().ReadRgbaFloat();
    for (size_t i = 0; i < disc.size(); ++i) ASSERT_NEAR(shown[i], disc[i] / 255.0, 1e-5) << "value " << i;

    SettleProgramBuilds();  // the general program, which the refusal asked for
    ASSERT_EQ(split.Frame(1.0 / 60.0), FF_SUCCESS);
    ASSERT_EQ(refused.Frame(1.0 / 60.0), FF_SUCCESS);
    EXPECT_EQ(refused.Fx().LastFrame().mainVariant, -1);
    EXPECT_FALSE(refused.Fx().LastFrame().inputUnchanged);
    const std::vector<float> relief = split.Output().ReadRgbaFloat();
    EXPECT_FALSE(relief == shown) << "no relief to compare";
    EXPECT_TRUE(refused.Output().ReadRgbaFloat() == relief) << "the general program draws another picture";

    EXPECT_EQ(refused.Fx().effectColourAttempts, 1);
    for (int frame = 2; frame < 10; ++frame) ASSERT_EQ(refused.Frame(frame / 60.0), FF_SUCCESS);
    EXPECT_EQ(refused.Fx().effectColourAttempts, 1) << "asked for the target again at the same size";
    EXPECT_EQ(refused.Fx().LastFrame().mainVariant, -1);
}

// The relief's colour target is a full-float copy of the picture: it goes back two seconds (at
// 60 fps) after the relief was last drawn, and comes again with the relief.
TEST_F(FramePipeline, TheEffectsColourIsGivenBackTwoSecondsAfterTheReliefWasLastDrawn) {
    EffectSetup setup;
    setup.make3D = true;
    PipelineHarness& h = Open(setup, Sized(32, 18));
    h.Upload(Disc(32, 18));
    double t = 0.0;
    const auto frames = [&](int count) {
        for (int k = 0; k < count; ++k) ASSERT_EQ(h.Frame(t += 1.0 / 60.0), FF_SUCCESS);
    };
    ASSERT_TRUE(h.Fx().Set("Studio_3D", 0.0f));
    frames(1);
    SettleProgramBuilds();  // every variant and the relief program
    frames(1);
    const LiveNames without = LiveNames::Count();
    ASSERT_TRUE(h.Fx().Set("Studio_3D", 1.0f));
    frames(1);
    ASSERT_GE(h.Fx().LastFrame().mainVariant, 0);
    const LiveNames with = LiveNames::Count();
    EXPECT_EQ(with.textures.size(), without.textures.size() + 1);
    EXPECT_EQ(with.framebuffers.size(), without.framebuffers.size() + 1);
    ASSERT_TRUE(h.Fx().Set("Studio_3D", 0.0f));
    frames(119);
    EXPECT_TRUE(LiveNames::Count() == with) << "given back before two seconds";
    frames(1);
    EXPECT_TRUE(LiveNames::Count() == without) << "kept after two seconds";
    ASSERT_TRUE(h.Fx().Set("Studio_3D", 1.0f));
    frames(1);
    EXPECT_FALSE(h.Fx().LastFrame().inputUnchanged);
    EXPECT_GE(h.Fx().LastFrame().mainVariant, 0);
    EXPECT_EQ(LiveNames::Count().textures.size(), with.textures.size());
}

// A main program that compiles but does not link is found only once the frames build it: the
// host's calls still succeed, the output is the input, the error is reported once (on standard
// output and in the host's log, from the frame that found it) and the program is not built
// again until a new GL initialisation.
TEST_F(FramePipeline, AMainProgramThatFailsLateShowsTheInputAndIsReportedOnce) {
    EffectSetup setup;
    setup.text = "vec4 tintDefinedNowhere();\nvoid main()\n{\n\tfragColor = texture( inputTexture, i_uv ) * tintDefinedNowhere();\n}\n";
    const auto reports = [](const std::string& printed) {
        size_t n = 0;
        for (size_t at = printed.find("Fragment Shader error: "); at != std::string::npos;
             at = printed.find("Fragment Shader error: ", at + 1))
            ++n;
        return n;
    };
    // The frame's variant fails, then the general program the frame falls back to.
    const auto frames = [](PipelineHarness& h, int count) {
        for (int frame = 0; frame < count; ++frame) {
            ASSERT_EQ(h.Frame(frame / 30.0), FF_SUCCESS);
            EXPECT_TRUE(h.Fx().LastFrame().inputUnchanged);
            const std::vector<float> out = h.Output().ReadRgbaFloat();
            EXPECT_NEAR(out[0], 200 / 255.0, 1e-5);
            EXPECT_NEAR(out[3], 1.0, 1e-5);
        }
    };
    HostLogCapture hostLog;
    testing::internal::CaptureStdout();
    PipelineHarness& h = Open(setup, Sized(32, 18));  // its queued builds run here, and fail
    h.Upload(Uniform(32, 18, 200, 100, 50, 255));
    frames(h, 4);
    const size_t first = reports(testing::internal::GetCapturedStdout());
    EXPECT_GE(first, 1u);
    EXPECT_EQ(hostLog.CountStartingWith("Fragment Shader error: "), first);
    EXPECT_EQ(hostLog.Texts().size(), first);
    testing::internal::CaptureStdout();
    hostLog.Clear();
    frames(h, 4);
    EXPECT_EQ(reports(testing::internal::GetCapturedStdout()), 0u) << "built and reported again";
    EXPECT_EQ(hostLog.Texts().size(), 0u) << "sent to the host's log again";
    testing::internal::CaptureStdout();
    h.ReleaseAndReinitialise();
    frames(h, 4);
    EXPECT_EQ(reports(testing::internal::GetCapturedStdout()), first) << "a new GL initialisation tries again";
    EXPECT_EQ(hostLog.CountStartingWith("Fragment Shader error: "), first);
}

// A fixed pre size one texel past the GL limit: the pre target is refused every frame.
static void AskForAPreTargetThatCannotBeMade(EffectSetup& setup) {
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    setup.preFixedWidth = maxSize + 1;
    setup.preFixedHeight = 18;
}

TEST_F(FramePipeline, APreTargetThatCannotBeMadeSwitchesOnlyThePreOff) {
    EffectSetup setup;
    setup.text = kPassesText;
    setup.pre = true;
    AskForAPreTargetThatCannotBeMade(setup);
    PipelineHarness& h = Open(setup, Sized(32, 18));
    h.Upload(Uniform(32, 18, 200, 100, 50, 255));
    ASSERT_EQ(h.Frame(0.0), FF_SUCCESS);
    EXPECT_EQ(h.Fx().LastFrame().pre, Size{});
    EXPECT_NEAR(h.Output().ReadRgbaFloat()[0], 200 / 255.0, 1e-5);
}

// A pre row reaches the main program as its FxPreRow block, exactly; where the table cannot be
// made, the block reads zeros.
TEST_F(FramePipeline, APreRowReachesTheMainProgramAsAUniformBlock) {
    EffectSetup setup;
    // Row 2 of a 16 x 4 table holds ( texel + 1, 2, texel / 8, 1 ); the main program writes
    // texel x % 4 of the block, pixel by pixel. The pre program has no block to back.
    setup.text =
        "#ifdef FX_PRE\nvec4 fxPreRow[ 4 ];\n#else\nlayout( std140 ) uniform FxPreRow { vec4 fxPreRow[ 4 ]; };\n#endif\n"
        "vec4 fxPre( vec2 uv )\n{\n\tivec2 t = ivec2( gl_FragCoord.xy );\n"
        "\treturn vec4( float( t.x + 1 ), float( t.y ), float( t.x ) / 8.0, 1.0 );\n}\n"
        "void main()\n{\n\tfragColor = fxPreRow[ int( gl_FragCoord.x ) % 4 ];\n}\n";
    setup.pre = true;
    setup.preFixedWidth = 16;
    setup.preFixedHeight = 4;
    setup.preRow = 2;
    setup.preRowTexels = 4;
    PipelineHarness& h = Open(setup, Sized(8, 2));
    h.Upload(Uniform(8, 2, 200, 100, 50, 255));
    ASSERT_EQ(h.Frame(0.0), FF_SUCCESS);
    ASSERT_EQ(h.Fx().LastFrame().pre, (Size{16, 4}));
    std::vector<float> out = h.Output().ReadRgbaFloat();
    for (int x = 0; x < 8; ++x) {
        const int texel = x % 4;
        EXPECT_EQ(out[size_t(x) * 4 + 0], float(texel + 1)) << x;
        EXPECT_EQ(out[size_t(x) * 4 + 1], 2.0f) << x;
        EXPECT_EQ(out[size_t(x) * 4 + 2], float(texel) / 8.0f) << x;
        EXPECT_EQ(out[size_t(x) * 4 + 3], 1.0f) << x;
    }
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    EffectSetup missing = setup;
    missing.preFixedWidth = maxSize + 1;
    h.Close();
    PipelineHarness& without = Open(missing, Sized(8, 2));
    without.Upload(Uniform(8, 2, 200, 100, 50, 255));
    ASSERT_EQ(without.Frame(0.0), FF_SUCCESS);
    ASSERT_EQ(without.Fx().LastFrame().pre, Size{});
    out = without.Output().ReadRgbaFloat();
    for (float v : out) EXPECT_EQ(v, 0.0f);
}

TEST_F(FramePipeline, ProgramsReadAMissingTableAsZerosNotAsTheInput) {
    // The main and state programs read the pre table; the pre target cannot be made.
    EffectSetup setup;
    setup.text =
        "vec4 fxPre( vec2 uv ) { return vec4( uv, 0.0, 1.0 ); }\n"
        "vec4 fxState( vec2 uv ) { return texture( preTex, uv ); }\n"
        "void main()\n{\n\tfragColor = vec4( texture( preTex, i_uv ).rgb + texture( stateTex, i_uv ).rgb, 1.0 );\n}\n";
    setup.pre = true;
    setup.state = true;
    AskForAPreTargetThatCannotBeMade(setup);
    PipelineHarness& h = Open(setup, Sized(32, 18));
    h.Upload(Uniform(32, 18, 200, 100, 50, 255));
    for (int k = 0; k < 2; ++k) ASSERT_EQ(h.Frame(k / 60.0), FF_SUCCESS);
    ASSERT_EQ(h.Fx().LastFrame().pre, Size{});
    const std::vector<float> out = h.Output().ReadRgbaFloat();
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], 0.0f);
    EXPECT_EQ(out[2], 0.0f);
}
