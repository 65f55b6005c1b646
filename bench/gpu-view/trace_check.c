// The draw trace's own check: draws once with every draw entry point of GL 4.6, each with a
// program of its own, drawing the same triangle over a 64 x 64 target, so the fragments every
// program shades are known beforehand: what one draw of the triangle shades (measured first, by
// this program's own query: llvmpipe shades 4 x 4 blocks, some twice along the edges it splits
// the triangle at), times its instances and the draws of a multi-draw; and the vertices, three
// for each triangle drawn.
// Draws 1-12 run inside one timer query (pass 0), 13-20 inside another (pass 1), the rest outside.
// Entry points are looked up with eglGetProcAddress (as GLEW does), ARB names for two of them,
// and one draw calls glDrawArrays as linked.
// Frames, marked as vrkhost render marks them: a draw before "the clip starts", one in frame 1,
// and the rest in frame 2, the one the trace is to count (GPU_VIEW_FROM=2).
// Program k's fragment stage runs a chain of k sines, so that its compiled size grows with k and
// statistics joined to the wrong program show. Prints what draw_trace.so must report:
//   expect PROGRAM PASS DRAWS FRAGMENTS COUNTED VERTICES RANK ENTRY-POINT
//   uncounted PROGRAM FRAME FRAGMENTS     (in frames.txt only)
//   absent PROGRAM                        (drawn before the clip: in neither file)
// FRAGMENTS is -1 for the transform-feedback capture, which has no fragment stage; COUNTED is no
// for the measuring draw, whose query the trace must leave alone; RANK is k, or -1 for the
// programs of other shapes.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#include <stdio.h>
#include <stdlib.h>

#include "egl_context.h"

enum { kSide = 64 };

static const char* const kVertex =
    "#version 410 core\n"
    "layout(location = 0) in vec2 position;\n"
    "out gl_PerVertex { vec4 gl_Position; };\n"
    "void main() { gl_Position = vec4(position, 0.0, 1.0); }\n";

static GLuint Compile(GLenum type, const char* source) {
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &source, 0);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048];
        glGetShaderInfoLog(s, sizeof log, 0, log);
        fprintf(stderr, "trace_check: shader does not compile: %s\n", log);
        exit(1);
    }
    return s;
}

static void Link(GLuint p) {
    glLinkProgram(p);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048];
        glGetProgramInfoLog(p, sizeof log, 0, log);
        fprintf(stderr, "trace_check: program does not link: %s\n", log);
        exit(1);
    }
}

static void FragmentSource(char* out, size_t size, int k) {
    int n = snprintf(out, size,
                     "#version 410 core\n"
                     "out vec4 colour;\n"
                     "void main() {\n"
                     "    float v = gl_FragCoord.x;\n");
    for (int i = 0; i < k && n > 0 && (size_t)n < size; ++i) n += snprintf(out + n, size - n, "    v = sin(v) * 1.5;\n");
    if (n > 0 && (size_t)n < size)
        snprintf(out + n, size - n, "    colour = vec4(%d.0 / 64.0, gl_FragCoord.y / 64.0, v, 1.0);\n}\n", k);
}

// Program k: the shared vertex stage and a fragment stage of its own; shaders detached after the
// link, as a program cache does.
static GLuint MakeProgram(int k) {
    char fragment[2048];
    FragmentSource(fragment, sizeof fragment, k);
    GLuint p = glCreateProgram();
    GLuint v = Compile(GL_VERTEX_SHADER, kVertex), f = Compile(GL_FRAGMENT_SHADER, fragment);
    glAttachShader(p, v);
    glAttachShader(p, f);
    Link(p);
    glDetachShader(p, v);
    glDetachShader(p, f);
    glDeleteShader(v);
    glDeleteShader(f);
    return p;
}

static int g_next = 1;
static int g_pass = -1;
static GLint64 g_unit;  // fragments shaded by one draw of the triangle
static void Expect(GLuint program, GLint64 fragments, int rank, const char* entry) {
    const long long vertices = 3 * fragments / g_unit;
    printf("expect %u %d 1 %lld yes %lld %d %s\n", program, g_pass, (long long)fragments, vertices, rank, entry);
}

// Uses the next program for one draw and says what it should shade.
#define DRAW(ENTRY, FRAGMENTS, CALL)        \
    do {                                    \
        const int k = g_next++;             \
        GLuint p = MakeProgram(k);          \
        glUseProgram(p);                    \
        CALL;                               \
        glUseProgram(0);                    \
        Expect(p, FRAGMENTS, k, ENTRY);     \
    } while (0)

