// The state checker on a real context: every kind of leak is seen and named, a restored state
// reports nothing, and the host's own state matches what it promises plugins, in both modes.
#include "GLTestContext.h"
#include "headless/GLStateSnapshot.h"
#include "headless/HostGLState.h"

#include <functional>

namespace vrk::headless {
namespace {

// Size of the host's framebuffer and viewport; every "0,0,64,32" in the expected report lines
// below comes from these two values.
constexpr int kWidth = 64, kHeight = 32;

// Objects a leak can leave bound, made before each test.
struct GLObjects {
    // Index 0 is the host's framebuffer, the one the host state binds; index 1 exists only so a
    // leak can bind a framebuffer that differs from it.
    GLuint framebuffers[2] = {};
    // All zero until SetUp fills them. The vertex array and buffer are only generated there, so
    // each stays unbound until a leak case binds it.
    GLuint texture = 0, texture3d = 0, vertexArray = 0, buffer = 0, program = 0;
};

// Each test starts with the perturbed host state applied and its promised snapshot in expected_,
// so a test body only has to change state and diff against it.
class GLStateSnapshotTest : public testing::GLTest {
protected:
    // A skipped GLTest::SetUp leaves no context, so nothing after the early return may touch GL.
    void SetUp() override {
        GLTest::SetUp();
        if (IsSkipped()) return;
        GLObjects& o = objects_;
        glGenFramebuffers(2, o.framebuffers);
        glGenTextures(1, &o.texture);
        glGenTextures(1, &o.texture3d);
        // Storage of kWidth by kHeight RGBA8 is attached as colour 0 of framebuffers[0], so the
        // host's framebuffer has a real target of the host's size.
        glBindTexture(GL_TEXTURE_2D, o.texture);
        glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, kWidth, kHeight);
        glBindFramebuffer(GL_FRAMEBUFFER, o.framebuffers[0]);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, o.texture, 0);
        // A generated name becomes a 3D texture only when first bound to GL_TEXTURE_3D; that
        // happens here, before the Texture3DOnUnit1 leak binds it on another unit.
        glBindTexture(GL_TEXTURE_3D, o.texture3d);
        // Both targets are unbound again so every texture unit starts empty, as the expected
        // snapshot requires.
        glBindTexture(GL_TEXTURE_3D, 0);
        glBindTexture(GL_TEXTURE_2D, 0);
        glGenVertexArrays(1, &o.vertexArray);
        glGenBuffers(1, &o.buffer);
        // Built once per test so the Program leak case and SeveralLeaksAreAllReported have a valid
        // program to make current.
        o.program = LinkedProgram();
        // The stricter mode: every leak case below is a leak in both, and this one adds the
        // values a reset to GL's defaults gets wrong.
        host_ = HostGLState(o.framebuffers[0], kWidth, kHeight, HostStateMode::Perturbed);
        // Applied after all the object setup above, so the bindings that setup left behind are
        // replaced by the host's before expected_ is taken.
        host_.Apply(true);
        // The promised state covers the same number of texture units the checker reads, so a leak
        // on the last checked unit is still inside the comparison.
        expected_ = host_.Expected(CheckedTextureUnitCount());
    }

    // Compiles a trivial vertex and fragment shader pair and links them. Deleting the shaders
    // after linking only flags them while they are attached, so the program keeps working. Compile
    // and link status are not queried.
    static GLuint LinkedProgram() {
        const char* vs = "#version 410 core\nvoid main() { gl_Position = vec4(0.0); }\n";
        const char* fs = "#version 410 core\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n";
        const GLuint v = glCreateShader(GL_VERTEX_SHADER), f = glCreateShader(GL_FRAGMENT_SHADER);
        glShaderSource(v, 1, &vs, nullptr);
        glShaderSource(f, 1, &fs, nullptr);
        glCompileShader(v);
        glCompileShader(f);
        const GLuint p = glCreateProgram();
        glAttachShader(p, v);
        glAttachShader(p, f);
        glLinkProgram(p);
        glDeleteShader(v);
        glDeleteShader(f);
        return p;
    }

