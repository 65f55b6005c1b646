// The GL utilities on a real context: the program cache, build-error messages, render
// targets, the screen quad with the effect vertex shader, and the binding scopes.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <algorithm>
#include <vector>

#include "ffgl/ffglex/FFGLFBO.h"
#include "ffgl/ffglex/FFGLProgramCache.h"
#include "ffgl/ffglex/FFGLScopedBindings.h"
#include "ffgl/ffglex/FFGLScreenQuad.h"
#include "ffgl/ffglex/FFGLShader.h"
#include "glsl/effect_vertex.h"
#include "ffgl/ffglex/FFGLContextRegistry.h"
#include "headless/GLContext.h"
#include "headless/GLObjectCensus.h"
#include "pipeline/TargetPool.h"
#include "tests/HostLogCapture.h"
#include "tests/gl/GLTestSupport.h"

using namespace vrk::test;

namespace {

const char* kVertex = "#version 410 core\nlayout(location = 0) in vec4 vPosition;\nvoid main() { gl_Position = vPosition; }\n";
const char* kFragment = "#version 410 core\nout vec4 fragColor;\nvoid main() { fragColor = vec4(1.0); }\n";

GLint Get(GLenum what) {
    GLint v = 0;
    glGetIntegerv(what, &v);
    return v;
}

}  // namespace

