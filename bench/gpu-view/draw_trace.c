// LD_PRELOAD library of the GPU view: for every GL program bound at a draw, the draws made with it
// and the fragments they shaded, filed under the pass open at the draw, and the program's
// sources as it was linked, so that another driver can build the very same program.
//
// Fragments: a GL_FRAGMENT_SHADER_INVOCATIONS query around each draw (needs a driver that renders
// and offers ARB_pipeline_statistics_query, such as llvmpipe; discarded fragments count), and
// vertices: a GL_VERTEX_SHADER_INVOCATIONS query alongside (culled primitives' vertices count).
// Passes: a draw belongs to the GL_TIME_ELAPSED query open around it; the n-th query name first
// begun is pass n. Draws outside any such query are pass -1.
// Every draw entry point of GL 4.6 is wrapped, both where it is linked directly and where it is
// looked up (eglGetProcAddress, glXGetProcAddress[ARB], ARB and EXT names included).
// Frames: vrkhost render inserts the debug marker "vrkhost: the clip starts" once, after its
// warm-up, and "vrkhost: frame N" before frame N (1 for the clip's first; draws before it are
// frame 0). GPU_VIEW_FROM=N counts in draws.txt only the draws of frames N onwards (without it,
// every draw after the clip's start), so that a plugin's steady frames can be told from its first.
//
// Written at exit into the folder GPU_VIEW_TRACE:
//   draws.txt        "timers N" (pass timer queries seen), "frames FIRST LAST" (the frames counted,
//                    when vrkhost numbered them), then one line per program and pass:
//                    record KEY names N[,N...] pass P draws D fragments F counted yes|no vertices V
//   frames.txt       every frame of the clip, counted or not: "frame N " and a record line as
//                    above, per program and pass drawn in the frame
//   programs/KEY.txt the program: "separable 0|1", then "attrib INDEX NAME", "fragdata COLOR
//                    INDEX NAME" lines, then per shader "stage TYPE BYTES" and BYTES of source;
//                    or "nosource REASON" when the program was not linked from sources seen here.
// KEY is a hash of that text: programs linked alike in two processes get the same key.
#define _GNU_SOURCE
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#include <EGL/egl.h>
#include <dlfcn.h>
#include <errno.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

typedef void (*GLproc)(void);

// ---------------------------------------------------------------- the wrapped entry points
// Every function this library defines under a GL name; eglGetProcAddress and glXGetProcAddress
// hand these back in place of the driver's, whose pointer is kept as the real one.
#define DRAW_ENTRIES(X)                                                                                   \
    X(glDrawArrays) X(glDrawArraysInstanced) X(glDrawArraysInstancedBaseInstance) X(glDrawArraysIndirect) \
    X(glDrawElements) X(glDrawElementsInstanced) X(glDrawElementsInstancedBaseInstance)                   \
    X(glDrawElementsBaseVertex) X(glDrawElementsInstancedBaseVertex)                                      \
    X(glDrawElementsInstancedBaseVertexBaseInstance) X(glDrawElementsIndirect) X(glDrawRangeElements)     \
    X(glDrawRangeElementsBaseVertex) X(glMultiDrawArrays) X(glMultiDrawElements)                          \
    X(glMultiDrawElementsBaseVertex) X(glMultiDrawArraysIndirect) X(glMultiDrawElementsIndirect)          \
    X(glMultiDrawArraysIndirectCount) X(glMultiDrawElementsIndirectCount) X(glDrawTransformFeedback)      \
    X(glDrawTransformFeedbackInstanced) X(glDrawTransformFeedbackStream)                                  \
    X(glDrawTransformFeedbackStreamInstanced)
#define STATE_ENTRIES(X)                                                                                  \
    X(glCreateShader) X(glShaderSource) X(glCreateProgram) X(glAttachShader) X(glDetachShader)            \
    X(glBindAttribLocation) X(glBindFragDataLocation) X(glBindFragDataLocationIndexed)                    \
    X(glProgramParameteri) X(glLinkProgram) X(glProgramBinary) X(glCreateShaderProgramv) X(glUseProgram)  \
    X(glBindProgramPipeline) X(glUseProgramStages) X(glBeginQuery) X(glBeginQueryIndexed) X(glEndQuery)   \
    X(glEndQueryIndexed) X(glDebugMessageInsert)