    GLObjects objects_;
    // Constructed with a zero framebuffer and a zero size; SetUp replaces it with the real host
    // state before any test body runs.
    HostGLState host_{0, 0, 0};
    // Filled by SetUp from host_.Expected; every diff in this file that runs against the perturbed
    // state compares with it.
    GLStateSnapshot expected_;
};

// Reads the state straight after SetUp's Apply, so any line in the diff would be a disagreement
// between the state Apply sets and the state Expected describes.
TEST_F(GLStateSnapshotTest, HostStateReadsBackAsPromisedAndDiffsToNothing) {
    const GLStateSnapshot actual = GLStateSnapshot::Capture();
    EXPECT_TRUE(actual.DiffFrom(expected_).empty());
    // A few fields against GL directly, so Capture and Expected cannot agree on a shared mistake.
    GLint viewport[4] = {}, draw = 0, read = 0;
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    EXPECT_EQ(viewport[2], kWidth);
    EXPECT_EQ(viewport[3], kHeight);
    // Both the draw and the read binding must be the host's framebuffer; the two leak cases below
    // move each one on its own.
    EXPECT_EQ(static_cast<GLuint>(draw), objects_.framebuffers[0]);
    EXPECT_EQ(static_cast<GLuint>(read), objects_.framebuffers[0]);
    EXPECT_EQ(actual.blendSrcRgb, static_cast<uint32_t>(GL_SRC_ALPHA));  // not GL's default GL_ONE
    EXPECT_EQ(actual.depthFunc, static_cast<uint32_t>(GL_LEQUAL));        // not GL's default GL_LESS
    // At least 16 texture units must be in the snapshot, so a binding on unit 3, 7 or 15 falls
    // inside the capture.
    EXPECT_GE(actual.textures.size(), 16u);
}

// One row of the table: the name becomes the test's name and the message printed for the
// parameter, and the lambda works on the fixture's objects.
struct LeakCase {
    const char* name;
    // Leaves state changed; returns the one line the checker must report.
    std::function<std::string(const GLObjects&)> leak;
};

// gtest calls this to print a parameter, so a failing case shows its name and not the raw bytes of
// the struct.
void PrintTo(const LeakCase& c, std::ostream* os) { *os << c.name; }

// Inherits the fixture's SetUp, so each parameter runs on a new context with the perturbed state
// already applied.
class LeakTest : public GLStateSnapshotTest, public ::testing::WithParamInterface<LeakCase> {};

// Turns a GL object name into the decimal text the report uses, e.g. framebuffer 2 becomes "2".
std::string N(GLuint n) { return std::to_string(n); }

