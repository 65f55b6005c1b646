// Draws the counting check's fixture (a fragment shader file) over a 64 x 32 target, as a host
// would over two frames: the mark vrkhost makes where its clip starts, then frame 1 (uniform
// shift 3) and frame 2 (shift 0), each ended by glFinish. One triangle covers the target, so
// every pixel is of primitive 0.
//   trip_fixture SHADER_FILE
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#include <stdio.h>
#include <stdlib.h>

#include "egl_context.h"

enum { kWidth = 64, kHeight = 32 };

static GLuint Compile(GLenum type, const char* source) {
    const GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, 0);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048];
        glGetShaderInfoLog(shader, sizeof log, 0, log);
        fprintf(stderr, "trip_fixture: %s\n", log);
        exit(1);
    }
    return shader;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: trip_fixture SHADER_FILE\n");
        return 2;
    }
    FILE* f = fopen(argv[1], "rb");
    if (!f) {
        fprintf(stderr, "trip_fixture: cannot read %s\n", argv[1]);
        return 1;
    }
    static char fragment[1 << 16];
    fragment[fread(fragment, 1, sizeof fragment - 1, f)] = 0;
    fclose(f);
    if (!MakeSurfacelessContext()) {
        fprintf(stderr, "trip_fixture: no OpenGL core context from EGL\n");
        return 1;
    }
    static const char kVertex[] =
        "#version 410 core\n"
        "void main() { gl_Position = vec4( gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0, 0.0, 1.0 ); }\n";
    const GLuint program = glCreateProgram();
    glAttachShader(program, Compile(GL_VERTEX_SHADER, kVertex));
    glAttachShader(program, Compile(GL_FRAGMENT_SHADER, fragment));
    glLinkProgram(program);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
        fprintf(stderr, "trip_fixture: the program does not link\n");
        return 1;
    }
    GLuint texture, framebuffer, vertexArray;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA32F, kWidth, kHeight);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    glGenVertexArrays(1, &vertexArray);
    glBindVertexArray(vertexArray);
    glViewport(0, 0, kWidth, kHeight);
    glUseProgram(program);
    // Storage buffers of the application's own, at the binding the counting library takes and
    // at the generic one: they must be there after the draws.
    GLuint buffers[2];
    glGenBuffers(2, buffers);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, buffers[0]);
    glBufferData(GL_SHADER_STORAGE_BUFFER, 256, 0, GL_STATIC_DRAW);
    glBindBufferRange(GL_SHADER_STORAGE_BUFFER, 7, buffers[0], 0, 64);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, buffers[1]);
    glDebugMessageInsert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_MARKER, 0, GL_DEBUG_SEVERITY_NOTIFICATION, -1,
                         "vrkhost: the clip starts");
    for (int frame = 1; frame <= 2; ++frame) {
        glUniform1i(glGetUniformLocation(program, "shift"), frame == 1 ? 3 : 0);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glFinish();
    }
    GLint generic = -1, indexed = -1;
    GLint64 start = -1, size = -1;
    glGetIntegerv(GL_SHADER_STORAGE_BUFFER_BINDING, &generic);
    glGetIntegeri_v(GL_SHADER_STORAGE_BUFFER_BINDING, 7, &indexed);
    glGetInteger64i_v(GL_SHADER_STORAGE_BUFFER_START, 7, &start);
    glGetInteger64i_v(GL_SHADER_STORAGE_BUFFER_SIZE, 7, &size);
    const int kept = generic == (GLint)buffers[1] && indexed == (GLint)buffers[0] && start == 0 && size == 64;
    printf("storage bindings %s\n", kept ? "kept" : "changed");
    return kept ? 0 : 1;
}