// Called by this library only, never wrapped.
#define HELPER_ENTRIES(X)                                                                                 \
    X(glGetProgramiv) X(glGetIntegerv) X(glGetStringi) X(glGenQueries) X(glGetQueryiv)                    \
    X(glGetQueryObjectui64v) X(glBindBuffer)

enum {
#define AS_ENUM(N) E_##N,
    DRAW_ENTRIES(AS_ENUM) STATE_ENTRIES(AS_ENUM) HELPER_ENTRIES(AS_ENUM)
#undef AS_ENUM
    kEntries,
    kFirstHelper = E_glGetProgramiv
};
static const char* const kNames[kEntries] = {
#define AS_NAME(N) #N,
    DRAW_ENTRIES(AS_NAME) STATE_ENTRIES(AS_NAME) HELPER_ENTRIES(AS_NAME)
#undef AS_NAME
};
static const GLproc kWrappers[kFirstHelper] = {
#define AS_WRAPPER(N) (GLproc)N,
    DRAW_ENTRIES(AS_WRAPPER) STATE_ENTRIES(AS_WRAPPER)
#undef AS_WRAPPER
};
static GLproc g_real[kEntries];

static GLproc (*g_eglLookup)(const char*);  // the real eglGetProcAddress, once known

static GLproc Real(int e) {
    if (!g_real[e]) g_real[e] = (GLproc)dlsym(RTLD_NEXT, kNames[e]);
    if (!g_real[e]) {
        if (!g_eglLookup) g_eglLookup = (GLproc(*)(const char*))dlsym(RTLD_NEXT, "eglGetProcAddress");
        if (g_eglLookup) g_real[e] = g_eglLookup(kNames[e]);
    }
    if (!g_real[e]) {
        fprintf(stderr, "draw_trace: no entry point %s\n", kNames[e]);
        abort();
    }
    return g_real[e];
}
#define REAL(N) ((__typeof__(&N))Real(E_##N))

// The wrapper for a looked-up name (a core name or its ARB / EXT alias), keeping the driver's
// pointer as the real one; other names pass through.
static GLproc Wrap(const char* name, GLproc found) {
    if (!found || !name) return found;
    size_t n = strlen(name);
    if (n > 3 && (!strcmp(name + n - 3, "ARB") || !strcmp(name + n - 3, "EXT"))) n -= 3;
    for (int e = 0; e < kFirstHelper; ++e) {
        if (strlen(kNames[e]) == n && !strncmp(kNames[e], name, n)) {
            if (!g_real[e]) g_real[e] = found;
            return kWrappers[e];
        }
    }
    for (int e = kFirstHelper; e < kEntries; ++e)
        if (!g_real[e] && !strcmp(kNames[e], name)) g_real[e] = found;
    return found;
}

EGLAPI __eglMustCastToProperFunctionPointerType EGLAPIENTRY eglGetProcAddress(const char* name) {
    if (!g_eglLookup) g_eglLookup = (GLproc(*)(const char*))dlsym(RTLD_NEXT, "eglGetProcAddress");
    return g_eglLookup ? Wrap(name, g_eglLookup(name)) : 0;
}
GLproc glXGetProcAddressARB(const GLubyte* name);
GLproc glXGetProcAddressARB(const GLubyte* name) {
    static GLproc (*real)(const GLubyte*);
    if (!real) real = (GLproc(*)(const GLubyte*))dlsym(RTLD_NEXT, "glXGetProcAddressARB");
    return real ? Wrap((const char*)name, real(name)) : 0;
}
GLproc glXGetProcAddress(const GLubyte* name);
GLproc glXGetProcAddress(const GLubyte* name) {
    static GLproc (*real)(const GLubyte*);
    if (!real) real = (GLproc(*)(const GLubyte*))dlsym(RTLD_NEXT, "glXGetProcAddress");
    return real ? Wrap((const char*)name, real(name)) : 0;
}

// ---------------------------------------------------------------- small growable tables
static void* Grow(void* items, size_t* capacity, size_t needed, size_t itemSize) {
    if (needed <= *capacity) return items;
    size_t c = *capacity ? *capacity : 64;
    while (c < needed) c *= 2;
    char* grown = realloc(items, c * itemSize);
    if (!grown) abort();
    memset(grown + *capacity * itemSize, 0, (c - *capacity) * itemSize);
    *capacity = c;
    return grown;
}