// Each lambda changes exactly one piece of state and returns the one report line it must cause.
// Cases that touch another unit switch back to unit 0 afterwards, so the active-unit change does
// not add a second line.
const LeakCase kLeaks[] = {
    {"DrawFramebuffer", [](const GLObjects& o) {
         glBindFramebuffer(GL_DRAW_FRAMEBUFFER, o.framebuffers[1]);
         return "draw framebuffer " + N(o.framebuffers[1]) + " (expected " + N(o.framebuffers[0]) + ")";
     }},
    {"ReadFramebufferZero", [](const GLObjects& o) {
         // Only the read binding moves; the draw binding stays on framebuffers[0], so exactly one
         // line results.
         glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
         return "read framebuffer 0 (expected " + N(o.framebuffers[0]) + ")";
     }},
    {"Viewport", [](const GLObjects&) {
         glViewport(1, 2, 30, 40);
         return std::string("viewport 1,2,30,40 (expected 0,0,64,32)");
     }},
    {"Program", [](const GLObjects& o) {
         glUseProgram(o.program);
         return "program " + N(o.program) + " current (expected 0)";
     }},
    {"ActiveTexture", [](const GLObjects&) {
         // Only the active unit changes and nothing is bound, so the report names the unit and no
         // binding.
         glActiveTexture(GL_TEXTURE7);
         return std::string("active texture unit 7 (expected 0)");
     }},
    {"TextureOnUnit3", [](const GLObjects& o) {
         glActiveTexture(GL_TEXTURE3);
         glBindTexture(GL_TEXTURE_2D, o.texture);
         glActiveTexture(GL_TEXTURE0);
         return "texture unit 3: texture " + N(o.texture) + " bound (expected 0)";
     }},
    {"TextureOnUnit0", [](const GLObjects& o) {
         // Unit 0 is already active after SetUp, so no switch back is needed.
         glBindTexture(GL_TEXTURE_2D, o.texture);
         return "texture unit 0: texture " + N(o.texture) + " bound (expected 0)";
     }},
    {"TextureOnLastCheckedUnit", [](const GLObjects& o) {
         // The highest unit the checker reads. If CheckedTextureUnitCount returns 16, this binds
         // on unit 15, and the line reads "texture unit 15: ...".
         const int last = CheckedTextureUnitCount() - 1;
         glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(last));
         glBindTexture(GL_TEXTURE_2D, o.texture);
         glActiveTexture(GL_TEXTURE0);
         return "texture unit " + std::to_string(last) + ": texture " + N(o.texture) + " bound (expected 0)";
     }},
    {"Texture3DOnUnit1", [](const GLObjects& o) {
         glActiveTexture(GL_TEXTURE1);
         glBindTexture(GL_TEXTURE_3D, o.texture3d);
         glActiveTexture(GL_TEXTURE0);
         return "texture unit 1: 3D texture " + N(o.texture3d) + " bound (expected 0)";
     }},
    {"VertexArray", [](const GLObjects& o) {
         glBindVertexArray(o.vertexArray);
         return "vertex array " + N(o.vertexArray) + " bound (expected 0)";
     }},
    {"ArrayBuffer", [](const GLObjects& o) {
         // The same buffer object goes to a different binding point in each of the following
         // cases, and each point is reported under its own name.
         glBindBuffer(GL_ARRAY_BUFFER, o.buffer);
         return "array buffer " + N(o.buffer) + " bound (expected 0)";
     }},
    {"PixelPackBuffer", [](const GLObjects& o) {
         glBindBuffer(GL_PIXEL_PACK_BUFFER, o.buffer);
         return "pixel pack buffer " + N(o.buffer) + " bound (expected 0)";
     }},
    {"PixelUnpackBuffer", [](const GLObjects& o) {
         glBindBuffer(GL_PIXEL_UNPACK_BUFFER, o.buffer);
         return "pixel unpack buffer " + N(o.buffer) + " bound (expected 0)";
     }},
    {"ElementArrayBuffer", [](const GLObjects& o) {
         glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, o.buffer);
         return "element array buffer " + N(o.buffer) + " bound (expected 0)";
     }},
    {"UniformBuffer", [](const GLObjects& o) {
         glBindBuffer(GL_UNIFORM_BUFFER, o.buffer);
         return "uniform buffer " + N(o.buffer) + " bound (expected 0)";
     }},
    {"DrawIndirectBuffer", [](const GLObjects& o) {
         glBindBuffer(GL_DRAW_INDIRECT_BUFFER, o.buffer);
         return "draw indirect buffer " + N(o.buffer) + " bound (expected 0)";
     }},
    {"TransformFeedbackBuffer", [](const GLObjects& o) {
         glBindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, o.buffer);
         return "transform feedback buffer " + N(o.buffer) + " bound (expected 0)";
     }},
    {"PolygonMode", [](const GLObjects&) {
         glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
         return std::string("polygon mode GL_LINE (expected GL_FILL)");
     }},
    {"CullFace", [](const GLObjects&) {
         glEnable(GL_CULL_FACE);
         return std::string("face culling enabled (expected disabled)");
     }},
    {"FrontFace", [](const GLObjects&) {
         glFrontFace(GL_CW);
         return std::string("front face GL_CW (expected GL_CCW)");
     }},
    {"BlendEnabled", [](const GLObjects&) {
         glEnable(GL_BLEND);
         return std::string("blend enabled (expected disabled)");
     }},
    {"BlendFuncResetToDefault", [](const GLObjects&) {
         // Against the perturbed promise, only the source colour factor differs: source alpha
         // GL_ONE and both destination factors GL_ONE_MINUS_SRC_ALPHA already match. Hence one
         // line.
         glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
         return std::string("blend source colour factor GL_ONE (expected GL_SRC_ALPHA)");
     }},
    {"BlendEquation", [](const GLObjects&) {
         // Only the alpha equation changes; the colour equation stays GL_FUNC_ADD and produces no
         // line.
         glBlendEquationSeparate(GL_FUNC_ADD, GL_MAX);
         return std::string("blend alpha equation GL_MAX (expected GL_FUNC_ADD)");
     }},
    {"DepthTest", [](const GLObjects&) {
         glEnable(GL_DEPTH_TEST);
         return std::string("depth test enabled (expected disabled)");
     }},
    {"DepthFunc", [](const GLObjects&) {
         // GL_LESS is GL's default, so this counts as a leak only because the perturbed host
         // promises GL_LEQUAL.
         glDepthFunc(GL_LESS);
         return std::string("depth func GL_LESS (expected GL_LEQUAL)");
     }},
    {"DepthMask", [](const GLObjects&) {
         glDepthMask(GL_FALSE);
         return std::string("depth mask off (expected on)");
     }},
    {"ScissorTest", [](const GLObjects&) {
         glEnable(GL_SCISSOR_TEST);
         return std::string("scissor test enabled (expected disabled)");
     }},
    {"ScissorBox", [](const GLObjects&) {
         glScissor(5, 6, 7, 8);
         return std::string("scissor box 5,6,7,8 (expected 0,0,64,32)");
     }},
    {"ColourMask", [](const GLObjects&) {
         glColorMask(GL_TRUE, GL_TRUE, GL_FALSE, GL_TRUE);
         // The mask is printed as four digits in r,g,b,a order, so turning blue off gives 1101.
         return std::string("colour mask rgba 1101 (expected 1111)");
     }},
    {"ProgramPointSize", [](const GLObjects&) {
         // The perturbed host promises it enabled, so turning it off is the change that must be
         // reported.
         glDisable(GL_PROGRAM_POINT_SIZE);  // what a plugin that enabled it for its points may do after them
         return std::string("program point size disabled (expected enabled)");
     }},
    {"PendingError", [](const GLObjects&) {
         glBindTexture(GL_TEXTURE_2D, 0xFFFFFFu);  // never generated: GL_INVALID_OPERATION in core
         return std::string("GL error GL_INVALID_OPERATION pending");
     }},
};