static void Mark(const char* text) {
    glDebugMessageInsert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_MARKER, 0, GL_DEBUG_SEVERITY_NOTIFICATION, -1, text);
}

#define LOAD(N) __typeof__(&N) N##_ = (__typeof__(&N))eglGetProcAddress(#N)
#define LOAD_AS(N, NAME) __typeof__(&N) N##_ = (__typeof__(&N))eglGetProcAddress(NAME)

int main(void) {
    if (!MakeSurfacelessContext()) {
        fprintf(stderr, "trace_check: no OpenGL core context from EGL\n");
        return 1;
    }
    LOAD(glDrawArrays);
    LOAD_AS(glDrawArraysInstanced, "glDrawArraysInstancedARB");
    LOAD(glDrawArraysInstancedBaseInstance);
    LOAD(glDrawArraysIndirect);
    LOAD(glDrawElements);
    LOAD(glDrawElementsInstanced);
    LOAD(glDrawElementsInstancedBaseInstance);
    LOAD(glDrawElementsBaseVertex);
    LOAD(glDrawElementsInstancedBaseVertex);
    LOAD(glDrawElementsInstancedBaseVertexBaseInstance);
    LOAD(glDrawElementsIndirect);
    LOAD(glDrawRangeElements);
    LOAD(glDrawRangeElementsBaseVertex);
    LOAD(glMultiDrawArrays);
    LOAD(glMultiDrawElements);
    LOAD(glMultiDrawElementsBaseVertex);
    LOAD(glMultiDrawArraysIndirect);
    LOAD(glMultiDrawElementsIndirect);
    LOAD_AS(glMultiDrawArraysIndirectCount, "glMultiDrawArraysIndirectCountARB");
    LOAD_AS(glMultiDrawElementsIndirectCount, "glMultiDrawElementsIndirectCountARB");
    LOAD(glDrawTransformFeedback);
    LOAD(glDrawTransformFeedbackInstanced);
    LOAD(glDrawTransformFeedbackStream);
    LOAD(glDrawTransformFeedbackStreamInstanced);
    LOAD(glBeginQuery);
    LOAD(glEndQuery);

    GLuint target, framebuffer;
    glGenTextures(1, &target);
    glBindTexture(GL_TEXTURE_2D, target);
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, kSide, kSide);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
    glViewport(0, 0, kSide, kSide);

    // One triangle over the whole target, its indices, and the indirect commands and count.
    const float corners[] = {-1.0f, -1.0f, 3.0f, -1.0f, -1.0f, 3.0f};
    const GLushort indices[] = {0, 1, 2};
    const GLuint commands[] = {3, 1, 0, 0, 3, 1, 0, 0,         // two array draws at 0
                               3, 1, 0, 0, 0, 3, 1, 0, 0, 0};  // two element draws at 32
    const GLuint drawCount = 2;
    const GLvoid* const elementsAt = (const GLvoid*)32;
    GLuint vertexArrays[2], buffers[5];
    glGenVertexArrays(2, vertexArrays);
    glGenBuffers(5, buffers);
    glBindVertexArray(vertexArrays[0]);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, 0);
    glEnableVertexAttribArray(0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof indices, indices, GL_STATIC_DRAW);
    glBindBuffer(GL_DRAW_INDIRECT_BUFFER, buffers[2]);
    glBufferData(GL_DRAW_INDIRECT_BUFFER, sizeof commands, commands, GL_STATIC_DRAW);
    glBindBuffer(GL_PARAMETER_BUFFER, buffers[3]);
    glBufferData(GL_PARAMETER_BUFFER, sizeof drawCount, &drawCount, GL_STATIC_DRAW);

    const GLint firsts[] = {0, 0};
    const GLsizei counts[] = {3, 3};
    const GLvoid* const offsets[] = {0, 0};
    const GLint baseVertices[] = {0, 0};
    GLuint timers[2], measure;
    glGenQueries(2, timers);
    glGenQueries(1, &measure);

    // Before the clip, then its first frame: not counted.
    GLuint early[2];
    for (int frame = 0; frame < 2; ++frame) {
        Mark(frame == 0 ? "vrkhost: a warm-up frame" : "vrkhost: frame 1");
        early[frame] = MakeProgram(g_next++);
        glUseProgram(early[frame]);
        glDrawArrays_(GL_TRIANGLES, 0, 3);
        glUseProgram(0);
        if (frame == 0) Mark("vrkhost: the clip starts");
    }
    Mark("vrkhost: frame 2");
    {
        GLuint p = MakeProgram(0);
        glUseProgram(p);
        glBeginQuery(GL_FRAGMENT_SHADER_INVOCATIONS, measure);
        glDrawArrays_(GL_TRIANGLES, 0, 3);
        glEndQuery(GL_FRAGMENT_SHADER_INVOCATIONS);
        glGetQueryObjecti64v(measure, GL_QUERY_RESULT, &g_unit);
        glUseProgram(0);
        printf("expect %u -1 1 0 no 3 0 glDrawArrays (inside a query of its own)\n", p);
        printf("absent %u\nuncounted %u 1 %lld\n", early[0], early[1], (long long)g_unit);
        if (g_unit < kSide * kSide) {
            fprintf(stderr, "trace_check: one draw shaded %lld fragments, fewer than the target's pixels\n",
                    (long long)g_unit);
            return 1;
        }
    }

    glBeginQuery_(GL_TIME_ELAPSED, timers[0]);
    g_pass = 0;
    DRAW("glDrawArrays", g_unit, glDrawArrays_(GL_TRIANGLES, 0, 3));
    DRAW("glDrawArraysInstancedARB", 2 * g_unit, glDrawArraysInstanced_(GL_TRIANGLES, 0, 3, 2));
    DRAW("glDrawArraysInstancedBaseInstance", 2 * g_unit,
         glDrawArraysInstancedBaseInstance_(GL_TRIANGLES, 0, 3, 2, 0));
    DRAW("glDrawArraysIndirect", g_unit, glDrawArraysIndirect_(GL_TRIANGLES, 0));
    DRAW("glDrawElements", g_unit, glDrawElements_(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, 0));
    DRAW("glDrawElementsInstanced", 2 * g_unit,
         glDrawElementsInstanced_(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, 0, 2));
    DRAW("glDrawElementsInstancedBaseInstance", 2 * g_unit,
         glDrawElementsInstancedBaseInstance_(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, 0, 2, 0));
    DRAW("glDrawElementsBaseVertex", g_unit, glDrawElementsBaseVertex_(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, 0, 0));
    DRAW("glDrawElementsInstancedBaseVertex", 2 * g_unit,
         glDrawElementsInstancedBaseVertex_(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, 0, 2, 0));
    DRAW("glDrawElementsInstancedBaseVertexBaseInstance", 2 * g_unit,
         glDrawElementsInstancedBaseVertexBaseInstance_(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, 0, 2, 0, 0));
    DRAW("glDrawElementsIndirect", g_unit, glDrawElementsIndirect_(GL_TRIANGLES, GL_UNSIGNED_SHORT, elementsAt));
    DRAW("glDrawRangeElements", g_unit, glDrawRangeElements_(GL_TRIANGLES, 0, 2, 3, GL_UNSIGNED_SHORT, 0));
    glEndQuery_(GL_TIME_ELAPSED);

    glBeginQuery_(GL_TIME_ELAPSED, timers[1]);
    g_pass = 1;
    DRAW("glDrawRangeElementsBaseVertex", g_unit,
         glDrawRangeElementsBaseVertex_(GL_TRIANGLES, 0, 2, 3, GL_UNSIGNED_SHORT, 0, 0));
    DRAW("glMultiDrawArrays", 2 * g_unit, glMultiDrawArrays_(GL_TRIANGLES, firsts, counts, 2));
    DRAW("glMultiDrawElements", 2 * g_unit, glMultiDrawElements_(GL_TRIANGLES, counts, GL_UNSIGNED_SHORT, offsets, 2));
    DRAW("glMultiDrawElementsBaseVertex", 2 * g_unit,
         glMultiDrawElementsBaseVertex_(GL_TRIANGLES, counts, GL_UNSIGNED_SHORT, offsets, 2, baseVertices));
    DRAW("glMultiDrawArraysIndirect", 2 * g_unit, glMultiDrawArraysIndirect_(GL_TRIANGLES, 0, 2, 0));
    DRAW("glMultiDrawElementsIndirect", 2 * g_unit,
         glMultiDrawElementsIndirect_(GL_TRIANGLES, GL_UNSIGNED_SHORT, elementsAt, 2, 0));
    DRAW("glMultiDrawArraysIndirectCountARB", 2 * g_unit, glMultiDrawArraysIndirectCount_(GL_TRIANGLES, 0, 0, 2, 0));
    DRAW("glMultiDrawElementsIndirectCountARB", 2 * g_unit,
         glMultiDrawElementsIndirectCount_(GL_TRIANGLES, GL_UNSIGNED_SHORT, elementsAt, 0, 2, 0));
    glEndQuery_(GL_TIME_ELAPSED);
    g_pass = -1;

    // The triangle captured by transform feedback, then drawn from there.
    GLuint capture = glCreateProgram();
    GLuint captureVertex = Compile(GL_VERTEX_SHADER, kVertex);
    glAttachShader(capture, captureVertex);
    const GLchar* const captured[] = {"gl_Position"};
    glTransformFeedbackVaryings(capture, 1, captured, GL_INTERLEAVED_ATTRIBS);
    Link(capture);
    GLuint feedback;
    glGenTransformFeedbacks(1, &feedback);
    glBindTransformFeedback(GL_TRANSFORM_FEEDBACK, feedback);
    glBindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, buffers[4]);
    glBufferData(GL_TRANSFORM_FEEDBACK_BUFFER, 3 * 4 * sizeof(float), 0, GL_STATIC_DRAW);
    glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, buffers[4]);
    glEnable(GL_RASTERIZER_DISCARD);
    glUseProgram(capture);
    glBeginTransformFeedback(GL_TRIANGLES);
    glDrawArrays_(GL_TRIANGLES, 0, 3);
    glEndTransformFeedback();
    glUseProgram(0);
    glDisable(GL_RASTERIZER_DISCARD);
    glBindTransformFeedback(GL_TRANSFORM_FEEDBACK, 0);
    printf("expect %u -1 1 -1 yes 3 -1 glDrawArrays (transform feedback capture)\n", capture);
    glBindVertexArray(vertexArrays[1]);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[4]);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, 0);
    glEnableVertexAttribArray(0);
    DRAW("glDrawTransformFeedback", g_unit, glDrawTransformFeedback_(GL_TRIANGLES, feedback));
    DRAW("glDrawTransformFeedbackInstanced", 2 * g_unit,
         glDrawTransformFeedbackInstanced_(GL_TRIANGLES, feedback, 2));
    DRAW("glDrawTransformFeedbackStream", g_unit, glDrawTransformFeedbackStream_(GL_TRIANGLES, feedback, 0));
    DRAW("glDrawTransformFeedbackStreamInstanced", 2 * g_unit,
         glDrawTransformFeedbackStreamInstanced_(GL_TRIANGLES, feedback, 0, 2));
    glBindVertexArray(vertexArrays[0]);

    // glDrawArrays as linked, with two outputs placed by glBindFragDataLocation.
    {
        GLuint p = glCreateProgram();
        GLuint v = Compile(GL_VERTEX_SHADER, kVertex);
        GLuint f = Compile(GL_FRAGMENT_SHADER,
                           "#version 410 core\n"
                           "out vec4 colour;\n"
                           "out vec4 spare;\n"
                           "void main() { colour = vec4(1.0); spare = vec4(gl_FragCoord.x); }\n");
        glAttachShader(p, v);
        glAttachShader(p, f);
        glBindFragDataLocation(p, 0, "colour");
        glBindFragDataLocation(p, 1, "spare");
        Link(p);
        glUseProgram(p);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glUseProgram(0);
        Expect(p, g_unit, -1, "glDrawArrays (linked)");
    }

    // A program pipeline of separable programs: the fragment stage's program is the one drawn.
    {
        char fragment[2048];
        const int k = g_next++;
        FragmentSource(fragment, sizeof fragment, k);
        const GLchar* vertexSource = kVertex;
        const GLchar* fragmentSource = fragment;
        GLuint v = glCreateShaderProgramv(GL_VERTEX_SHADER, 1, &vertexSource);
        GLuint f = glCreateShaderProgramv(GL_FRAGMENT_SHADER, 1, &fragmentSource);
        GLuint pipeline;
        glGenProgramPipelines(1, &pipeline);
        glUseProgramStages(pipeline, GL_VERTEX_SHADER_BIT, v);
        glUseProgramStages(pipeline, GL_FRAGMENT_SHADER_BIT, f);
        glBindProgramPipeline(pipeline);
        glDrawArrays_(GL_TRIANGLES, 0, 3);
        glBindProgramPipeline(0);
        Expect(f, g_unit, k, "glDrawArrays (program pipeline)");
    }

    glFinish();
    if (glGetError() != GL_NO_ERROR) {
        fprintf(stderr, "trace_check: a GL error was raised\n");
        return 1;
    }
    return 0;
}