typedef struct {
    char* text;
    size_t length, capacity;
} Text;

static void Append(Text* t, const char* bytes, size_t n) {
    if (t->length + n + 1 > t->capacity) {
        t->capacity = (t->length + n + 1) * 2;
        t->text = realloc(t->text, t->capacity);
        if (!t->text) abort();
    }
    memcpy(t->text + t->length, bytes, n);
    t->length += n;
    t->text[t->length] = 0;
}
static void Appendf(Text* t, const char* format, ...) {
    char line[1024];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (n > 0) Append(t, line, (size_t)n < sizeof line ? (size_t)n : sizeof line - 1);
}

static uint64_t Fnv(const char* bytes, size_t n) {
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < n; ++i) h = (h ^ (unsigned char)bytes[i]) * 1099511628211ull;
    return h;
}

// ---------------------------------------------------------------- shaders, programs, records
enum { kMaxName = 1 << 20, kMaxPasses = 64, kMaxNames = 8 };

typedef struct {
    GLenum type;
    Text source;
} Shader;
typedef struct {
    GLuint* attached;
    size_t attachedCount, attachedCapacity;
    Text bindings;  // attrib / fragdata lines, applied at every link
    int separable;
    int record;  // 1 + index into g_records of the executable in use; 0 none
} Program;
typedef struct {
    uint64_t key;
    Text text;
    GLuint names[kMaxNames];
    int nameCount;
    uint64_t draws[kMaxPasses + 1], fragments[kMaxPasses + 1];  // [0] is outside any pass
    uint64_t vertices[kMaxPasses + 1];  // 0 where the plugin's own query held the target
    uint64_t frameDraws[kMaxPasses + 1], frameFragments[kMaxPasses + 1], frameVertices[kMaxPasses + 1];
    int uncounted;
} Record;

static Shader* g_shaders;
static size_t g_shaderCapacity;
static Program* g_programs;
static size_t g_programCapacity;
static Record* g_records;
static size_t g_recordCount, g_recordCapacity;
static GLuint* g_pipelineFragment;  // per pipeline, its fragment-stage program
static size_t g_pipelineCapacity;
static GLuint g_program, g_pipeline;
static GLuint g_passQueries[kMaxPasses];
static int g_passCount, g_pass = -1;
static pid_t g_drawingProcess;
static unsigned g_frame, g_firstCounted, g_lastCounted;  // frames as vrkhost numbers them
static Text g_frameLog;  // frames.txt

static Shader* ShaderAt(GLuint s) {
    if (s == 0 || s >= kMaxName) return 0;
    g_shaders = Grow(g_shaders, &g_shaderCapacity, (size_t)s + 1, sizeof *g_shaders);
    return &g_shaders[s];
}
static Program* ProgramAt(GLuint p) {
    if (p == 0 || p >= kMaxName) return 0;
    g_programs = Grow(g_programs, &g_programCapacity, (size_t)p + 1, sizeof *g_programs);
    return &g_programs[p];
}
static GLuint* PipelineAt(GLuint p) {
    if (p == 0 || p >= kMaxName) return 0;
    g_pipelineFragment = Grow(g_pipelineFragment, &g_pipelineCapacity, (size_t)p + 1, sizeof *g_pipelineFragment);
    return &g_pipelineFragment[p];
}

// The record for a program text, made on first sight; the program name joins its names.
static int RecordFor(Text* text, GLuint name) {
    const uint64_t key = Fnv(text->text, text->length);
    size_t i = 0;
    while (i < g_recordCount && g_records[i].key != key) ++i;
    if (i == g_recordCount) {
        g_records = Grow(g_records, &g_recordCapacity, g_recordCount + 1, sizeof *g_records);
        g_records[i].key = key;
        g_records[i].text = *text;
        ++g_recordCount;
    } else {
        free(text->text);
    }
    Record* r = &g_records[i];
    int known = 0;
    for (int k = 0; k < r->nameCount; ++k) known |= r->names[k] == name;
    if (!known && r->nameCount < kMaxNames) r->names[r->nameCount++] = name;
    return (int)i + 1;
}