// Exactly one line must come back, and no more. Applying the host state again must bring the diff
// back to empty; for PendingError that means the error is gone by the second capture, and GLTest's
// TearDown also fails on any error left over.
TEST_P(LeakTest, IsReportedByNameAndGoneOnceTheHostRestores) {
    const std::string expectedLine = GetParam().leak(objects_);
    EXPECT_EQ(GLStateSnapshot::Capture().DiffFrom(expected_), std::vector<std::string>{expectedLine});
    host_.Apply(true);
    EXPECT_EQ(GLStateSnapshot::Capture().DiffFrom(expected_), std::vector<std::string>{});
}

// The generator uses each case's name, so the test names end in DrawFramebuffer, Viewport and so
// on, instead of an index.
INSTANTIATE_TEST_SUITE_P(EveryKind, LeakTest, ::testing::ValuesIn(kLeaks),
                         [](const ::testing::TestParamInfo<LeakCase>& info) { return std::string(info.param.name); });

// The same reset is checked against both modes. In GLDefaults mode it matches GL's defaults, and
// the scissor box set here is not reported there. Against the perturbed promise (SRC_ALPHA,
// ONE_MINUS_SRC_ALPHA, ONE, ONE_MINUS_SRC_ALPHA) the reset's ONE, ZERO, ONE, ZERO differs in three
// factors: every one except source alpha.
TEST_F(GLStateSnapshotTest, ResetToDefaultsPassesOnlyWhereTheHostKeepsDefaults) {
    // What a plugin written for hosts that keep GL's defaults does at the end of its call.
    const auto resetToDefaults = [] {
        glBlendFuncSeparate(GL_ONE, GL_ZERO, GL_ONE, GL_ZERO);
        glDepthFunc(GL_LESS);
        glScissor(1, 2, 3, 4);
    };
    const HostGLState defaults(objects_.framebuffers[0], kWidth, kHeight, HostStateMode::GLDefaults);
    // Apply switches the context to the GLDefaults mode's state, so the reset starts from that
    // mode and not from SetUp's perturbed one.
    defaults.Apply(true);
    resetToDefaults();
    EXPECT_EQ(GLStateSnapshot::Capture().DiffFrom(defaults.Expected(CheckedTextureUnitCount())),
              std::vector<std::string>{});

    // Back to the perturbed state before the same reset, so the second diff is taken against
    // expected_ alone.
    host_.Apply(true);
    resetToDefaults();
    EXPECT_EQ(GLStateSnapshot::Capture().DiffFrom(expected_),
              (std::vector<std::string>{"blend source colour factor GL_ONE (expected GL_SRC_ALPHA)",
                                        "blend destination colour factor GL_ZERO (expected GL_ONE_MINUS_SRC_ALPHA)",
                                        "blend destination alpha factor GL_ZERO (expected GL_ONE_MINUS_SRC_ALPHA)",
                                        "depth func GL_LESS (expected GL_LEQUAL)",
                                        "scissor box 1,2,3,4 (expected 0,0,64,32)"}));
    host_.Apply(true);
}

