// The GL utilities on a real context: the program cache, build-error messages, render
// targets, the screen quad with the effect vertex shader, and the binding scopes.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <vector>

#include "ffgl/ffglex/FFGLFBO.h"
#include "ffgl/ffglex/FFGLProgramCache.h"
#include "ffgl/ffglex/FFGLScopedBindings.h"
#include "ffgl/ffglex/FFGLScreenQuad.h"
#include "ffgl/ffglex/FFGLShader.h"
#include "glsl/effect_vertex.h"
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

TEST(ProgramCache, SharesProgramsWithEqualSourcesAndCountsReferences) {
    VRK_REQUIRE_GL();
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
    EXPECT_EQ(ffglex::CachedProgramCount(), before + 2);
    EXPECT_TRUE(glIsProgram(shared));
    b.FreeGLResources();
    c.FreeGLResources();
    EXPECT_EQ(ffglex::CachedProgramCount(), before);
    EXPECT_FALSE(glIsProgram(shared));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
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
        testing::internal::CaptureStdout();
        const bool built = shader.Compile(c.vertex, c.geometry, c.fragment);
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(built) << c.what;
        EXPECT_FALSE(shader.IsReady()) << c.what;
        EXPECT_EQ(printed.rfind(c.prefix, 0), 0u) << c.what << ": " << printed;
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