static void SnapshotLinked(GLuint p) {
    Program* program = ProgramAt(p);
    if (!program) return;
    Text t = {0};
    Appendf(&t, "separable %d\n", program->separable);
    if (program->bindings.length) Append(&t, program->bindings.text, program->bindings.length);
    for (size_t k = 0; k < program->attachedCount; ++k) {
        Shader* s = ShaderAt(program->attached[k]);
        if (!s) continue;
        Appendf(&t, "stage 0x%04x %zu\n", s->type, s->source.length);
        if (s->source.length) Append(&t, s->source.text, s->source.length);
        Append(&t, "\n", 1);
    }
    program->record = RecordFor(&t, p);
}

static void SnapshotWithoutSource(GLuint p, const char* reason) {
    Program* program = ProgramAt(p);
    if (!program) return;
    Text t = {0};
    Appendf(&t, "nosource %s (program %u)\n", reason, p);
    program->record = RecordFor(&t, p);
}

GLAPI GLuint APIENTRY glCreateShader(GLenum type) {
    GLuint s = REAL(glCreateShader)(type);
    Shader* shader = ShaderAt(s);
    if (shader) {
        shader->type = type;
        shader->source.length = 0;
    }
    return s;
}
GLAPI void APIENTRY glShaderSource(GLuint s, GLsizei count, const GLchar* const* strings, const GLint* lengths) {
    REAL(glShaderSource)(s, count, strings, lengths);
    Shader* shader = ShaderAt(s);
    if (!shader || !strings) return;
    shader->source.length = 0;
    for (GLsizei i = 0; i < count; ++i)
        if (strings[i])
            Append(&shader->source, strings[i], lengths && lengths[i] >= 0 ? (size_t)lengths[i] : strlen(strings[i]));
}
GLAPI GLuint APIENTRY glCreateProgram(void) {
    GLuint p = REAL(glCreateProgram)();
    Program* program = ProgramAt(p);
    if (program) {  // a reused name starts afresh
        program->attachedCount = 0;
        program->bindings.length = 0;
        program->separable = 0;
        program->record = 0;
    }
    return p;
}
GLAPI void APIENTRY glAttachShader(GLuint p, GLuint s) {
    REAL(glAttachShader)(p, s);
    Program* program = ProgramAt(p);
    if (!program || !ShaderAt(s)) return;
    program->attached = Grow(program->attached, &program->attachedCapacity, program->attachedCount + 1, sizeof(GLuint));
    program->attached[program->attachedCount++] = s;
}
GLAPI void APIENTRY glDetachShader(GLuint p, GLuint s) {
    REAL(glDetachShader)(p, s);
    Program* program = ProgramAt(p);
    if (!program) return;
    for (size_t k = 0; k < program->attachedCount; ++k) {
        if (program->attached[k] != s) continue;
        memmove(&program->attached[k], &program->attached[k + 1], (program->attachedCount - k - 1) * sizeof(GLuint));
        --program->attachedCount;
        break;
    }
}
GLAPI void APIENTRY glBindAttribLocation(GLuint p, GLuint index, const GLchar* name) {
    REAL(glBindAttribLocation)(p, index, name);
    Program* program = ProgramAt(p);
    if (program && name) Appendf(&program->bindings, "attrib %u %s\n", index, name);
}
GLAPI void APIENTRY glBindFragDataLocationIndexed(GLuint p, GLuint color, GLuint index, const GLchar* name) {
    REAL(glBindFragDataLocationIndexed)(p, color, index, name);
    Program* program = ProgramAt(p);
    if (program && name) Appendf(&program->bindings, "fragdata %u %u %s\n", color, index, name);
}
GLAPI void APIENTRY glBindFragDataLocation(GLuint p, GLuint color, const GLchar* name) {
    REAL(glBindFragDataLocation)(p, color, name);
    Program* program = ProgramAt(p);
    if (program && name) Appendf(&program->bindings, "fragdata %u 0 %s\n", color, name);
}
GLAPI void APIENTRY glProgramParameteri(GLuint p, GLenum pname, GLint value) {
    REAL(glProgramParameteri)(p, pname, value);
    Program* program = ProgramAt(p);
    if (program && pname == GL_PROGRAM_SEPARABLE) program->separable = value != 0;
}
GLAPI void APIENTRY glLinkProgram(GLuint p) {
    REAL(glLinkProgram)(p);
    GLint linked = GL_FALSE;
    REAL(glGetProgramiv)(p, GL_LINK_STATUS, &linked);
    if (linked == GL_TRUE) SnapshotLinked(p);  // a failed link keeps the executable in use
}
GLAPI void APIENTRY glProgramBinary(GLuint p, GLenum format, const void* binary, GLsizei length) {
    REAL(glProgramBinary)(p, format, binary, length);
    SnapshotWithoutSource(p, "loaded with glProgramBinary");
}
GLAPI GLuint APIENTRY glCreateShaderProgramv(GLenum type, GLsizei count, const GLchar* const* strings) {
    GLuint p = REAL(glCreateShaderProgramv)(type, count, strings);
    Program* program = ProgramAt(p);
    if (!program || !strings) return p;
    Text source = {0};
    for (GLsizei i = 0; i < count; ++i)
        if (strings[i]) Append(&source, strings[i], strlen(strings[i]));
    Text t = {0};
    Appendf(&t, "separable 1\nstage 0x%04x %zu\n", type, source.length);
    if (source.length) Append(&t, source.text, source.length);
    Append(&t, "\n", 1);
    free(source.text);
    program->record = RecordFor(&t, p);
    return p;
}
GLAPI void APIENTRY glUseProgram(GLuint p) {
    REAL(glUseProgram)(p);
    g_program = p;
}
GLAPI void APIENTRY glBindProgramPipeline(GLuint pipeline) {
    REAL(glBindProgramPipeline)(pipeline);
    g_pipeline = pipeline;
}
GLAPI void APIENTRY glUseProgramStages(GLuint pipeline, GLbitfield stages, GLuint p) {
    REAL(glUseProgramStages)(pipeline, stages, p);
    GLuint* fragment = PipelineAt(pipeline);
    if (fragment && (stages & GL_FRAGMENT_SHADER_BIT)) *fragment = p;
}