// Three unrelated leaks must each give their own line; only the count is checked here, since the
// single-leak wording is covered by LeakTest.
TEST_F(GLStateSnapshotTest, SeveralLeaksAreAllReported) {
    glUseProgram(objects_.program);
    glEnable(GL_BLEND);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, objects_.buffer);
    EXPECT_EQ(GLStateSnapshot::Capture().DiffFrom(expected_).size(), 3u);
    host_.Apply(true);
}

// Capture has to visit texture units to read their bindings. Here it must leave unit 5 active
// afterwards, and it records the unit as the index 5, not as the GL_TEXTURE5 enum.
TEST_F(GLStateSnapshotTest, CaptureKeepsTheActiveTextureUnit) {
    glActiveTexture(GL_TEXTURE5);
    const GLStateSnapshot s = GLStateSnapshot::Capture();
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    EXPECT_EQ(active, GL_TEXTURE5);
    EXPECT_EQ(s.activeTextureUnit, 5u);
    host_.Apply(true);
}

// A context nobody has touched is in GL's default state: the GLDefaults mode must promise exactly
// that, apart from the framebuffer and viewport, which are the host's choice.
class FreshContextTest : public testing::GLTest {};

// HostGLState takes only a width and height, so the viewport origin is first asserted to be 0,0.
// The framebuffer is whatever draw binding the new context already has, and the mode is the
// constructor's default.
TEST_F(FreshContextTest, GLDefaultsModePromisesWhatAFreshContextHas) {
    GLint viewport[4] = {}, framebuffer = 0;
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
    ASSERT_EQ(viewport[0], 0);
    ASSERT_EQ(viewport[1], 0);
    const HostGLState defaults(static_cast<uint32_t>(framebuffer), viewport[2], viewport[3]);
    EXPECT_EQ(GLStateSnapshot::Capture().DiffFrom(defaults.Expected(CheckedTextureUnitCount())),
              std::vector<std::string>{});
}

}  // namespace
}  // namespace vrk::headless
