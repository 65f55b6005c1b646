/*
 * Implements the test plugin's GL side with one framebuffer, two textures, a vertex array, a
 * buffer and a program, all made by InitGL and deleted by ReleaseGL, which then zeroes every name.
 * InitGL must succeed on a current context before Copy, Fill or LeaveBehind is used, since those
 * work on the objects it made. Copy and Fill write into whatever draw framebuffer the host has
 * bound and put back each piece of state they change, while LeaveBehind changes one chosen piece
 * on purpose.
 */
#include "FakeRenderer.h"

#include <GL/glew.h>

namespace fake {

// Indexed by the Leak value, so the order must match the enum; the plugin hands these out as the
// Leak option's element names.
const char* const kLeakLabels[static_cast<int>(Leak::Count)] = {
    "None", "Draw framebuffer", "Read framebuffer", "Viewport", "Program", "Active texture", "Texture unit 3",
    "Array texture on unit 3", "Vertex array", "Array buffer", "Pixel pack buffer", "Pixel unpack buffer", "Blend",
    "Blend func", "Blend equation", "Depth test", "Depth func", "Depth mask", "Scissor test", "Scissor box",
    "Colour mask", "GL error"};

namespace {

bool LoadEntryPoints() {
    // The static local runs the loading once per process, and glewInit is skipped when
    // glCreateShader is already resolved.
    static const bool loaded = [] {
        if (glCreateShader == nullptr) {
            glewExperimental = GL_TRUE;
            glewInit();
            // Drains any errors glewInit raised, so none are left in the host's context for its
            // checker to find.
            while (glGetError() != GL_NO_ERROR) {
            }
        }
        return glCreateShader != nullptr;
    }();
    return loaded;
}

// Compile status is not read here. A shader that failed to compile makes the link in InitGL fail,
// and InitGL reports that.
GLuint Shader(GLenum stage, const char* source) {
    const GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

}  // namespace

bool FakeRenderer::InitGL() {
    if (!LoadEntryPoints()) return false;
    glGenFramebuffers(1, &framebuffer_);
    glGenTextures(1, &texture_);
    glGenTextures(1, &arrayTexture_);
    glGenVertexArrays(1, &vertexArray_);
    glGenBuffers(1, &buffer_);
    // Names only become objects when first bound; bind and restore so leaks report real objects.
    GLint previousTexture = 0, previousArray = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previousTexture));
    glGetIntegerv(GL_TEXTURE_BINDING_2D_ARRAY, &previousArray);
    glBindTexture(GL_TEXTURE_2D_ARRAY, arrayTexture_);
    glBindTexture(GL_TEXTURE_2D_ARRAY, static_cast<GLuint>(previousArray));
    const GLuint vs = Shader(GL_VERTEX_SHADER, "#version 410 core\nvoid main() { gl_Position = vec4(0.0); }\n");
    const GLuint fs = Shader(GL_FRAGMENT_SHADER, "#version 410 core\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n");
    // The program exists only for Leak::Program to bind; nothing draws with it.
    program_ = glCreateProgram();
    glAttachShader(program_, vs);
    glAttachShader(program_, fs);
    glLinkProgram(program_);
    // Deleting attached shaders only flags them, and GL frees them along with the program.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint linked = GL_FALSE;
    glGetProgramiv(program_, GL_LINK_STATUS, &linked);
    // On false the caller runs ReleaseGL, which also deletes the objects made above.
    return linked == GL_TRUE;
}

// GL ignores zero names in these deletes, so this also works after a partial InitGL. Resetting to
// a default FakeRenderer then zeroes every name, so a second call deletes nothing.
void FakeRenderer::ReleaseGL() {
    glDeleteFramebuffers(1, &framebuffer_);
    glDeleteTextures(1, &texture_);
    glDeleteTextures(1, &arrayTexture_);
    glDeleteVertexArrays(1, &vertexArray_);
    glDeleteBuffers(1, &buffer_);
    glDeleteProgram(program_);
    *this = FakeRenderer();
}