// ---------------------------------------------------------------- passes
static void PassBegins(GLenum target, GLuint id) {
    if (target != GL_TIME_ELAPSED) return;
    int k = 0;
    while (k < g_passCount && g_passQueries[k] != id) ++k;
    if (k == g_passCount && g_passCount < kMaxPasses) g_passQueries[g_passCount++] = id;
    g_pass = k < kMaxPasses ? k : -1;
}
GLAPI void APIENTRY glBeginQuery(GLenum target, GLuint id) {
    REAL(glBeginQuery)(target, id);
    PassBegins(target, id);
}
GLAPI void APIENTRY glBeginQueryIndexed(GLenum target, GLuint index, GLuint id) {
    REAL(glBeginQueryIndexed)(target, index, id);
    PassBegins(target, id);
}
GLAPI void APIENTRY glEndQuery(GLenum target) {
    REAL(glEndQuery)(target);
    if (target == GL_TIME_ELAPSED) g_pass = -1;
}
GLAPI void APIENTRY glEndQueryIndexed(GLenum target, GLuint index) {
    REAL(glEndQueryIndexed)(target, index);
    if (target == GL_TIME_ELAPSED) g_pass = -1;
}

// ---------------------------------------------------------------- frames
static void AppendRecordLine(Text* t, const Record* r, int pass, uint64_t draws, uint64_t fragments,
                             uint64_t vertices) {
    char names[128] = "";
    for (int k = 0; k < r->nameCount; ++k) {
        const size_t used = strlen(names);
        snprintf(names + used, sizeof names - used, "%s%u", k ? "," : "", r->names[k]);
    }
    Appendf(t, "record %016llx names %s pass %d draws %llu fragments %llu counted %s vertices %llu\n",
            (unsigned long long)r->key, names, pass, (unsigned long long)draws, (unsigned long long)fragments,
            r->uncounted ? "no" : "yes", (unsigned long long)vertices);
}

// The frame's draws into frames.txt; the counters start afresh for the next frame.
static void CloseFrame(void) {
    for (size_t i = 0; i < g_recordCount; ++i) {
        Record* r = &g_records[i];
        for (int pass = -1; pass < kMaxPasses; ++pass) {
            if (!r->frameDraws[pass + 1]) continue;
            Appendf(&g_frameLog, "frame %u ", g_frame);
            AppendRecordLine(&g_frameLog, r, pass, r->frameDraws[pass + 1], r->frameFragments[pass + 1],
                             r->frameVertices[pass + 1]);
        }
        memset(r->frameDraws, 0, sizeof r->frameDraws);
        memset(r->frameFragments, 0, sizeof r->frameFragments);
        memset(r->frameVertices, 0, sizeof r->frameVertices);
    }
}

