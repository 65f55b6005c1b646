/*
 * Compiles and links a two-stage program that copies the input texture into the bound framebuffer
 * with a single attributeless triangle. Create must run with a context current before Draw;
 * Release frees the program and vertex array. Draw restores program 0, vertex array 0 and an empty
 * unit 0, so the host state it leaves matches what HostGLState expects.
 */
#include "headless/InputCopyPass.h"

#include <GL/glew.h>

namespace vrk::headless {
namespace {

// One triangle covering the viewport, positions from gl_VertexID: no vertex buffer needed.
constexpr char kVertexShader[] = R"(#version 410 core
out vec2 uv;
void main() {
    vec2 corner = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    uv = corner;
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Scales uv so that 0..1 across the viewport covers only the picture: a 640-wide picture in a
// 1024-wide texture gives maxUV.x = 0.625, and the magenta padding beyond it is never sampled.
constexpr char kFragmentShader[] = R"(#version 410 core
uniform sampler2D inputTexture;
uniform vec2 maxUV;
in vec2 uv;
out vec4 colour;
void main() { colour = texture(inputTexture, uv * maxUV); }
)";

// Returns 0 with error filled on failure; the driver's log is cut at 1023 characters.
GLuint Compile(GLenum stage, const char* source, std::string* error) {
    const GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        char log[1024] = {};
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        *error = std::string("input copy shader does not compile: ") + log;
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

}  // namespace

bool InputCopyPass::Create(std::string* error) {
    const GLuint vertex = Compile(GL_VERTEX_SHADER, kVertexShader, error);
    // The vertex shader must be freed if the fragment shader fails, since it is not yet attached
    // to any program.
    if (vertex == 0) return false;
    const GLuint fragment = Compile(GL_FRAGMENT_SHADER, kFragmentShader, error);
    if (fragment == 0) {
        glDeleteShader(vertex);
        return false;
    }
    program_ = glCreateProgram();
    glAttachShader(program_, vertex);
    glAttachShader(program_, fragment);
    glLinkProgram(program_);
    // The shaders are only flagged for deletion here; GL keeps them while they are attached to the
    // program.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint linked = GL_FALSE;
    glGetProgramiv(program_, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        *error = "input copy program does not link";
        // Release deletes the unlinked program and resets the fields, so a failed Create leaves
        // the object empty.
        Release();
        return false;
    }
    glUseProgram(program_);
    // Set once: a sampler uniform keeps its value in the program, and Draw always binds the input
    // on unit 0.
    glUniform1i(glGetUniformLocation(program_, "inputTexture"), 0);
    maxUvLocation_ = glGetUniformLocation(program_, "maxUV");
    glUseProgram(0);
    // The core profile refuses draws with no vertex array bound, even though this one has no
    // attributes.
    glGenVertexArrays(1, &vertexArray_);
    return true;
}

void InputCopyPass::Release() {
    if (program_ != 0) glDeleteProgram(program_);
    if (vertexArray_ != 0) glDeleteVertexArrays(1, &vertexArray_);
    program_ = 0;
    vertexArray_ = 0;
    // -1 makes a later glUniform2f a silent no-op under GL's rules.
    maxUvLocation_ = -1;
}

void InputCopyPass::Draw(const InputTexture& input) {
    glUseProgram(program_);
    // Example: a 640x480 picture in a 1024x512 texture gives maxUV = (0.625, 0.9375).
    glUniform2f(maxUvLocation_, static_cast<float>(input.Width()) / static_cast<float>(input.HardwareWidth()),
                static_cast<float>(input.Height()) / static_cast<float>(input.HardwareHeight()));
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, input.Handle());
    glBindVertexArray(vertexArray_);
    // gl_VertexID 0, 1 and 2 give corners (0,0), (2,0) and (0,2), which land at clip positions
    // (-1,-1), (3,-1) and (-1,3). That triangle covers the whole clip square with uv running from
    // 0 to 1 across it.
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(0);
}

}  // namespace vrk::headless