TEST(ProgramCache, SharesProgramsWithEqualSourcesAndKeepsThemUntilTheHostIsDone) {
    VRK_REQUIRE_GL();
    ffglex::ReleaseIdlePrograms();
    const size_t before = ffglex::CachedProgramCount();
    ffglex::FFGLShader a, b, c;
    ASSERT_TRUE(a.Compile(kVertex, kFragment));
    ASSERT_TRUE(b.Compile(kVertex, kFragment));
    ASSERT_TRUE(c.Compile(kVertex, std::string(kFragment) + "// another source\n"));
    EXPECT_EQ(a.GetGLID(), b.GetGLID());
    EXPECT_NE(a.GetGLID(), c.GetGLID());
    EXPECT_EQ(ffglex::CachedProgramCount(), before + 2);
    const GLuint shared = a.GetGLID();
    a.FreeGLResources();
    b.FreeGLResources();
    c.FreeGLResources();
    // Nobody uses them, but the next instance will: they stay built.
    EXPECT_EQ(ffglex::CachedProgramCount(), before + 2);
    EXPECT_TRUE(glIsProgram(shared));
    ASSERT_TRUE(a.Request(kVertex, kFragment));
    EXPECT_TRUE(a.IsReady()) << "handed the kept program, not queued again";
    EXPECT_EQ(a.GetGLID(), shared);
    a.FreeGLResources();
    ffglex::ReleaseIdlePrograms();
    EXPECT_EQ(ffglex::CachedProgramCount(), before);
    EXPECT_FALSE(glIsProgram(shared));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Requests build nothing; each step links at most one program and compiles the next in line,
// needed programs first, so no host call pays for more than one link.
TEST(ProgramCache, QueuedProgramsAreBuiltOneLinkPerStepNeededFirst) {
    VRK_REQUIRE_GL();
    ffglex::ReleaseIdlePrograms();
    while (ffglex::StepProgramBuilds()) {
    }
    ffglex::FFGLShader a, b, c;
    auto source = [](const char* tag) { return std::string(kFragment) + "// " + tag + "\n"; };
    ASSERT_TRUE(a.Request(kVertex, source("a")));
    ASSERT_TRUE(b.Request(kVertex, source("b")));
    ASSERT_TRUE(c.Request(kVertex, source("c")));
    c.Need();
    EXPECT_EQ(ffglex::PendingProgramCount(), 3u);
    const auto ready = [&] { return std::string(a.IsReady() ? "a" : "") + (b.IsReady() ? "b" : "") + (c.IsReady() ? "c" : ""); };
    const char* expected[] = {"", "c", "ac", "abc"};  // compile c; link c; link a; link b
    for (const char* after : expected) {
        EXPECT_TRUE(ffglex::StepProgramBuilds());
        EXPECT_EQ(ready(), after);
    }
    EXPECT_FALSE(ffglex::StepProgramBuilds()) << "nothing left to do";
    EXPECT_EQ(ffglex::PendingProgramCount(), 0u);
    EXPECT_EQ(Get(GL_COPY_READ_BUFFER_BINDING), 0);
    EXPECT_EQ(Get(GL_COPY_WRITE_BUFFER_BINDING), 0);
    for (ffglex::FFGLShader* s : {&a, &b, &c}) s->FreeGLResources();
    ffglex::ReleaseIdlePrograms();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A program whose build fails is reported once, to standard output and the host's log, and stays
// failed for every instance that holds it; once nobody holds it, a new GL initialisation tries
// again. The host's log function runs with the cache unlocked: here it asks the cache, as a
// host calling back into the plugin would, which would hang under the cache's own lock.
TEST(ProgramCache, AFailedBuildIsReportedOnceAndNotRetriedWhileHeld) {
    VRK_REQUIRE_GL();
    const std::string broken = "#version 410 core\nout vec4 fragColor;\nvoid main() { fragColor = missingValue; }\n";
    HostLogCapture hostLog;
    int cacheCallsFromTheLog = 0;
    hostLog.duringLog = [&] {
        ffglex::PendingProgramCount();
        ++cacheCallsFromTheLog;
    };
    ffglex::FFGLShader first, second;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(first.Request(kVertex, broken));
    ASSERT_TRUE(second.Request(kVertex, broken));
    while (ffglex::StepProgramBuilds()) {
    }
    ffglex::FFGLShader third;
    ASSERT_TRUE(third.Request(kVertex, broken));
    while (ffglex::StepProgramBuilds()) {
    }
    std::string printed = testing::internal::GetCapturedStdout();
    for (ffglex::FFGLShader* s : {&first, &second, &third}) {
        EXPECT_TRUE(s->Failed());
        EXPECT_FALSE(s->IsReady());
        EXPECT_FALSE(s->Pending());
    }
    size_t reports = 0;
    for (size_t at = printed.find("Fragment Shader error: "); at != std::string::npos;
         at = printed.find("Fragment Shader error: ", at + 1))
        ++reports;
    EXPECT_EQ(reports, 1u) << printed;
    ASSERT_EQ(hostLog.Texts().size(), 1u);
    EXPECT_EQ(hostLog.CountStartingWith("Fragment Shader error: "), 1u);
    EXPECT_NE(hostLog.Texts()[0].find("missingValue"), std::string::npos) << hostLog.Texts()[0];
    EXPECT_EQ(cacheCallsFromTheLog, 1);
    hostLog.Clear();
    for (ffglex::FFGLShader* s : {&first, &second, &third}) s->FreeGLResources();
    testing::internal::CaptureStdout();
    ASSERT_TRUE(first.Request(kVertex, broken));
    EXPECT_TRUE(first.Pending()) << "queued again once nobody held the failure";
    while (ffglex::StepProgramBuilds()) {
    }
    printed = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(first.Failed());
    EXPECT_NE(printed.find("Fragment Shader error: "), std::string::npos);
    EXPECT_EQ(hostLog.CountStartingWith("Fragment Shader error: "), 1u);
    first.FreeGLResources();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A host may destroy a context while programs and pooled targets are kept for it, and a new
// context may get the same address. The new context holds other objects under the same names:
// the cache must queue a new build and the pool make a new target, never hand back an old name.
TEST(ContextRegistry, ANewContextAtADestroyedContextsAddressGetsNewProgramsAndTargets) {
    VRK_REQUIRE_GL();
    const std::string fragment = std::string(kFragment) + "// kept past its context\n";
    std::string error;
    auto old = vrk::headless::GLContext::Create(&error);
    ASSERT_TRUE(old) << error;
    ffglex::FFGLShader kept;
    ASSERT_TRUE(kept.Compile(kVertex, fragment));
    const GLuint oldName = kept.GetGLID();
    kept.FreeGLResources();
    // An instance the host never deinstantiated still holds its pooled target (left to leak:
    // releasing it would delete a name that belongs to the new context). Its GL objects go
    // with the context; deleting them first lets the driver give the address out again sooner.
    pipeline::PooledTarget* zombie = nullptr;
    ASSERT_TRUE(pipeline::AcquirePooled(zombie, 32, 16));
    const GLuint oldTarget = zombie->target.GetGLID(), oldTexture = zombie->target.GetTextureID();
    glDeleteFramebuffers(1, &oldTarget);
    glDeleteTextures(1, &oldTexture);
    auto reused = ContextAtDestroyedAddress(std::move(old));
    if (!reused) GTEST_SKIP() << "the driver gave no new context the destroyed one's address";
    // The new context's own objects, so the old names are live objects here too.
    std::vector<GLuint> hostPrograms, hostFramebuffers;
    while (hostPrograms.empty() || hostPrograms.back() < oldName) hostPrograms.push_back(glCreateProgram());
    while (hostFramebuffers.empty() || hostFramebuffers.back() < oldTarget) {
        hostFramebuffers.emplace_back();
        glGenFramebuffers(1, &hostFramebuffers.back());
        glBindFramebuffer(GL_FRAMEBUFFER, hostFramebuffers.back());  // a name is an object once bound
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    ASSERT_TRUE(glIsProgram(oldName));
    // The pool is asked first: it checks the context itself.
    pipeline::PooledTarget* fresh = nullptr;
    ASSERT_TRUE(pipeline::AcquirePooled(fresh, 32, 16));
    EXPECT_NE(fresh, zombie) << "the old context's target was shared";
    EXPECT_EQ(std::count(hostFramebuffers.begin(), hostFramebuffers.end(), fresh->target.GetGLID()), 0);
    pipeline::ReleasePooled(fresh);
    ffglex::FFGLShader again;
    ASSERT_TRUE(again.Request(kVertex, fragment));
    EXPECT_TRUE(again.Pending()) << "the old context's program was handed out";
    while (ffglex::StepProgramBuilds()) {
    }
    ASSERT_TRUE(again.IsReady());
    EXPECT_EQ(std::count(hostPrograms.begin(), hostPrograms.end(), again.GetGLID()), 0);
    again.FreeGLResources();
    ffglex::ReleaseIdlePrograms();
    for (GLuint p : hostPrograms) {
        EXPECT_TRUE(glIsProgram(p)) << "the cache deleted a program of the new context's own";
        glDeleteProgram(p);
    }
    for (GLuint f : hostFramebuffers) {
        EXPECT_TRUE(glIsFramebuffer(f)) << "the pool deleted a framebuffer of the new context's own";
        glDeleteFramebuffers(1, &f);
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    reused.reset();
    TestContext();
}

// The host's deinitialise in a context where nothing was ever built (a host that only read the
// parameter table) must not leave the context anything of the cache's own.
TEST(ProgramCache, ReleasingWhereNothingWasBuiltLeavesNoObject) {
    VRK_REQUIRE_GL();
    std::string error;
    auto fresh = vrk::headless::GLContext::Create(&error);
    ASSERT_TRUE(fresh) << error;
    const vrk::headless::GLObjectCensus before = vrk::headless::GLObjectCensus::Take();
    ffglex::ReleaseIdlePrograms();
    EXPECT_EQ(vrk::headless::GLObjectCensus::Take().Total(), before.Total());
    fresh.reset();
    TestContext();
}

TEST(ProgramCache, BuildErrorsNameTheirStage) {
    VRK_REQUIRE_GL();
    const std::string geometry =
        "#version 410 core\nlayout(triangles) in;\nlayout(triangle_strip, max_vertices = 3) out;\nvoid main() { %s }\n";
    struct Case {
        const char* what;
        std::string vertex, geometry, fragment;
        const char* prefix;
    } cases[] = {
        {"vertex", "#version 410 core\nvoid main() { gl_Position = undefinedV; }\n", "", kFragment, "Vertex Shader error: "},
        {"geometry", kVertex, "#version 410 core\nlayout(triangles) in;\nlayout(triangle_strip, max_vertices = 3) out;\nvoid main() { undefinedG(); }\n",
         kFragment, "Geometry Shader error: "},
        {"fragment", kVertex, "", "#version 410 core\nout vec4 fragColor;\nvoid main() { fragColor = undefinedF; }\n",
         "Fragment Shader error: "},
        {"link", kVertex, "", "#version 410 core\nout vec4 fragColor;\nvec4 declaredOnly();\nvoid main() { fragColor = declaredOnly(); }\n",
         "Fragment Shader error: "},
    };
    for (const Case& c : cases) {
        ffglex::FFGLShader shader;
        HostLogCapture hostLog;
        testing::internal::CaptureStdout();
        const bool built = shader.Compile(c.vertex, c.geometry, c.fragment);
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(built) << c.what;
        EXPECT_FALSE(shader.IsReady()) << c.what;
        EXPECT_EQ(printed.rfind(c.prefix, 0), 0u) << c.what << ": " << printed;
        // The same report, without the line end standard output gets.
        ASSERT_EQ(hostLog.Texts().size(), 1u) << c.what;
        EXPECT_EQ(hostLog.Texts()[0] + "\n", printed) << c.what;
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(RenderTarget, MakesCompleteTargetsInEachFormatAndLeavesBindingsAlone) {
    VRK_REQUIRE_GL();
    ffglex::FFGLFBO host;
    ASSERT_TRUE(host.Initialise(8, 8, GL_RGBA8));
    glBindFramebuffer(GL_FRAMEBUFFER, host.GetGLID());
    for (GLenum format : {GLenum(GL_RGBA8), GLenum(GL_RGBA16F), GLenum(GL_RGBA32F), GLenum(GL_RGBA32UI)}) {
        ffglex::FFGLFBO target;
        ASSERT_TRUE(target.Initialise(33, 17, format)) << format;
        EXPECT_EQ(target.GetWidth(), 33);
        EXPECT_EQ(target.GetHeight(), 17);
        EXPECT_EQ(Get(GL_DRAW_FRAMEBUFFER_BINDING), GLint(host.GetGLID()));
        EXPECT_EQ(Get(GL_READ_FRAMEBUFFER_BINDING), GLint(host.GetGLID()));
        EXPECT_EQ(Get(GL_TEXTURE_BINDING_2D), 0);
        GLint internal = 0;
        glBindTexture(GL_TEXTURE_2D, target.GetTextureID());
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internal);
        glBindTexture(GL_TEXTURE_2D, 0);
        EXPECT_EQ(GLenum(internal), format);
        target.Release();
        EXPECT_FALSE(target.IsReady());
    }
    ffglex::FFGLFBO empty;
    EXPECT_FALSE(empty.Initialise(0, 10, GL_RGBA8));
    EXPECT_FALSE(empty.IsReady());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    host.Release();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(ScreenQuad, CoversTheTargetWithUvScaledByMaxUV) {
    VRK_REQUIRE_GL();
    const int w = 4, h = 2;
    ffglex::FFGLFBO target;
    ASSERT_TRUE(target.Initialise(w, h, GL_RGBA32F));
    ffglex::FFGLScreenQuad quad;
    ASSERT_TRUE(quad.Initialise());
    ffglex::FFGLShader shader;
    ASSERT_TRUE(shader.Compile(vrk::glsl::effect_vertex,
                               "#version 410 core\nin vec2 i_uv;\nout vec4 fragColor;\nvoid main() { fragColor = vec4(i_uv, 0.0, 1.0); }\n"));
    {
        ffglex::ScopedFBOBinding bind(target.GetGLID());
        ffglex::ScopedViewport viewport(0, 0, w, h);
        ffglex::ScopedShaderBinding program(shader.GetGLID());
        shader.Set("maxUV", 0.5f, 0.25f);
        quad.Draw();
    }
    std::vector<float> pixels(w * h * 4);
    {
        ffglex::ScopedFBOBinding bind(target.GetGLID());
        glReadPixels(0, 0, w, h, GL_RGBA, GL_FLOAT, pixels.data());
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float* p = &pixels[(y * w + x) * 4];
            EXPECT_FLOAT_EQ(p[0], (x + 0.5f) / w * 0.5f) << x << "," << y;
            EXPECT_FLOAT_EQ(p[1], (y + 0.5f) / h * 0.25f) << x << "," << y;
        }
    EXPECT_EQ(Get(GL_CURRENT_PROGRAM), 0);
    EXPECT_EQ(Get(GL_VERTEX_ARRAY_BINDING), 0);
    EXPECT_EQ(Get(GL_ARRAY_BUFFER_BINDING), 0);
    shader.FreeGLResources();
    quad.Release();
    target.Release();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(ScopedBindings, PutTheContractStateBack) {
    VRK_REQUIRE_GL();
    ffglex::FFGLFBO draw, read;
    ASSERT_TRUE(draw.Initialise(4, 4, GL_RGBA8));
    ASSERT_TRUE(read.Initialise(4, 4, GL_RGBA8));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, draw.GetGLID());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, read.GetGLID());
    glViewport(1, 2, 3, 4);
    {
        ffglex::ScopedFBOBinding fbo(0);
        ffglex::ScopedViewport viewport(0, 0, 9, 9);
        ffglex::ScopedSamplerActivation unit(5);
        ffglex::Scoped2DTextureBinding texture(draw.GetTextureID());
        EXPECT_EQ(Get(GL_ACTIVE_TEXTURE), GL_TEXTURE5);
        EXPECT_EQ(Get(GL_DRAW_FRAMEBUFFER_BINDING), 0);
    }
    EXPECT_EQ(Get(GL_DRAW_FRAMEBUFFER_BINDING), GLint(draw.GetGLID()));
    EXPECT_EQ(Get(GL_READ_FRAMEBUFFER_BINDING), GLint(read.GetGLID()));
    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[0], 1);
    EXPECT_EQ(vp[3], 4);
    EXPECT_EQ(Get(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
    glActiveTexture(GL_TEXTURE5);
    EXPECT_EQ(Get(GL_TEXTURE_BINDING_2D), 0);
    glActiveTexture(GL_TEXTURE0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    draw.Release();
    read.Release();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