static int Counted(unsigned frame) {
    static int from = -1;
    if (from < 0) {
        const char* text = getenv("GPU_VIEW_FROM");
        from = text ? atoi(text) : 0;
        if (from < 0) from = 0;
    }
    return frame >= (unsigned)from;
}

// vrkhost render's markers (see the top). At the clip's start, draws so far were a warm-up
// instance's, and the clip's instance numbers its pass timers afresh.
GLAPI void APIENTRY glDebugMessageInsert(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei length,
                                         const GLchar* buf) {
    REAL(glDebugMessageInsert)(source, type, id, severity, length, buf);
    unsigned frame = 0;
    if (buf && sscanf(buf, "vrkhost: frame %u", &frame) == 1) {
        CloseFrame();
        g_frame = frame;
        if (Counted(frame)) {
            if (!g_firstCounted) g_firstCounted = frame;
            g_lastCounted = frame;
        }
        return;
    }
    if (!buf || strcmp(buf, "vrkhost: the clip starts") != 0) return;
    for (size_t r = 0; r < g_recordCount; ++r) {
        memset(g_records[r].draws, 0, sizeof g_records[r].draws);
        memset(g_records[r].fragments, 0, sizeof g_records[r].fragments);
        memset(g_records[r].vertices, 0, sizeof g_records[r].vertices);
    }
    CloseFrame();
    g_frameLog.length = 0;
    g_frame = g_firstCounted = g_lastCounted = 0;
    g_passCount = 0;
    g_pass = -1;
}

// ---------------------------------------------------------------- draws
// The counting query of each GL context drawn in (query names are not shared between contexts).
typedef struct {
    void* context;
    int state;  // 1 usable, -1 the driver does not count fragments
    int queryBuffers;  // whether a query buffer binding exists (it would take the result)
    GLuint query, vertexQuery;
} Counter;
enum { kMaxContexts = 16 };
static Counter g_counters[kMaxContexts];
static Counter* g_counter;  // the current context's, set by BeginDraw
static int g_drawDepth;

static int HasExtension(const char* name) {
    GLint count = 0;
    REAL(glGetIntegerv)(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
        const GLubyte* e = REAL(glGetStringi)(GL_EXTENSIONS, (GLuint)i);
        if (e && !strcmp((const char*)e, name)) return 1;
    }
    return 0;
}

static void* CurrentContext(void) {
    static void* (*egl)(void);
    static void* (*glx)(void);
    if (!egl) egl = (void* (*)(void))dlsym(RTLD_DEFAULT, "eglGetCurrentContext");
    if (!glx) glx = (void* (*)(void))dlsym(RTLD_DEFAULT, "glXGetCurrentContext");
    void* context = egl ? egl() : 0;
    return context ? context : glx ? glx() : 0;
}

static Counter* CurrentCounter(void) {
    void* context = CurrentContext();
    int k = 0;
    while (k < kMaxContexts && g_counters[k].context && g_counters[k].context != context) ++k;
    if (k == kMaxContexts) return 0;
    Counter* c = &g_counters[k];
    if (!c->context) {
        c->context = context;
        GLint major = 0, minor = 0;
        REAL(glGetIntegerv)(GL_MAJOR_VERSION, &major);
        REAL(glGetIntegerv)(GL_MINOR_VERSION, &minor);
        const int version = major * 10 + minor;
        c->state = version >= 46 || HasExtension("GL_ARB_pipeline_statistics_query") ? 1 : -1;
        c->queryBuffers = version >= 44 || HasExtension("GL_ARB_query_buffer_object");
        if (c->state == 1) REAL(glGenQueries)(1, &c->query);
        if (c->state == 1) REAL(glGenQueries)(1, &c->vertexQuery);
        if (c->state != 1) fprintf(stderr, "draw_trace: the driver cannot count fragments shaded\n");
    }
    return c->state == 1 ? c : 0;
}

// What BeginDraw counts: bit 0 the fragments, bit 1 the vertices.
enum { kCountFragments = 1, kCountVertices = 2 };

// Begins the query of `target` unless a query of the plugin's own holds it (that one keeps its
// place).
static int BeginCounting(GLenum target, GLuint query) {
    GLint open = 0;
    REAL(glGetQueryiv)(target, GL_CURRENT_QUERY, &open);
    if (open) return 0;
    REAL(glBeginQuery)(target, query);
    return 1;
}

