// Builds GL programs recorded by draw_trace.so on the GL driver this process loads (for the GPU
// view: Mesa's Intel or AMD driver under a no-op DRM shim, whose compiler prints each shader's
// statistics on standard error; Intel's name the GL program, GLSL<name>, AMD's name nothing).
//   compile_programs PROGRAM_FILE...
// One line per file on standard output:
//   program KEY name N linked        or   program KEY name N failed FIRST LINE OF THE LOG
//   program KEY name 0 nosource REASON
// KEY is the file's name without its folder and extension. Programs are built one at a time, each
// to the end of its native code, and each is followed on standard error by the line
//   compile_programs: end of program KEY
// so that what the compiler printed between two such lines belongs to the second program.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "egl_context.h"

static char* ReadFile(const char* path, size_t* size) {
    FILE* f = fopen(path, "rb");
    if (!f) return 0;
    fseek(f, 0, SEEK_END);
    const long n = ftell(f);
    fseek(f, 0, SEEK_SET);
    char* bytes = malloc((size_t)n + 1);
    if (!bytes || fread(bytes, 1, (size_t)n, f) != (size_t)n) {
        fclose(f);
        free(bytes);
        return 0;
    }
    fclose(f);
    bytes[n] = 0;
    *size = (size_t)n;
    return bytes;
}

static void KeyOf(const char* path, char* key, size_t size) {
    const char* base = strrchr(path, '/');
    base = base ? base + 1 : path;
    snprintf(key, size, "%s", base);
    char* dot = strrchr(key, '.');
    if (dot) *dot = 0;
}

static void FirstLine(char* log) {
    for (char* c = log; *c; ++c)
        if (*c == '\n' || *c == '\r') {
            *c = 0;
            break;
        }
}

// The driver may compile on a thread of its own after the link (radeonsi does): each program is
// waited for, so that one program's statistics are printed before its end line and none is lost
// at exit.
static void WaitForNativeCode(GLuint program) {
    const struct timespec pause = {0, 1000000};
    for (int k = 0; k < 600000; ++k) {
        GLint done = GL_TRUE;  // stays so where the driver has no parallel compile to ask about
        glGetProgramiv(program, GL_COMPLETION_STATUS_ARB, &done);
        if (done) return;
        nanosleep(&pause, 0);
    }
}

// Parses the recorded text (see draw_trace.c) and links it; prints the outcome line.
static void Build(const char* path) {
    char key[256];
    KeyOf(path, key, sizeof key);
    size_t size = 0;
    char* text = ReadFile(path, &size);
    if (!text) {
        printf("program %s name 0 nosource unreadable file\n", key);
        return;
    }
    if (!strncmp(text, "nosource ", 9)) {
        FirstLine(text);
        printf("program %s name 0 %s\n", key, text);
        free(text);
        return;
    }
    const GLuint program = glCreateProgram();
    char* at = text;
    char* const end = text + size;
    char log[4096] = "";
    int ok = 1;
    while (at < end && ok) {
        char* eol = memchr(at, '\n', (size_t)(end - at));
        if (!eol) break;
        *eol = 0;
        unsigned a = 0, b = 0;
        size_t bytes = 0;
        int used = 0;
        char name[512];
        if (sscanf(at, "separable %u", &a) == 1) {
            glProgramParameteri(program, GL_PROGRAM_SEPARABLE, a ? GL_TRUE : GL_FALSE);
            at = eol + 1;
        } else if (sscanf(at, "attrib %u %511s", &a, name) == 2) {
            glBindAttribLocation(program, a, name);
            at = eol + 1;
        } else if (sscanf(at, "fragdata %u %u %511s", &a, &b, name) == 3) {
            glBindFragDataLocationIndexed(program, a, b, name);
            at = eol + 1;
        } else if (sscanf(at, "stage %x %zu%n", &a, &bytes, &used) == 2 && eol + 1 + bytes <= end) {
            const GLchar* source = eol + 1;
            const GLint length = (GLint)bytes;
            const GLuint shader = glCreateShader(a);
            glShaderSource(shader, 1, &source, &length);
            glCompileShader(shader);
            GLint compiled = GL_FALSE;
            glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
            if (!compiled) {
                glGetShaderInfoLog(shader, sizeof log, 0, log);
                ok = 0;
            }
            glAttachShader(program, shader);
            glDeleteShader(shader);
            at = eol + 1 + bytes + 1;  // the source, then its closing newline
        } else {
            snprintf(log, sizeof log, "unreadable line: %.200s", at);
            ok = 0;
        }
    }
    if (ok) {
        glLinkProgram(program);  // the driver compiles its native code here (shader precompile)
        GLint linked = GL_FALSE;
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
        if (!linked) {
            glGetProgramInfoLog(program, sizeof log, 0, log);
            ok = 0;
        }
        WaitForNativeCode(program);
    }
    FirstLine(log);
    fprintf(stderr, "compile_programs: end of program %s\n", key);
    fflush(stderr);
    if (ok)
        printf("program %s name %u linked\n", key, program);
    else
        printf("program %s name %u failed %s\n", key, program, log[0] ? log : "(no log)");
    fflush(stdout);
    free(text);
}

int main(int argc, char** argv) {
    if (!MakeSurfacelessContext()) {
        fprintf(stderr, "compile_programs: no OpenGL core context from EGL\n");
        return 1;
    }
    for (int i = 1; i < argc; ++i) Build(argv[i]);
    return 0;
}