void FakeRenderer::Copy(const ProcessOpenGLStruct& frame) {
    // Without an input texture the output is left untouched.
    if (frame.numInputTextures == 0 || frame.inputTextures[0] == nullptr) return;
    const FFGLTextureStruct& input = *frame.inputTextures[0];
    GLint read = 0, viewport[4] = {};
    // The read framebuffer binding and the viewport are saved so they can be restored after the
    // blit; the draw binding, the host's, is never changed.
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    glGetIntegerv(GL_VIEWPORT, viewport);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, input.Handle, 0);
    // The whole input is stretched over the viewport. A 320x180 input on a 640x360 viewport at 0,
    // 0 fills it with each texel doubled both ways, and GL_NEAREST copies texels without
    // filtering.
    glBlitFramebuffer(0, 0, static_cast<GLint>(input.Width), static_cast<GLint>(input.Height), viewport[0], viewport[1],
                      viewport[0] + viewport[2], viewport[1] + viewport[3], GL_COLOR_BUFFER_BIT, GL_NEAREST);
    // Detaching the input before rebinding keeps this framebuffer from holding the host's texture
    // between frames.
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read));
}

void FakeRenderer::Fill(const ProcessOpenGLStruct& frame, float r, float g, float b, float a) {
    GLfloat previous[4] = {};
    // The clear colour is saved and put back, so only the framebuffer contents change; frame
    // itself is not read.
    glGetFloatv(GL_COLOR_CLEAR_VALUE, previous);
    glClearColor(r, g, b, a);
    glClear(GL_COLOR_BUFFER_BIT);  // the host's framebuffer is bound for drawing
    glClearColor(previous[0], previous[1], previous[2], previous[3]);
}

void FakeRenderer::LeaveBehind(Leak leak) {
    // Each case changes a single piece of state. The two unit-3 cases make GL_TEXTURE0 active
    // afterwards, so only the binding on unit 3 remains.
    switch (leak) {
        case Leak::None: break;
        case Leak::DrawFramebuffer: glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer_); break;
        case Leak::ReadFramebuffer: glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_); break;
        case Leak::Viewport: glViewport(0, 0, 1, 1); break;
        case Leak::Program: glUseProgram(program_); break;
        case Leak::ActiveTexture: glActiveTexture(GL_TEXTURE5); break;
        case Leak::TextureUnit3:
            glActiveTexture(GL_TEXTURE3);
            glBindTexture(GL_TEXTURE_2D, texture_);
            glActiveTexture(GL_TEXTURE0);
            break;
        case Leak::TextureUnit3Array:
            glActiveTexture(GL_TEXTURE3);
            glBindTexture(GL_TEXTURE_2D_ARRAY, arrayTexture_);
            glActiveTexture(GL_TEXTURE0);
            break;
        case Leak::VertexArray: glBindVertexArray(vertexArray_); break;
        case Leak::ArrayBuffer: glBindBuffer(GL_ARRAY_BUFFER, buffer_); break;
        case Leak::PixelPackBuffer: glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer_); break;
        case Leak::PixelUnpackBuffer: glBindBuffer(GL_PIXEL_UNPACK_BUFFER, buffer_); break;
        case Leak::Blend: glEnable(GL_BLEND); break;
        case Leak::BlendFunc: glBlendFunc(GL_ONE, GL_ONE); break;
        case Leak::BlendEquation: glBlendEquationSeparate(GL_MAX, GL_FUNC_ADD); break;
        case Leak::DepthTest: glEnable(GL_DEPTH_TEST); break;
        case Leak::DepthFunc: glDepthFunc(GL_ALWAYS); break;
        case Leak::DepthMask: glDepthMask(GL_FALSE); break;
        case Leak::ScissorTest: glEnable(GL_SCISSOR_TEST); break;
        case Leak::ScissorBox: glScissor(1, 2, 3, 4); break;
        case Leak::ColourMask: glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_TRUE); break;
        case Leak::GLError: glEnable(0x7FFF); break;  // not a capability: GL_INVALID_ENUM
        case Leak::Count: break;
    }
}

}  // namespace fake