static int BeginDraw(void) {
    if (g_drawDepth++ > 0) return 0;
    g_counter = CurrentCounter();
    if (!g_counter) return 0;
    return (BeginCounting(GL_FRAGMENT_SHADER_INVOCATIONS, g_counter->query) ? kCountFragments : 0) |
           (BeginCounting(GL_VERTEX_SHADER_INVOCATIONS, g_counter->vertexQuery) ? kCountVertices : 0);
}

static GLuint64 EndCounting(GLenum target, GLuint query) {
    GLuint64 result = 0;
    REAL(glEndQuery)(target);
    GLint queryBuffer = 0;
    if (g_counter->queryBuffers) REAL(glGetIntegerv)(GL_QUERY_BUFFER_BINDING, &queryBuffer);
    if (queryBuffer) REAL(glBindBuffer)(GL_QUERY_BUFFER, 0);
    REAL(glGetQueryObjectui64v)(query, GL_QUERY_RESULT, &result);
    if (queryBuffer) REAL(glBindBuffer)(GL_QUERY_BUFFER, (GLuint)queryBuffer);
    return result;
}

static void EndDraw(int counting) {
    if (--g_drawDepth > 0) return;
    const GLuint64 fragments =
        counting & kCountFragments ? EndCounting(GL_FRAGMENT_SHADER_INVOCATIONS, g_counter->query) : 0;
    const GLuint64 vertices =
        counting & kCountVertices ? EndCounting(GL_VERTEX_SHADER_INVOCATIONS, g_counter->vertexQuery) : 0;
    GLuint p = g_program;
    if (!p) {
        GLuint* fragment = PipelineAt(g_pipeline);
        p = fragment ? *fragment : 0;
    }
    Program* program = ProgramAt(p);
    if (!program) {  // no program: nothing is shaded
        static int told;
        if (p && !told++) fprintf(stderr, "draw_trace: program name %u too large to follow; its draws are lost\n", p);
        return;
    }
    if (!program->record) SnapshotWithoutSource(p, "linked before the trace began");
    Record* r = &g_records[program->record - 1];
    r->frameDraws[g_pass + 1] += 1;
    r->frameFragments[g_pass + 1] += fragments;
    r->frameVertices[g_pass + 1] += vertices;
    if (Counted(g_frame)) {
        r->draws[g_pass + 1] += 1;
        r->fragments[g_pass + 1] += fragments;
        r->vertices[g_pass + 1] += vertices;
    }
    r->uncounted |= !(counting & kCountFragments);
    g_drawingProcess = getpid();
}

#define DRAW(N, PARAMS, ARGS)       \
    GLAPI void APIENTRY N PARAMS {  \
        const int counting = BeginDraw(); \
        REAL(N) ARGS;               \
        EndDraw(counting);          \
    }
DRAW(glDrawArrays, (GLenum m, GLint f, GLsizei c), (m, f, c))
DRAW(glDrawArraysInstanced, (GLenum m, GLint f, GLsizei c, GLsizei n), (m, f, c, n))
DRAW(glDrawArraysInstancedBaseInstance, (GLenum m, GLint f, GLsizei c, GLsizei n, GLuint b), (m, f, c, n, b))
DRAW(glDrawArraysIndirect, (GLenum m, const void* i), (m, i))
DRAW(glDrawElements, (GLenum m, GLsizei c, GLenum t, const void* i), (m, c, t, i))
DRAW(glDrawElementsInstanced, (GLenum m, GLsizei c, GLenum t, const void* i, GLsizei n), (m, c, t, i, n))
DRAW(glDrawElementsInstancedBaseInstance, (GLenum m, GLsizei c, GLenum t, const void* i, GLsizei n, GLuint b),
     (m, c, t, i, n, b))
DRAW(glDrawElementsBaseVertex, (GLenum m, GLsizei c, GLenum t, const void* i, GLint v), (m, c, t, i, v))
DRAW(glDrawElementsInstancedBaseVertex, (GLenum m, GLsizei c, GLenum t, const void* i, GLsizei n, GLint v),
     (m, c, t, i, n, v))
DRAW(glDrawElementsInstancedBaseVertexBaseInstance,
     (GLenum m, GLsizei c, GLenum t, const void* i, GLsizei n, GLint v, GLuint b), (m, c, t, i, n, v, b))
DRAW(glDrawElementsIndirect, (GLenum m, GLenum t, const void* i), (m, t, i))
DRAW(glDrawRangeElements, (GLenum m, GLuint a, GLuint b, GLsizei c, GLenum t, const void* i), (m, a, b, c, t, i))
DRAW(glDrawRangeElementsBaseVertex, (GLenum m, GLuint a, GLuint b, GLsizei c, GLenum t, const void* i, GLint v),
     (m, a, b, c, t, i, v))
DRAW(glMultiDrawArrays, (GLenum m, const GLint* f, const GLsizei* c, GLsizei n), (m, f, c, n))
DRAW(glMultiDrawElements, (GLenum m, const GLsizei* c, GLenum t, const void* const* i, GLsizei n), (m, c, t, i, n))
DRAW(glMultiDrawElementsBaseVertex,
     (GLenum m, const GLsizei* c, GLenum t, const void* const* i, GLsizei n, const GLint* v), (m, c, t, i, n, v))
DRAW(glMultiDrawArraysIndirect, (GLenum m, const void* i, GLsizei n, GLsizei s), (m, i, n, s))
DRAW(glMultiDrawElementsIndirect, (GLenum m, GLenum t, const void* i, GLsizei n, GLsizei s), (m, t, i, n, s))
DRAW(glMultiDrawArraysIndirectCount, (GLenum m, const void* i, GLintptr d, GLsizei n, GLsizei s), (m, i, d, n, s))
DRAW(glMultiDrawElementsIndirectCount, (GLenum m, GLenum t, const void* i, GLintptr d, GLsizei n, GLsizei s),
     (m, t, i, d, n, s))
DRAW(glDrawTransformFeedback, (GLenum m, GLuint id), (m, id))
DRAW(glDrawTransformFeedbackInstanced, (GLenum m, GLuint id, GLsizei n), (m, id, n))
DRAW(glDrawTransformFeedbackStream, (GLenum m, GLuint id, GLuint s), (m, id, s))
DRAW(glDrawTransformFeedbackStreamInstanced, (GLenum m, GLuint id, GLuint s, GLsizei n), (m, id, s, n))
#undef DRAW

// ---------------------------------------------------------------- the report
__attribute__((destructor)) static void WriteTrace(void) {
    const char* folder = getenv("GPU_VIEW_TRACE");
    // Only the process that drew writes: a child that forked and exits writes nothing.
    if (!folder || !g_drawingProcess || g_drawingProcess != getpid()) return;
    char path[4096];
    snprintf(path, sizeof path, "%s/programs", folder);
    if (mkdir(path, 0777) != 0 && errno != EEXIST) {
        fprintf(stderr, "draw_trace: cannot make %s\n", path);
        return;
    }
    snprintf(path, sizeof path, "%s/draws.txt", folder);
    FILE* draws = fopen(path, "w");
    if (!draws) {
        fprintf(stderr, "draw_trace: cannot write %s\n", path);
        return;
    }
    fprintf(draws, "timers %d\n", g_passCount);
    if (g_firstCounted) fprintf(draws, "frames %u %u\n", g_firstCounted, g_lastCounted);
    Text lines = {0};
    for (size_t i = 0; i < g_recordCount; ++i) {
        const Record* r = &g_records[i];
        int drawn = 0;
        lines.length = 0;
        for (int pass = -1; pass < kMaxPasses; ++pass) {
            if (!r->draws[pass + 1]) continue;
            drawn = 1;
            AppendRecordLine(&lines, r, pass, r->draws[pass + 1], r->fragments[pass + 1], r->vertices[pass + 1]);
        }
        if (!drawn) continue;  // linked but never drawn in the frames counted: of no cost here
        fputs(lines.text, draws);
        snprintf(path, sizeof path, "%s/programs/%016llx.txt", folder, (unsigned long long)r->key);
        FILE* program = fopen(path, "w");
        if (program) {
            fwrite(r->text.text, 1, r->text.length, program);
            fclose(program);
        }
    }
    fclose(draws);
    free(lines.text);
    CloseFrame();
    snprintf(path, sizeof path, "%s/frames.txt", folder);
    FILE* frames = fopen(path, "w");
    if (!frames) {
        fprintf(stderr, "draw_trace: cannot write %s\n", path);
        return;
    }
    if (g_frameLog.length) fwrite(g_frameLog.text, 1, g_frameLog.length, frames);
    fclose(frames);
}
