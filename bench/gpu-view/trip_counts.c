// LD_PRELOAD library of the GPU view's measured execution: how often each loop and branch side of
// every fragment program runs, per group of 16 pixels, on the frames asked for. A GPU runs a
// group's pixels together, so a group pays a loop as many trips as its busiest pixel and a
// branch side whenever any pixel enters it; llvmpipe's own thread groups are narrower, so the
// groups are formed here: the pixels of one primitive in one 4 x 4 cell of the window.
//
// Each fragment shader is rewritten at glShaderSource into a counting one (the application sees
// nothing else change): every loop body, both sides of every if (an else is added where there is
// none), both operands of every ?: and the right operand of every && and || (rewritten as ?: so
// that both outcomes are seen) add 1 to a counter of their own; the original main runs as a
// function, and a new main hands the counters to a table in a storage buffer: per group, the
// largest count of its pixels (atomicMax; for a branch side outside any loop that is 1 where any
// pixel entered it). A discard hands them over first: a discarded pixel's work still happened.
// A function that counts is copied once per call site, each copy with counters of its own, as
// the compiler inlines it: a loop in a function called twice shows as two loops. Code the
// preprocessor leaves out or nothing calls is found after the link (every counter reads a
// uniform of its own, and only the live ones stay active) and left out of the structure.
//
// After each draw with a counting program, on the counted frames only, the table is read back
// (a CPU wait: this is a measuring build) and summed per program, then cleared. Frames: after
// vrkhost's mark "vrkhost: the clip starts", frame n is the n-th glFinish (vrkhost render ends
// every frame with one) or, with GPU_VIEW_TRIPS_FRAME_MARK=TEXT, what follows the n-th debug
// message starting with TEXT. GPU_VIEW_TRIPS_FROM=N (1) and GPU_VIEW_TRIPS_TO=M (none) bound the
// counted frames.
//
// Written at exit to the file GPU_VIEW_TRIPS (and, with GPU_VIEW_TRIPS_PROGRAMS=DIR, each program
// drawn on the counted frames as DIR/KEY.txt, the text the view's trace library writes):
//   frames N from A to B rule finish|mark timers P    N frames counted; P pass timers seen
//   drawn KEY pass P draws D fragments F vertices V  per program and pass (the n-th GL_TIME_ELAPSED
//       query name begun since the clip started is pass n; -1 outside any), on the counted frames,
//       counted as the view's trace counts them (pipeline statistics queries)
// and per program that counts (KEY as the view's trace library computes it, from the sources as
// the application gave them):
//   program KEY groups G draws D lost N loops T0,T1,... sides S0,S1,... [end S]
//       T: mean over groups of the group's largest trip count of loop i, all its runs in the
//       pixel (for a loop in a loop: every trip of the inner one), 0 where no pixel ran it;
//       S: share of groups entering side j (branch k has sides 2k, then, and 2k + 1, else);
//       "-" for a loop or side not in the linked program; lost: groups the table had no room
//       for; end: with a discard, the share of groups in which some pixel was not discarded.
//   entries KEY E0,E1,...     per side, the mean over groups of the group's largest number of
//                             entries (above S only for sides inside loops)
//   range KEY a-b,...         per loop, the fewest (where above 0) and most trips of a group
//   reached KEY R0,R1,...     per loop, the share of groups that ran it at least once
//   structure KEY ITEMS       the counted code as the compiler sees it after inlining, in order:
//       L<i>@<f>[ ITEMS ]     loop i, in function f
//       B<k><j>:<a>:<b>[ ITEMS | ITEMS ]  branch j, of kind k: i if, t ?:, a &&, o ||, x made
//                             by the compiler (a return from inside a loop: the rest of the
//                             function runs under a test; no counters, j is -); a and b: the
//                             sides' sizes in tokens, each function called counted at its size
//       D                     a discard
//       X                     a texture fetch (texture*, texel* calls)
//       E                     the end of main
//   Returns, and continues in loops, are shown as the compiler lowers them: after an if whose
//   side always leaves, the rest of the block belongs to the other side.
//   uncounted KEY REASON      a program drawn on the counted frames that runs without counters
// Overloads of a function that call one another share their counters within a copy. The table
// keys a group by primitive (11 bits) and cell (10 bits each way): beyond 2048 primitives in a
// draw, or 4096 pixels across, groups that share a key are counted as one.
#define _GNU_SOURCE
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#include <EGL/egl.h>
#include <dlfcn.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

typedef void (*GLproc)(void);

// ---------------------------------------------------------------- the wrapped entry points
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
    X(glCreateShader) X(glShaderSource) X(glCompileShader) X(glCreateProgram) X(glAttachShader)           \
    X(glDetachShader) X(glBindAttribLocation) X(glBindFragDataLocation) X(glBindFragDataLocationIndexed)  \
    X(glProgramParameteri) X(glLinkProgram) X(glProgramBinary) X(glCreateShaderProgramv) X(glUseProgram)  \
    X(glBindProgramPipeline) X(glUseProgramStages) X(glDebugMessageInsert) X(glFinish) X(glBeginQuery)    \
    X(glBeginQueryIndexed) X(glEndQuery) X(glEndQueryIndexed)
#define HELPER_ENTRIES(X)                                                                                 \
    X(glGetProgramiv) X(glGetShaderiv) X(glGetShaderInfoLog) X(glGetProgramInfoLog) X(glGetIntegerv)      \
    X(glGetIntegeri_v) X(glGetInteger64i_v) X(glGetUniformLocation) X(glGetProgramResourceIndex)          \
    X(glShaderStorageBlockBinding) X(glCreateBuffers) X(glNamedBufferData) X(glNamedBufferSubData)        \
    X(glGetNamedBufferSubData) X(glClearNamedBufferSubData) X(glBindBuffer) X(glBindBufferBase)           \
    X(glBindBufferRange) X(glMemoryBarrier) X(glGenQueries) X(glGetQueryiv) X(glGetQueryObjectui64v)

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
static GLproc (*g_eglLookup)(const char*);

static GLproc Real(int e) {
    if (!g_real[e]) g_real[e] = (GLproc)dlsym(RTLD_NEXT, kNames[e]);
    if (!g_real[e]) {
        if (!g_eglLookup) g_eglLookup = (GLproc(*)(const char*))dlsym(RTLD_NEXT, "eglGetProcAddress");
        if (g_eglLookup) g_real[e] = g_eglLookup(kNames[e]);
    }
    if (!g_real[e]) {
        fprintf(stderr, "trip_counts: no entry point %s\n", kNames[e]);
        abort();
    }
    return g_real[e];
}
#define REAL(N) ((__typeof__(&N))Real(E_##N))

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

// ---------------------------------------------------------------- small growable things
static void* Grow(void* items, size_t* capacity, size_t needed, size_t itemSize) {
    if (needed <= *capacity) return items;
    size_t c = *capacity ? *capacity : 16;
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

typedef struct {
    int* at;
    int count, capacity;
} Ints;
static void Push(Ints* v, int x) {
    if (v->count == v->capacity) {
        v->capacity = v->capacity ? v->capacity * 2 : 8;
        v->at = realloc(v->at, (size_t)v->capacity * sizeof(int));
        if (!v->at) abort();
    }
    v->at[v->count++] = x;
}

static uint64_t Fnv(const char* bytes, size_t n) {
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < n; ++i) h = (h ^ (unsigned char)bytes[i]) * 1099511628211ull;
    return h;
}

// ================================================================ the rewriter
// Tokens of the source, without comments and preprocessor lines (kept apart: code between
// #if and #endif is rewritten like any other; the compiler drops what the preprocessor leaves
// out, and the liveness check after the link tells which counters went with it).
enum { T_IDENT, T_NUMBER, T_PUNCT };
typedef struct {
    int kind, start, end, match;  // match: the closing or opening bracket's token, else -1
} Token;

// Items of the counted structure. Lists hold node indices into the rewrite's node pool.
enum { N_LOOP, N_BRANCH, N_CALL, N_DISCARD, N_RETURN, N_BREAK, N_CONTINUE, N_TEXTURE };
typedef struct {
    int kind;
    char sub;       // branch: i t a o x
    int r0, r1;     // local counters: loop body; branch then, else (-1 none)
    int callee;     // call: function-name group
    int site;       // call: index of the call site in its function
    int span[2][2]; // branch: each side's tokens [from, to), for its size
    int rest[3];    // an if one of whose sides always leaves: the side that gets the rest of the
                    // block, and the rest's tokens [from, to)
    Ints kids[2];   // loop body in [0]; branch sides
} Node;

// One insertion into a function's text, made per copy with the copy's counter numbers.
enum { I_TEXT, I_COUNT_STMT, I_COUNT_EXPR, I_ELSE, I_RENAME, I_FLUSH };
typedef struct {
    int offset, close, depth, seq;
    int kind, region, end;  // I_RENAME: replaces [offset, end) with the callee copy's name
    int site;
    const char* text;
} Insertion;

typedef struct {
    int nameToken, start, end;  // the definition: its name token, text range [start, end)
    int group;                  // functions of one name (overloads) share a group
    Ints body;                  // structure of the body (after return lowering)
    int regions;                // local counters: even-odd pairs for branches, one per loop
    char* regionKind;           // 'l' loop, 's' side, 'f' the function's calls
    Insertion* insertions;
    size_t insertionCount, insertionCapacity;
    Ints siteGroup;             // per call site: callee group
    int counts;                 // it or a function it calls counts something
    int entry;                  // local counter of the calls of a counting function
    int hasProto;
} Function;

typedef struct {
    const char* src;
    size_t length;
    Token* tokens;
    int tokenCount;
    size_t tokenCapacity;
    Node* nodes;
    size_t nodeCount, nodeCapacity;
    Function* functions;
    int functionCount;
    size_t functionCapacity;
    char** groupNames;
    int groupCount;
    Function* current;
    int depth, seq;
    char error[200];
} Rewrite;

static int Fail(Rewrite* w, int token, const char* what) {
    if (!w->error[0]) {
        int line = 1;
        const int at = token >= 0 && token < w->tokenCount ? w->tokens[token].start : 0;
        for (int i = 0; i < at; ++i) line += w->src[i] == '\n';
        snprintf(w->error, sizeof w->error, "%s at line %d", what, line);
    }
    return -1;
}

static int IsIdentChar(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }

static int Tokenize(Rewrite* w) {
    const char* s = w->src;
    const size_t n = w->length;
    size_t i = 0;
    int lineStart = 1;
    static const char* const kLong[] = {"<<=", ">>=", "++", "--", "&&", "||", "^^", "==", "!=", "<=", ">=", "+=",
                                        "-=",  "*=",  "/=", "%=", "&=", "|=", "^=", "<<", ">>"};
    while (i < n) {
        const char c = s[i];
        if (c == '\n') {
            lineStart = 1;
            ++i;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
            ++i;
            continue;
        }
        if (c == '/' && i + 1 < n && s[i + 1] == '/') {
            while (i < n && s[i] != '\n') ++i;
            continue;
        }
        if (c == '/' && i + 1 < n && s[i + 1] == '*') {
            i += 2;
            while (i + 1 < n && !(s[i] == '*' && s[i + 1] == '/')) ++i;
            i += 2;
            continue;
        }
        if (c == '#' && lineStart) {  // a directive, continued over escaped line ends
            while (i < n && s[i] != '\n') i += s[i] == '\\' && i + 1 < n ? 2 : 1;
            continue;
        }
        lineStart = 0;
        w->tokens = Grow(w->tokens, &w->tokenCapacity, (size_t)w->tokenCount + 1, sizeof(Token));
        Token* t = &w->tokens[w->tokenCount++];
        t->start = (int)i;
        t->match = -1;
        if (IsIdentChar(c) && !(c >= '0' && c <= '9')) {
            t->kind = T_IDENT;
            while (i < n && IsIdentChar(s[i])) ++i;
        } else if ((c >= '0' && c <= '9') || (c == '.' && i + 1 < n && s[i + 1] >= '0' && s[i + 1] <= '9')) {
            t->kind = T_NUMBER;
            const int hex = c == '0' && i + 1 < n && (s[i + 1] == 'x' || s[i + 1] == 'X');
            while (i < n && (IsIdentChar(s[i]) || s[i] == '.' ||
                             (!hex && (s[i] == '+' || s[i] == '-') && (s[i - 1] == 'e' || s[i - 1] == 'E'))))
                ++i;
        } else {
            t->kind = T_PUNCT;
            size_t len = 1;
            for (size_t k = 0; k < sizeof kLong / sizeof *kLong; ++k) {
                const size_t m = strlen(kLong[k]);
                if (i + m <= n && !strncmp(s + i, kLong[k], m)) {
                    len = m;
                    break;
                }
            }
            i += len;
        }
        t->end = (int)i;
    }
    // Brackets.
    Ints open = {0};
    for (int k = 0; k < w->tokenCount; ++k) {
        Token* t = &w->tokens[k];
        if (t->kind != T_PUNCT || t->end - t->start != 1) continue;
        const char c = s[t->start];
        if (c == '(' || c == '[' || c == '{') Push(&open, k);
        if (c == ')' || c == ']' || c == '}') {
            if (!open.count) return Fail(w, k, "unbalanced bracket");
            const int o = open.at[--open.count];
            const char oc = s[w->tokens[o].start];
            if ((c == ')' && oc != '(') || (c == ']' && oc != '[') || (c == '}' && oc != '{'))
                return Fail(w, k, "mismatched bracket");
            w->tokens[o].match = k;
            t->match = o;
        }
    }
    const int unclosed = open.count;
    free(open.at);
    return unclosed ? Fail(w, w->tokenCount - 1, "unclosed bracket") : 0;
}

static int Is(Rewrite* w, int k, const char* text) {
    if (k < 0 || k >= w->tokenCount) return 0;
    const Token* t = &w->tokens[k];
    const size_t n = strlen(text);
    return (size_t)(t->end - t->start) == n && !strncmp(w->src + t->start, text, n);
}
static int IsIdent(Rewrite* w, int k) { return k >= 0 && k < w->tokenCount && w->tokens[k].kind == T_IDENT; }

static int NewNode(Rewrite* w, int kind) {
    w->nodes = Grow(w->nodes, &w->nodeCapacity, w->nodeCount + 1, sizeof(Node));
    Node* node = &w->nodes[w->nodeCount];
    memset(node, 0, sizeof *node);
    node->kind = kind;
    node->r0 = node->r1 = -1;
    node->span[0][0] = node->span[0][1] = node->span[1][0] = node->span[1][1] = 0;
    node->rest[0] = node->rest[1] = node->rest[2] = 0;
    return (int)w->nodeCount++;
}

static int NewRegion(Rewrite* w, char kind) {
    Function* f = w->current;
    f->regionKind = realloc(f->regionKind, (size_t)f->regions + 1);
    f->regionKind[f->regions] = kind;
    return f->regions++;
}

static void Insert(Rewrite* w, int offset, int close, int kind, int region, const char* text) {
    Function* f = w->current;
    f->insertions = Grow(f->insertions, &f->insertionCapacity, f->insertionCount + 1, sizeof(Insertion));
    Insertion* in = &f->insertions[f->insertionCount++];
    memset(in, 0, sizeof *in);
    in->offset = offset;
    in->close = close;
    in->depth = w->depth;
    in->seq = w->seq++;
    in->kind = kind;
    in->region = region;
    in->text = text;
}

static int GroupOf(Rewrite* w, int nameToken) {
    const Token* t = &w->tokens[nameToken];
    const int n = t->end - t->start;
    for (int g = 0; g < w->groupCount; ++g)
        if ((int)strlen(w->groupNames[g]) == n && !strncmp(w->groupNames[g], w->src + t->start, (size_t)n)) return g;
    return -1;
}

// ---------------------------------------------------------------- expressions
// Each parser returns the token after what it read, or -1; the items the expression runs (calls
// and branches, in the order they run) are appended to `items`.
static int Expression(Rewrite* w, int k, int end, Ints* items, int count);
static int Assignment(Rewrite* w, int k, int end, Ints* items, int count);

static int Primary(Rewrite* w, int k, int end, Ints* items, int count) {
    if (k >= end) return Fail(w, k, "expression expected");
    if (Is(w, k, "(")) {
        const int close = w->tokens[k].match;
        if (close >= end) return Fail(w, k, "bracket past the expression");
        if (close > k + 1 && Expression(w, k + 1, close, items, count) != close)
            return Fail(w, k + 1, "unreadable expression in brackets");
        return close + 1;
    }
    if (Is(w, k, "{")) {  // an initializer list
        const int close = w->tokens[k].match;
        int at = k + 1;
        while (at < close) {
            at = Assignment(w, at, close, items, count);
            if (at < 0) return -1;
            if (Is(w, at, ",")) ++at;
            else if (at != close) return Fail(w, at, "unreadable initializer list");
        }
        return close + 1;
    }
    if (w->tokens[k].kind == T_NUMBER) return k + 1;
    if (w->tokens[k].kind != T_IDENT) return Fail(w, k, "unexpected token");
    // A declaration's qualifiers and type come as several names in a row: read as one.
    while (k + 1 < end && IsIdent(w, k + 1)) ++k;
    return k + 1;
}

static int Postfix(Rewrite* w, int k, int end, Ints* items, int count) {
    const int first = k;
    k = Primary(w, k, end, items, count);
    if (k < 0) return -1;
    for (;;) {
        if (k < end && Is(w, k, "[")) {
            const int close = w->tokens[k].match;
            if (close >= end) return Fail(w, k, "bracket past the expression");
            if (close > k + 1 && Expression(w, k + 1, close, items, count) != close)
                return Fail(w, k + 1, "unreadable index");
            k = close + 1;
        } else if (k < end && Is(w, k, "(")) {
            const int close = w->tokens[k].match;
            if (close >= end) return Fail(w, k, "bracket past the expression");
            int at = k + 1;
            while (at < close) {  // arguments, left to right, before the call itself
                at = Assignment(w, at, close, items, count);
                if (at < 0) return -1;
                if (Is(w, at, ",")) ++at;
                else if (at != close) return Fail(w, at, "unreadable argument list");
            }
            const int name = k - 1;
            const int group = name >= first && IsIdent(w, name) ? GroupOf(w, name) : -1;
            // A texture fetch keeps its branch a branch in most compilers: the join weighs it.
            if (group < 0 && name >= first && IsIdent(w, name) && count &&
                (!strncmp(w->src + w->tokens[name].start, "texture", 7) ||
                 !strncmp(w->src + w->tokens[name].start, "texel", 5)))
                Push(items, NewNode(w, N_TEXTURE));
            if (group >= 0 && count) {
                const int node = NewNode(w, N_CALL);
                Function* f = w->current;
                w->nodes[node].callee = group;
                w->nodes[node].site = f->siteGroup.count;
                Push(&f->siteGroup, group);
                Insert(w, w->tokens[name].start, 0, I_RENAME, -1, 0);
                f->insertions[f->insertionCount - 1].end = w->tokens[name].end;
                f->insertions[f->insertionCount - 1].site = w->nodes[node].site;
                Push(items, node);
            }
            k = close + 1;
        } else if (k < end && Is(w, k, ".") && IsIdent(w, k + 1)) {
            k += 2;
        } else if (k < end && (Is(w, k, "++") || Is(w, k, "--"))) {
            ++k;
        } else {
            return k;
        }
    }
}

static int Unary(Rewrite* w, int k, int end, Ints* items, int count) {
    if (k < end && (Is(w, k, "-") || Is(w, k, "+") || Is(w, k, "!") || Is(w, k, "~") || Is(w, k, "++") ||
                    Is(w, k, "--")))
        return Unary(w, k + 1, end, items, count);
    return Postfix(w, k, end, items, count);
}

static int Precedence(Rewrite* w, int k) {
    static const char* const kLevels[][5] = {{"||"}, {"^^"}, {"&&"}, {"|"}, {"^"}, {"&"}, {"==", "!="},
                                             {"<", ">", "<=", ">="}, {"<<", ">>"}, {"+", "-"}, {"*", "/", "%"}};
    for (int level = 0; level < (int)(sizeof kLevels / sizeof *kLevels); ++level)
        for (int m = 0; m < 5 && kLevels[level][m]; ++m)
            if (Is(w, k, kLevels[level][m])) return level + 1;
    return 0;
}

// Wraps [from, to) as "(count, TEXT)": the operand counts each time it runs.
static void CountOperand(Rewrite* w, int from, int to, int region) {
    Insert(w, w->tokens[from].start, 0, I_COUNT_EXPR, region, 0);
    Insert(w, w->tokens[to - 1].end, 1, I_TEXT, -1, ")");
}

static int Binary(Rewrite* w, int k, int end, int minLevel, Ints* items, int count) {
    const int lhsStart = k;
    k = Unary(w, k, end, items, count);
    if (k < 0) return -1;
    for (;;) {
        const int level = k < end ? Precedence(w, k) : 0;
        if (!level || level < minLevel) return k;
        const int op = k;
        const int logical = Is(w, op, "&&") || Is(w, op, "||");
        if (!logical || !count) {
            k = Binary(w, op + 1, end, level + 1, items, count);
            if (k < 0) return -1;
            continue;
        }
        // a && b becomes (a ? (count, b) : (count, false)); a || b the mirror: both outcomes seen.
        ++w->depth;
        const int node = NewNode(w, N_BRANCH);
        const int then = NewRegion(w, 's'), otherwise = NewRegion(w, 's');
        const int isAnd = Is(w, op, "&&");
        w->nodes[node].sub = isAnd ? 'a' : 'o';
        w->nodes[node].r0 = then;
        w->nodes[node].r1 = otherwise;
        Insert(w, w->tokens[lhsStart].start, 0, I_TEXT, -1, "(");
        Ints rhs = {0};
        k = Binary(w, op + 1, end, level + 1, &rhs, count);
        if (k < 0) return -1;
        // The operator is replaced: "? (count_then, " for &&, "? (count_then, true) : (count_else, " for ||.
        Function* f = w->current;
        Insert(w, w->tokens[op].start, 0, I_TEXT, -1, " ? ");
        f->insertions[f->insertionCount - 1].end = w->tokens[op].end;  // replaces the operator
        if (isAnd) {
            Insert(w, w->tokens[op].end, 0, I_COUNT_EXPR, then, 0);
            Insert(w, w->tokens[k - 1].end, 1, I_TEXT, -1, ") : ");
            Insert(w, w->tokens[k - 1].end, 1, I_COUNT_EXPR, otherwise, 0);
            Insert(w, w->tokens[k - 1].end, 1, I_TEXT, -1, "false))");
            w->nodes[node].kids[0] = rhs;
            w->nodes[node].span[0][0] = op + 1;
            w->nodes[node].span[0][1] = k;
        } else {
            Insert(w, w->tokens[op].end, 0, I_COUNT_EXPR, then, 0);
            Insert(w, w->tokens[op].end, 0, I_TEXT, -1, "true) : ");
            Insert(w, w->tokens[op].end, 0, I_COUNT_EXPR, otherwise, 0);
            Insert(w, w->tokens[k - 1].end, 1, I_TEXT, -1, "))");
            w->nodes[node].kids[1] = rhs;
            w->nodes[node].span[1][0] = op + 1;
            w->nodes[node].span[1][1] = k;
        }
        --w->depth;
        Push(items, node);
    }
}

static int Conditional(Rewrite* w, int k, int end, Ints* items, int count) {
    k = Binary(w, k, end, 1, items, count);
    if (k < 0 || k >= end || !Is(w, k, "?")) return k;
    // The middle operand ends at its ':' (nested ?: pair up inside it).
    int colon = -1, nested = 0;
    for (int at = k + 1; at < end; ++at) {
        if (w->tokens[at].match > at && (Is(w, at, "(") || Is(w, at, "[") || Is(w, at, "{"))) {
            at = w->tokens[at].match;
            continue;
        }
        if (Is(w, at, "?")) ++nested;
        if (Is(w, at, ":") && nested-- == 0) {
            colon = at;
            break;
        }
    }
    if (colon < 0) return Fail(w, k, "?: without :");
    ++w->depth;
    const int node = NewNode(w, N_BRANCH);
    w->nodes[node].sub = 't';
    if (count) {
        w->nodes[node].r0 = NewRegion(w, 's');
        w->nodes[node].r1 = NewRegion(w, 's');
    }
    Ints then = {0}, otherwise = {0};
    if (Expression(w, k + 1, colon, &then, count) != colon) return Fail(w, k + 1, "unreadable ?: operand");
    const int after = Assignment(w, colon + 1, end, &otherwise, count);
    if (after < 0) return -1;
    w->nodes[node].kids[0] = then;
    w->nodes[node].kids[1] = otherwise;
    w->nodes[node].span[0][0] = k + 1;
    w->nodes[node].span[0][1] = colon;
    w->nodes[node].span[1][0] = colon + 1;
    w->nodes[node].span[1][1] = after;
    if (count) {
        CountOperand(w, k + 1, colon, w->nodes[node].r0);
        CountOperand(w, colon + 1, after, w->nodes[node].r1);
        Push(items, node);
    }
    --w->depth;
    return after;
}

static int IsAssignmentOp(Rewrite* w, int k) {
    static const char* const kOps[] = {"=", "+=", "-=", "*=", "/=", "%=", "<<=", ">>=", "&=", "|=", "^="};
    for (size_t m = 0; m < sizeof kOps / sizeof *kOps; ++m)
        if (Is(w, k, kOps[m])) return 1;
    return 0;
}

static int Assignment(Rewrite* w, int k, int end, Ints* items, int count) {
    Ints lhs = {0};
    k = Conditional(w, k, end, &lhs, count);
    if (k < 0) return -1;
    if (k < end && IsAssignmentOp(w, k)) {
        k = Assignment(w, k + 1, end, items, count);  // the value first, then where it goes
    }
    for (int m = 0; m < lhs.count; ++m) Push(items, lhs.at[m]);
    free(lhs.at);
    return k;
}

static int Expression(Rewrite* w, int k, int end, Ints* items, int count) {
    k = Assignment(w, k, end, items, count);
    while (k >= 0 && k < end && Is(w, k, ",")) k = Assignment(w, k + 1, end, items, count);
    return k;
}

// An expression filling [k, end) exactly.
static int WholeExpression(Rewrite* w, int k, int end, Ints* items, int count) {
    if (k >= end) return 0;
    const int at = Expression(w, k, end, items, count);
    if (at < 0) return -1;
    return at == end ? 0 : Fail(w, at, "unreadable expression");
}

// ---------------------------------------------------------------- statements
static int Statement(Rewrite* w, int k, int end, Ints* items);
static int AlwaysReturns(Rewrite* w, const Ints* list);

// A statement that is counted each time it runs: "{ count; STATEMENT }" unless it is a block.
static int CountedStatement(Rewrite* w, int k, int end, Ints* items, int region) {
    if (k >= end) return Fail(w, k, "statement expected");
    ++w->depth;
    if (Is(w, k, "{")) {
        Insert(w, w->tokens[k].end, 0, I_COUNT_STMT, region, 0);
    } else {
        Insert(w, w->tokens[k].start, 0, I_TEXT, -1, "{ ");
        Insert(w, w->tokens[k].start, 0, I_COUNT_STMT, region, 0);
    }
    const int after = Statement(w, k, end, items);
    --w->depth;
    if (after >= 0 && !Is(w, k, "{")) Insert(w, w->tokens[after - 1].end, 1, I_TEXT, -1, " }");
    return after;
}

static int Semicolon(Rewrite* w, int k, int end) {
    while (k < end && !Is(w, k, ";")) {
        if (w->tokens[k].match > k) k = w->tokens[k].match;
        ++k;
    }
    return k < end ? k : Fail(w, k, "';' expected");
}

static int Statement(Rewrite* w, int k, int end, Ints* items) {
    if (k >= end) return Fail(w, k, "statement expected");
    if (Is(w, k, "{")) {
        const int close = w->tokens[k].match;
        int at = k + 1;
        while (at >= 0 && at < close) at = Statement(w, at, close, items);
        return at < 0 ? -1 : close + 1;
    }
    if (Is(w, k, ";")) return k + 1;
    if (Is(w, k, "if")) {
        if (!Is(w, k + 1, "(")) return Fail(w, k, "if without (");
        const int close = w->tokens[k + 1].match;
        if (WholeExpression(w, k + 2, close, items, 1) < 0) return -1;
        const int node = NewNode(w, N_BRANCH);
        w->nodes[node].sub = 'i';
        w->nodes[node].r0 = NewRegion(w, 's');
        w->nodes[node].r1 = NewRegion(w, 's');
        Ints then = {0}, otherwise = {0};
        int at = CountedStatement(w, close + 1, end, &then, w->nodes[node].r0);
        if (at < 0) return -1;
        w->nodes[node].span[0][0] = close + 1;
        w->nodes[node].span[0][1] = at;
        if (at < end && Is(w, at, "else")) {
            const int from = at + 1;
            at = CountedStatement(w, from, end, &otherwise, w->nodes[node].r1);
            if (at < 0) return -1;
            w->nodes[node].span[1][0] = from;
            w->nodes[node].span[1][1] = at;
        } else {
            Insert(w, w->tokens[at - 1].end, 1, I_ELSE, w->nodes[node].r1, 0);
        }
        w->nodes[node].kids[0] = then;
        w->nodes[node].kids[1] = otherwise;
        // The rest of the block moves to the other side of a side that always leaves: its size.
        const int thenLeaves = AlwaysReturns(w, &then), elseLeaves = AlwaysReturns(w, &otherwise);
        if (thenLeaves != elseLeaves && at < end) {
            w->nodes[node].rest[0] = thenLeaves ? 1 : 0;
            w->nodes[node].rest[1] = at;
            w->nodes[node].rest[2] = end;
        }
        Push(items, node);
        return at;
    }
    if (Is(w, k, "for") || Is(w, k, "while")) {
        if (!Is(w, k + 1, "(")) return Fail(w, k, "loop without (");
        const int close = w->tokens[k + 1].match;
        const int node = NewNode(w, N_LOOP);
        w->nodes[node].r0 = NewRegion(w, 'l');
        Ints inner = {0}, step = {0};
        if (Is(w, k, "for")) {
            const int s1 = Semicolon(w, k + 2, close);
            if (s1 < 0) return -1;
            const int s2 = Semicolon(w, s1 + 1, close);
            if (s2 < 0) return -1;
            if (WholeExpression(w, k + 2, s1, items, 1) < 0) return -1;  // the init runs once
            if (WholeExpression(w, s1 + 1, s2, &inner, 1) < 0) return -1;
            if (WholeExpression(w, s2 + 1, close, &step, 1) < 0) return -1;
        } else if (WholeExpression(w, k + 2, close, &inner, 1) < 0) {
            return -1;
        }
        const int after = CountedStatement(w, close + 1, end, &inner, w->nodes[node].r0);
        if (after < 0) return -1;
        for (int m = 0; m < step.count; ++m) Push(&inner, step.at[m]);
        free(step.at);
        w->nodes[node].kids[0] = inner;
        Push(items, node);
        return after;
    }
    if (Is(w, k, "do")) {
        const int node = NewNode(w, N_LOOP);
        w->nodes[node].r0 = NewRegion(w, 'l');
        Ints inner = {0};
        int at = CountedStatement(w, k + 1, end, &inner, w->nodes[node].r0);
        if (at < 0) return -1;
        if (!Is(w, at, "while") || !Is(w, at + 1, "(")) return Fail(w, at, "do without while");
        const int close = w->tokens[at + 1].match;
        if (WholeExpression(w, at + 2, close, &inner, 1) < 0) return -1;
        w->nodes[node].kids[0] = inner;
        Push(items, node);
        return Is(w, close + 1, ";") ? close + 2 : Fail(w, close + 1, "';' expected");
    }
    if (Is(w, k, "switch")) return Fail(w, k, "switch is not counted");
    if (Is(w, k, "return")) {
        const int semi = Semicolon(w, k + 1, end);
        if (semi < 0 || WholeExpression(w, k + 1, semi, items, 1) < 0) return -1;
        Push(items, NewNode(w, N_RETURN));
        return semi + 1;
    }
    if (Is(w, k, "discard")) {
        if (!Is(w, k + 1, ";")) return Fail(w, k, "';' expected");
        Insert(w, w->tokens[k].start, 0, I_FLUSH, -1, 0);
        Insert(w, w->tokens[k + 1].end, 1, I_TEXT, -1, " }");
        Push(items, NewNode(w, N_DISCARD));
        return k + 2;
    }
    if (Is(w, k, "break") || Is(w, k, "continue")) {
        Push(items, NewNode(w, Is(w, k, "break") ? N_BREAK : N_CONTINUE));
        return Is(w, k + 1, ";") ? k + 2 : Fail(w, k, "';' expected");
    }
    if (Is(w, k, "struct")) {
        const int semi = Semicolon(w, k + 1, end);
        return semi < 0 ? -1 : semi + 1;
    }
    const int semi = Semicolon(w, k, end);
    if (semi < 0) return -1;
    // A constant's initializer must stay a constant expression: not counted.
    const int count = !Is(w, k, "const");
    if (WholeExpression(w, k, semi, items, count) < 0) return -1;
    return semi + 1;
}

// ---------------------------------------------------------------- jumps as the compiler lowers them
// A return, or a continue in a loop's body, ends the list it is in; after an if one of whose
// sides always ends so, the rest of the list runs on the other side (Mesa moves it there). A
// break does not move code: it becomes a conditional break.
static int AlwaysReturns(Rewrite* w, const Ints* list) {
    if (!list->count) return 0;
    const Node* last = &w->nodes[list->at[list->count - 1]];
    if (last->kind == N_RETURN || last->kind == N_CONTINUE) return 1;
    return last->kind == N_BRANCH && last->sub == 'i' && AlwaysReturns(w, &last->kids[0]) &&
           AlwaysReturns(w, &last->kids[1]);
}
static int ContainsReturn(Rewrite* w, const Ints* list) {
    for (int m = 0; m < list->count; ++m) {
        const Node* node = &w->nodes[list->at[m]];
        if (node->kind == N_RETURN) return 1;
        if ((node->kind == N_LOOP || node->kind == N_BRANCH) &&
            (ContainsReturn(w, &node->kids[0]) || ContainsReturn(w, &node->kids[1])))
            return 1;
    }
    return 0;
}
static void MoveRest(Ints* from, int first, Ints* to) {
    for (int m = first; m < from->count; ++m) Push(to, from->at[m]);
    from->count = first;
}
// Lowers the returns of a list held outside the node pool (which may move while it grows).
static void LowerReturns(Rewrite* w, Ints* list);
static void LowerKid(Rewrite* w, int node, int side) {
    Ints kid = w->nodes[node].kids[side];
    LowerReturns(w, &kid);
    w->nodes[node].kids[side] = kid;
}
static void LowerReturns(Rewrite* w, Ints* list) {
    for (int m = 0; m < list->count; ++m) {
        const int node = list->at[m];
        const int kind = w->nodes[node].kind;
        if (kind == N_RETURN || kind == N_CONTINUE) {
            list->count = m + 1;  // what follows never runs
            return;
        }
        if (kind == N_LOOP) {
            LowerKid(w, node, 0);
            if (m + 1 < list->count && ContainsReturn(w, &w->nodes[node].kids[0])) {
                // A return from inside a loop leaves it by a break; the rest runs under a test.
                const int rest = NewNode(w, N_BRANCH);
                w->nodes[rest].sub = 'x';
                Ints moved = {0};
                MoveRest(list, m + 1, &moved);
                w->nodes[rest].kids[0] = moved;
                Push(list, rest);
                LowerKid(w, rest, 0);
                return;
            }
            continue;
        }
        if (kind != N_BRANCH) continue;
        LowerKid(w, node, 0);
        LowerKid(w, node, 1);
        if (m + 1 == list->count || w->nodes[node].sub != 'i') continue;
        const int thenReturns = AlwaysReturns(w, &w->nodes[node].kids[0]);
        const int elseReturns = AlwaysReturns(w, &w->nodes[node].kids[1]);
        if (thenReturns && elseReturns) {
            list->count = m + 1;
            return;
        }
        if (thenReturns || elseReturns) {
            const int side = thenReturns ? 1 : 0;
            Ints other = w->nodes[node].kids[side];
            MoveRest(list, m + 1, &other);
            w->nodes[node].kids[side] = other;
            LowerKid(w, node, side);
            return;
        }
    }
}

// ---------------------------------------------------------------- functions
// NAME ( ... ) at the top level, preceded by a type: a function's header; the declaration
// starts after the last ';' or '}' there.
static int HeaderName(Rewrite* w, int close) {
    if (!Is(w, close, ")")) return -1;
    const int name = w->tokens[close].match - 1;
    return IsIdent(w, name) && IsIdent(w, name - 1) && !Is(w, name, "layout") ? name : -1;
}

static int ParseFunctions(Rewrite* w) {
    Ints prototypes = {0};
    int declStart = 0;
    for (int k = 0; k < w->tokenCount; ++k) {
        if (Is(w, k, ";")) {
            const int name = k > 0 ? HeaderName(w, k - 1) : -1;
            if (name >= 0) Push(&prototypes, name);
            declStart = k + 1;
            continue;
        }
        if (w->tokens[k].match > k && Is(w, k, "{")) {
            const int close = w->tokens[k].match;
            const int name = k > 0 ? HeaderName(w, k - 1) : -1;
            if (name >= 0) {
                w->functions = Grow(w->functions, &w->functionCapacity, (size_t)w->functionCount + 1,
                                    sizeof(Function));
                Function* f = &w->functions[w->functionCount++];
                memset(f, 0, sizeof *f);
                f->nameToken = name;
                f->start = w->tokens[declStart].start;
                f->end = w->tokens[close].end;
                f->group = GroupOf(w, name);
                if (f->group < 0) {
                    w->groupNames = realloc(w->groupNames, (size_t)(w->groupCount + 1) * sizeof(char*));
                    const Token* t = &w->tokens[name];
                    w->groupNames[w->groupCount] = strndup(w->src + t->start, (size_t)(t->end - t->start));
                    f->group = w->groupCount++;
                }
            }
            k = close;
            declStart = k + 1;
            continue;
        }
        if (w->tokens[k].match > k) k = w->tokens[k].match;  // brackets at the top level
    }
    // A counting function with a prototype would need prototypes of its copies: not supported.
    for (int m = 0; m < prototypes.count; ++m) {
        const int g = GroupOf(w, prototypes.at[m]);
        for (int i = 0; i < w->functionCount; ++i)
            if (w->functions[i].group == g) w->functions[i].hasProto = 1;
    }
    free(prototypes.at);
    for (int i = 0; i < w->functionCount; ++i) {
        Function* f = &w->functions[i];
        w->current = f;
        Insert(w, w->tokens[f->nameToken].start, 0, I_RENAME, -1, 0);  // the copy's own name
        f->insertions[f->insertionCount - 1].end = w->tokens[f->nameToken].end;
        f->insertions[f->insertionCount - 1].site = -1;
        const int open = w->tokens[f->nameToken + 1].match + 1;
        Ints body = {0};
        if (Statement(w, open, w->tokens[open].match + 1, &body) < 0) return -1;
        LowerReturns(w, &body);
        f->body = body;
    }
    // What counts: a function with counters, or one calling such a function (to a fixed point).
    for (int i = 0; i < w->functionCount; ++i) {
        Function* f = &w->functions[i];
        f->counts = f->regions > 0;
        for (size_t m = 0; m < f->insertionCount; ++m) f->counts |= f->insertions[m].kind == I_FLUSH;
    }
    for (int changed = 1; changed;) {
        changed = 0;
        for (int i = 0; i < w->functionCount; ++i) {
            Function* f = &w->functions[i];
            if (f->counts) continue;
            for (int s = 0; s < f->siteGroup.count && !f->counts; ++s)
                for (int j = 0; j < w->functionCount; ++j)
                    if (w->functions[j].group == f->siteGroup.at[s] && w->functions[j].counts) f->counts = 1;
            changed |= f->counts;
        }
    }
    for (int i = 0; i < w->functionCount; ++i)
        if (w->functions[i].counts && w->functions[i].hasProto) return Fail(w, w->functions[i].nameToken,
                                                                          "a counting function has a prototype");
    // Each counting function counts its calls too: an overload nothing calls is dead after the
    // link, and the structure leaves it out.
    for (int i = 0; i < w->functionCount; ++i) {
        Function* f = &w->functions[i];
        if (!f->counts) continue;
        w->current = f;
        f->entry = NewRegion(w, 'f');
        const int open = w->tokens[f->nameToken + 1].match + 1;
        w->depth = 0;
        Insert(w, w->tokens[open].end, 0, I_COUNT_STMT, f->entry, 0);
    }
    return 0;
}

static int GroupCounts(Rewrite* w, int group) {
    for (int i = 0; i < w->functionCount; ++i)
        if (w->functions[i].group == group && w->functions[i].counts) return 1;
    return 0;
}

// ---------------------------------------------------------------- copies and the result
// A copy of a function name group for one call path: its counters start at `base`; its sites'
// callee copies are numbered in `siteCopy`.
typedef struct {
    int group;
    Ints base;      // per function of the group (in function order): first counter
    Ints siteCopy;  // per function, per site: the copy called (flattened in function order)
} Copy;

typedef struct {
    Rewrite* w;
    Copy* copies;
    int copyCount;
    size_t copyCapacity;
    int regions;
    Text regionKinds;  // 'l' or 's' per counter
    Text out;          // the functions' copies, in the order they must be defined
    int failed;
} Expansion;

static int CopyGroup(Expansion* x, int group);

static int CopyGroup(Expansion* x, int group) {
    Rewrite* w = x->w;
    if (x->copyCount > 2000 || x->regions > 60000) {
        x->failed = 1;
        return 0;
    }
    x->copies = Grow(x->copies, &x->copyCapacity, (size_t)x->copyCount + 1, sizeof(Copy));
    const int c = x->copyCount++;
    x->copies[c].group = group;
    memset(&x->copies[c].base, 0, sizeof(Ints));
    memset(&x->copies[c].siteCopy, 0, sizeof(Ints));
    for (int i = 0; i < w->functionCount; ++i) {
        const Function* f = &w->functions[i];
        if (f->group != group) continue;
        Push(&x->copies[c].base, x->regions);
        for (int r = 0; r < f->regions; ++r) Append(&x->regionKinds, &f->regionKind[r], 1);
        x->regions += f->regions;
        for (int s = 0; s < f->siteGroup.count; ++s) {
            // Overloads calling one another stay within the copy (their counters are shared
            // by those calls); GLSL has no recursion, so nothing else comes back to the group.
            const int callee = f->siteGroup.at[s];
            const int copy = callee == group ? c : GroupCounts(w, callee) ? CopyGroup(x, callee) : -1;
            Push(&x->copies[c].siteCopy, copy);
        }
    }
    return c;
}

static int CompareInsertions(const void* a, const void* b) {
    const Insertion* p = a;
    const Insertion* q = b;
    if (p->offset != q->offset) return p->offset < q->offset ? -1 : 1;
    if (p->close != q->close) return p->close ? -1 : 1;  // what closes the code before comes first
    const int pc = p->end > p->offset, qc = q->end > q->offset;  // then what opens, then replacements
    if (pc != qc) return pc ? 1 : -1;
    if (p->depth != q->depth) return p->close ? (p->depth > q->depth ? -1 : 1) : (p->depth < q->depth ? -1 : 1);
    return p->seq < q->seq ? -1 : 1;
}

static const char kPrefix[] = "tripCount";

static void CopyName(Text* t, int copy) {
    if (copy == 0) Appendf(t, "%sMain", kPrefix);
    else Appendf(t, "%s%d_", kPrefix, copy);
}

// The text of copy c: every function of its group, renamed, counting with its counters.
static void WriteCopy(Expansion* x, int c, Text* t) {
    Rewrite* w = x->w;
    const Copy* copy = &x->copies[c];
    int fn = 0, siteBase = 0;
    for (int i = 0; i < w->functionCount; ++i) {
        Function* f = &w->functions[i];
        if (f->group != copy->group) continue;
        const int base = copy->base.at[fn++];
        qsort(f->insertions, f->insertionCount, sizeof(Insertion), CompareInsertions);
        int at = f->start;
        for (size_t m = 0; m < f->insertionCount; ++m) {
            const Insertion* in = &f->insertions[m];
            if (in->offset > at) {
                Append(t, w->src + at, (size_t)(in->offset - at));
                at = in->offset;
            }
            const int region = base + in->region;
            switch (in->kind) {
            case I_TEXT: Append(t, in->text, strlen(in->text)); break;
            case I_COUNT_STMT: Appendf(t, " %sN[%d] += 1u + %sZ%d; ", kPrefix, region, kPrefix, region); break;
            case I_COUNT_EXPR: Appendf(t, "(%sN[%d] += 1u + %sZ%d, ", kPrefix, region, kPrefix, region); break;
            case I_ELSE: Appendf(t, " else { %sN[%d] += 1u + %sZ%d; }", kPrefix, region, kPrefix, region); break;
            case I_FLUSH: Appendf(t, "{ %sFlush(); ", kPrefix); break;
            case I_RENAME: {
                const int callee = in->site < 0 ? c : copy->siteCopy.at[siteBase + in->site];
                if (callee >= 0) CopyName(t, callee);
                else Append(t, w->src + in->offset, (size_t)(in->end - in->offset));
                break;
            }
            }
            if (in->end > at) at = in->end;
        }
        Append(t, w->src + at, (size_t)(f->end - at));
        siteBase += f->siteGroup.count;
        Append(t, "\n", 1);
    }
}

// The structure of copy c, its calls expanded in place, numbered as the output lists them.
typedef struct {
    int* loopNumber;  // per counter: its place among loops, or among sides
} Numbering;

static void WriteItems(Expansion* x, int c, int base, int siteBase, const Ints* items, Text* t,
                       const Numbering* numbers, char* expanding, const char* function);

// Sizes, in tokens, with every function called counted at its own size: a branch's sides tell
// the join which branches a compiler keeps (it turns the small ones into selects).
static int SpanSize(Rewrite* w, int from, int to, char* visiting);
static int GroupSize(Rewrite* w, int group, char* visiting) {
    if (visiting[group]) return 0;
    visiting[group] = 1;
    int size = 0;
    for (int i = 0; i < w->functionCount; ++i) {
        const Function* f = &w->functions[i];
        if (f->group != group) continue;
        const int open = w->tokens[f->nameToken + 1].match + 1;
        const int s = SpanSize(w, open, w->tokens[open].match, visiting);
        if (s > size) size = s;
    }
    visiting[group] = 0;
    return size;
}
// Whether a function (or one it calls) fetches from a texture.
static int GroupFetches(Rewrite* w, int group, char* visiting) {
    if (visiting[group]) return 0;
    visiting[group] = 1;
    int fetches = 0;
    for (int i = 0; i < w->functionCount && !fetches; ++i) {
        const Function* f = &w->functions[i];
        if (f->group != group) continue;
        const int open = w->tokens[f->nameToken + 1].match + 1;
        for (int k = open; k < w->tokens[open].match && !fetches; ++k) {
            if (!IsIdent(w, k) || !Is(w, k + 1, "(")) continue;
            const int g = GroupOf(w, k);
            if (g >= 0) fetches = GroupFetches(w, g, visiting);
            else fetches = !strncmp(w->src + w->tokens[k].start, "texture", 7) ||
                           !strncmp(w->src + w->tokens[k].start, "texel", 5);
        }
    }
    visiting[group] = 0;
    return fetches;
}

static int SpanSize(Rewrite* w, int from, int to, char* visiting) {
    int size = to - from;
    for (int k = from; k + 1 < to; ++k) {
        if (!IsIdent(w, k) || !Is(w, k + 1, "(")) continue;
        const int g = GroupOf(w, k);
        if (g >= 0) size += GroupSize(w, g, visiting);
    }
    return size;
}

// Every function of the group but those being expanded (an overload calling another one of
// its name: which one is found after the link, by what is live).
static void WriteCopyStructure(Expansion* x, int c, Text* t, const Numbering* numbers, char* expanding) {
    Rewrite* w = x->w;
    const Copy* copy = &x->copies[c];
    int fn = 0, siteBase = 0;
    for (int i = 0; i < w->functionCount; ++i) {
        const Function* f = &w->functions[i];
        if (f->group != copy->group) continue;
        const int base = copy->base.at[fn++];
        if (!expanding[i]) {
            expanding[i] = 1;
            Appendf(t, "F%d[ ", numbers->loopNumber[base + f->entry]);
            WriteItems(x, c, base, siteBase, &f->body, t, numbers, expanding, w->groupNames[f->group]);
            Append(t, "] ", 2);
            expanding[i] = 0;
        }
        siteBase += f->siteGroup.count;
    }
}

static void WriteItems(Expansion* x, int c, int base, int siteBase, const Ints* items, Text* t,
                       const Numbering* numbers, char* expanding, const char* function) {
    Rewrite* w = x->w;
    for (int m = 0; m < items->count; ++m) {
        const Node* node = &w->nodes[items->at[m]];
        switch (node->kind) {
        case N_LOOP:
            Appendf(t, "L%d@%s[ ", numbers->loopNumber[base + node->r0], function);
            WriteItems(x, c, base, siteBase, &node->kids[0], t, numbers, expanding, function);
            Append(t, "] ", 2);
            break;
        case N_BRANCH:
            if (node->r0 >= 0) Appendf(t, "B%c%d", node->sub, numbers->loopNumber[base + node->r0] / 2);
            else Appendf(t, "B%c-", node->sub);
            char* visiting = calloc((size_t)w->groupCount + 1, 1);
            int sizes[2] = {SpanSize(w, node->span[0][0], node->span[0][1], visiting),
                            SpanSize(w, node->span[1][0], node->span[1][1], visiting)};
            sizes[node->rest[0]] += SpanSize(w, node->rest[1], node->rest[2], visiting);
            Appendf(t, ":%d:%d[ ", sizes[0], sizes[1]);
            free(visiting);
            WriteItems(x, c, base, siteBase, &node->kids[0], t, numbers, expanding, function);
            Append(t, "| ", 2);
            WriteItems(x, c, base, siteBase, &node->kids[1], t, numbers, expanding, function);
            Append(t, "] ", 2);
            break;
        case N_CALL: {
            const int callee = x->copies[c].siteCopy.at[siteBase + node->site];
            if (callee >= 0) {
                WriteCopyStructure(x, callee, t, numbers, expanding);
            } else {  // a function that counts nothing: only whether it fetches
                char* visiting = calloc((size_t)w->groupCount + 1, 1);
                if (GroupFetches(w, node->callee, visiting)) Append(t, "X ", 2);
                free(visiting);
            }
            break;
        }
        case N_DISCARD: Append(t, "D ", 2); break;
        case N_TEXTURE: Append(t, "X ", 2); break;
        default: break;
        }
    }
}

// The rewrite of one fragment shader: the counting source, the number of counters, their
// kinds and the structure (with every counter; pruned to the live ones after the link).
typedef struct {
    char* source;
    int regions;
    char* kinds;      // 'l' or 's' per counter
    char* structure;  // before pruning
    char* error;
} Rewritten;

static void FreeRewrite(Rewrite* w) {
    for (size_t i = 0; i < w->nodeCount; ++i) {
        free(w->nodes[i].kids[0].at);
        free(w->nodes[i].kids[1].at);
    }
    for (int i = 0; i < w->functionCount; ++i) {
        free(w->functions[i].regionKind);
        free(w->functions[i].insertions);
        free(w->functions[i].siteGroup.at);
        free(w->functions[i].body.at);
    }
    for (int g = 0; g < w->groupCount; ++g) free(w->groupNames[g]);
    free(w->groupNames);
    free(w->functions);
    free(w->nodes);
    free(w->tokens);
}

// Where the declarations go: after #version and every #extension (they must precede code).
static size_t AfterDirectives(const char* s, size_t n, size_t* versionEnd, int* version) {
    size_t after = 0, i = 0;
    *versionEnd = 0;
    *version = 110;
    while (i < n) {
        size_t j = i;
        while (j < n && (s[j] == ' ' || s[j] == '\t')) ++j;
        size_t eol = j;
        while (eol < n && s[eol] != '\n') ++eol;
        if (j < n && s[j] == '#') {
            size_t d = j + 1;
            while (d < eol && (s[d] == ' ' || s[d] == '\t')) ++d;
            if (!strncmp(s + d, "version", 7)) {
                *version = atoi(s + d + 7);
                *versionEnd = eol < n ? eol + 1 : eol;
                after = *versionEnd;
            } else if (!strncmp(s + d, "extension", 9)) {
                after = eol < n ? eol + 1 : eol;
            }
        }
        i = eol + 1;
    }
    return after;
}

static Rewritten RewriteShader(const char* src, size_t length) {
    Rewritten result = {0};
    Rewrite w = {0};
    w.src = src;
    w.length = length;
    if (strstr(src, kPrefix)) {
        result.error = strdup("the source already uses the counters' names");
        return result;
    }
    if (Tokenize(&w) < 0 || ParseFunctions(&w) < 0) {
        result.error = strdup(w.error);
        FreeRewrite(&w);
        return result;
    }
    int mainFn = -1;
    for (int i = 0; i < w.functionCount; ++i)
        if (Is(&w, w.functions[i].nameToken, "main")) mainFn = i;
    if (mainFn < 0) {
        result.error = strdup("no main");
        FreeRewrite(&w);
        return result;
    }
    Expansion x = {0};
    x.w = &w;
    // Copy 0 is main itself (renamed in place), the others follow the calls.
    w.functions[mainFn].counts = 1;
    CopyGroup(&x, w.functions[mainFn].group);
    if (x.failed) {
        result.error = strdup("too many copies of counting functions");
        FreeRewrite(&w);
        return result;
    }
    int discards = 0;
    for (int i = 0; i < w.functionCount; ++i)
        for (size_t m = 0; m < w.functions[i].insertionCount; ++m) discards |= w.functions[i].insertions[m].kind == I_FLUSH;
    const int survivors = discards ? x.regions : -1;  // counter: the pixel got to the end of main
    const int regions = x.regions + (discards ? 1 : 0);

    // The new source: original text, each counting function followed by its copies (callees'
    // copies come before their callers' as every function is defined before it is called), main
    // replaced by its copy, the new main at the end.
    size_t versionEnd = 0;
    int version = 110;
    const size_t declarations = AfterDirectives(src, length, &versionEnd, &version);
    Text out = {0};
    Append(&out, src, versionEnd);
    static const char kExtension[] = "#extension GL_ARB_shader_storage_buffer_object : require\n";
    if (version < 430) Append(&out, kExtension, sizeof kExtension - 1);
    Append(&out, src + versionEnd, declarations - versionEnd);
    char sizes[2][16];
    snprintf(sizes[0], sizeof sizes[0], "%d", regions);
    snprintf(sizes[1], sizeof sizes[1], "%d", regions + 1);
    // The group: primitive, 4 x 4 cell. A slot of the table: the group's key, then the counters.
    static const char kDeclarations[] =
        "layout( std430 ) buffer @Table { uint @Head[ 4 ]; uint @Slot[]; };\n"
        "uint @N[ $R ];\n"
        "void @Flush()\n{\n"
        "\tif( @Head[ 2 ] == 0u ) return;\n"
        "\tuvec2 cell = uvec2( gl_FragCoord.xy ) / 4u;\n"
        "\tuint key = ( ( uint( gl_PrimitiveID ) & 2047u ) << 20u | ( cell.y & 1023u ) << 10u | ( cell.x & 1023u ) ) + 1u;\n"
        "\tuint mask = @Head[ 0 ];\n"
        "\tuint slot = ( key * 2654435761u ) & mask;\n"
        "\tfor( int probe = 0; probe < 64; probe++ )\n\t{\n"
        "\t\tuint held = atomicCompSwap( @Slot[ slot * $Su ], 0u, key );\n"
        "\t\tif( held == 0u || held == key )\n\t\t{\n"
        "\t\t\tfor( int r = 0; r < $R; r++ )\n"
        "\t\t\t\tif( @N[ r ] != 0u ) atomicMax( @Slot[ slot * $Su + 1u + uint( r ) ], @N[ r ] );\n"
        "\t\t\treturn;\n\t\t}\n"
        "\t\tslot = ( slot + 1u ) & mask;\n\t}\n"
        "\tatomicAdd( @Head[ 1 ], 1u );\n}\n";
    for (const char* c = kDeclarations; *c; ++c) {
        if (*c == '@') Append(&out, kPrefix, strlen(kPrefix));
        else if (*c == '$' && (c[1] == 'R' || c[1] == 'S')) {
            const char* number = sizes[*++c == 'S'];
            Append(&out, number, strlen(number));
        } else Append(&out, c, 1);
    }
    for (int r = 0; r < regions; ++r) Appendf(&out, "uniform uint %sZ%d;\n", kPrefix, r);
    // Copies are written right after their function's definition, in an order where every
    // callee copy precedes its callers: copies made later (deeper) go first at each place.
    size_t at = declarations;
    for (int i = 0; i < w.functionCount; ++i) {
        const Function* f = &w.functions[i];
        if (!f->counts) continue;
        int any = 0;
        for (int c = 0; c < x.copyCount; ++c) any |= x.copies[c].group == f->group;
        if (!any) continue;
        // Only once per group: after its last definition.
        int last = 1;
        for (int j = i + 1; j < w.functionCount; ++j) last &= w.functions[j].group != f->group;
        if (!last) continue;
        if (i == mainFn || f->group == w.functions[mainFn].group) {
            Append(&out, src + at, (size_t)(f->start - (int)at));
            at = (size_t)f->end;
            WriteCopy(&x, 0, &out);
            continue;
        }
        Append(&out, src + at, (size_t)(f->end - (int)at));
        at = (size_t)f->end;
        Append(&out, "\n", 1);
        for (int c = x.copyCount - 1; c > 0; --c)
            if (x.copies[c].group == f->group) WriteCopy(&x, c, &out);
    }
    Append(&out, src + at, length - at);
    Appendf(&out, "\nvoid main()\n{\n\tfor( int r = 0; r < %d; r++ ) %sN[ r ] = 0u;\n\t%sMain();\n", regions,
            kPrefix, kPrefix);
    if (survivors >= 0) Appendf(&out, "\t%sN[ %d ] = 1u + %sZ%d;\n", kPrefix, survivors, kPrefix, survivors);
    Appendf(&out, "\t%sFlush();\n}\n", kPrefix);

    // Numbering for the output: loops and sides apart, in counter order.
    Numbering numbers = {calloc((size_t)regions + 1, sizeof(int))};
    char* kinds = calloc((size_t)regions + 1, 1);
    memcpy(kinds, x.regionKinds.text ? x.regionKinds.text : "", x.regionKinds.length);
    if (survivors >= 0) kinds[survivors] = 'e';
    int loops = 0, sides = 0, calls = 0;
    for (int r = 0; r < regions; ++r)
        numbers.loopNumber[r] = kinds[r] == 'l' ? loops++ : kinds[r] == 's' ? sides++ : kinds[r] == 'f' ? calls++ : 0;
    Text structure = {0};
    char* expanding = calloc((size_t)w.functionCount + 1, 1);
    WriteCopyStructure(&x, 0, &structure, &numbers, expanding);
    free(expanding);
    if (survivors >= 0) Append(&structure, "E ", 2);

    result.source = out.text;
    result.regions = regions;
    result.kinds = kinds;
    result.structure = structure.text ? structure.text : strdup("");
    free(numbers.loopNumber);
    for (int c = 0; c < x.copyCount; ++c) {
        free(x.copies[c].base.at);
        free(x.copies[c].siteCopy.at);
    }
    free(x.copies);
    free(x.regionKinds.text);
    FreeRewrite(&w);
    return result;
}

// ================================================================ shaders and programs
// The program KEY is the view's: a hash of "separable", the attrib / fragdata bindings and every
// attached shader's source as the application gave it.
enum { kMaxName = 1 << 20 };

typedef struct {
    GLenum type;
    Text source;        // as given
    Rewritten counting; // the rewrite in use, or none (counting.source 0)
    char* uncounted;    // why not, when not
} Shader;
typedef struct {
    GLuint* attached;
    size_t attachedCount, attachedCapacity;
    Text bindings;
    int separable;
    int record;  // 1 + index into g_records
} Program;

typedef struct {
    uint64_t key;
    int regions;
    char* kinds;
    char* structure;  // pruned to the live counters
    char* live;       // per counter
    char* uncounted;  // why the program runs without counters (0: it counts)
    // Summed over the counted draws: per counter, the groups' largest counts, the groups above
    // 0, and the fewest (above 0) and most of a group.
    uint64_t* sum;
    uint64_t* entered;
    uint32_t* least;
    uint32_t* most;
    uint64_t groups, draws, lost;
    int growth;  // the table is 2^growth times larger for its draws: one of them lost groups
    int drawnOnCountedFrames;
    // Per pass (index 0: outside any), on the counted frames: draws, fragments and vertices shaded.
    uint64_t passDraws[65], passFragments[65], passVertices[65];
    Text text;  // the program as the view's trace writes it
} Record;

static Shader* g_shaders;
static size_t g_shaderCapacity;
static Program* g_programs;
static size_t g_programCapacity;
static Record* g_records;
static size_t g_recordCount, g_recordCapacity;
static GLuint* g_pipelineFragment;
static size_t g_pipelineCapacity;
static GLuint g_program, g_pipeline;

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

static void FreeRewritten(Rewritten* r) {
    free(r->source);
    free(r->kinds);
    free(r->structure);
    free(r->error);
    memset(r, 0, sizeof *r);
}

static void SetUncounted(char** slot, const char* why) {
    free(*slot);
    *slot = why ? strdup(why) : 0;
}

// ---------------------------------------------------------------- the structure, pruned
// Drops what is not live: a loop whose counter is dead, a branch whose sides both are (with what
// they hold), and a compiler-made branch left empty.
static const char* SkipItem(const char* s);
static const char* SkipItems(const char* s) {  // to the '|' or ']' that ends a list
    while (*s == ' ') ++s;
    while (*s && *s != '|' && *s != ']') {
        s = SkipItem(s);
        while (*s == ' ') ++s;
    }
    return s;
}
static const char* SkipItem(const char* s) {
    if (*s == 'L' || *s == 'B' || *s == 'F') {
        s = strchr(s, '[') + 1;
        s = SkipItems(s);
        if (*s == '|') s = SkipItems(s + 1);
        return *s == ']' ? s + 1 : s;
    }
    while (*s && *s != ' ') ++s;
    return s;
}

static int SideCounter(const Record* r, int side) {  // the counter number of side `side`
    int n = 0;
    for (int k = 0; k < r->regions; ++k)
        if (r->kinds[k] == 's' && n++ == side) return k;
    return -1;
}
static int CounterOfKind(const Record* r, char kind, int number) {
    int n = 0;
    for (int k = 0; k < r->regions; ++k)
        if (r->kinds[k] == kind && n++ == number) return k;
    return -1;
}
static int LoopCounter(const Record* r, int loop) { return CounterOfKind(r, 'l', loop); }

static void PruneItems(const Record* r, const char** s, Text* out);
static void PruneItem(const Record* r, const char** s, Text* out) {
    const char* at = *s;
    if (*at == 'F') {  // a function: its items where it is called, nothing where it is not
        const int k = CounterOfKind(r, 'f', atoi(at + 1));
        const char* p = strchr(at, '[') + 1;
        Text inner = {0};
        PruneItems(r, &p, &inner);
        if (*p == ']') ++p;
        *s = p;
        if (k >= 0 && r->live[k] && inner.length) Append(out, inner.text, inner.length);
        free(inner.text);
        return;
    }
    if (*at == 'L' || *at == 'B') {
        const char* open = strchr(at, '[');
        int live = 0;
        if (*at == 'L') {
            const int k = LoopCounter(r, atoi(at + 1));
            live = k >= 0 && r->live[k];
        } else if (at[2] == '-') {
            live = 1;  // made by the compiler: there whatever it holds
        } else {
            const int branch = atoi(at + 2);
            const int a = SideCounter(r, 2 * branch), b = SideCounter(r, 2 * branch + 1);
            live = (a >= 0 && r->live[a]) || (b >= 0 && r->live[b]);
        }
        Text inner = {0};
        const char* p = open + 1;
        PruneItems(r, &p, &inner);
        Text other = {0};
        const int branch = *at == 'B';
        if (*p == '|') {
            ++p;
            PruneItems(r, &p, &other);
        }
        if (*p == ']') ++p;
        *s = p;
        if (live) {
            Append(out, at, (size_t)(open - at));
            Append(out, "[ ", 2);
            if (inner.length) Append(out, inner.text, inner.length);
            if (branch) {
                Append(out, "| ", 2);
                if (other.length) Append(out, other.text, other.length);
            }
            Append(out, "] ", 2);
        }
        free(inner.text);
        free(other.text);
        return;
    }
    const char* end = at;
    while (*end && *end != ' ') ++end;
    Append(out, at, (size_t)(end - at));
    Append(out, " ", 1);
    *s = end;
}
static void PruneItems(const Record* r, const char** s, Text* out) {
    for (;;) {
        while (**s == ' ') ++*s;
        if (!**s || **s == '|' || **s == ']') return;
        PruneItem(r, s, out);
    }
}

// ---------------------------------------------------------------- records
static int RecordFor(Text* text) {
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
    return (int)i + 1;
}

static Text SnapshotText(Program* program) {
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
    return t;
}

enum { kBinding = 7 };  // the table's storage buffer binding; GL 4.3 guarantees 8

static void MarkUncounted(Record* r, const char* why) {
    SetUncounted(&r->uncounted, why);
    r->regions = 0;
}

// After a link with a counting fragment shader: which counters are live, the table's binding.
static void ReadLinked(GLuint p, Record* r, const Shader* fragment) {
    const Rewritten* rw = &fragment->counting;
    if (!r->sum || r->regions != rw->regions) {  // a program linked again keeps its sums
        free(r->kinds);
        free(r->live);
        free(r->sum);
        free(r->entered);
        free(r->least);
        free(r->most);
        r->kinds = strdup(rw->kinds);
        r->live = calloc((size_t)rw->regions + 1, 1);
        r->sum = calloc((size_t)rw->regions + 1, sizeof(uint64_t));
        r->entered = calloc((size_t)rw->regions + 1, sizeof(uint64_t));
        r->least = calloc((size_t)rw->regions + 1, sizeof(uint32_t));
        r->most = calloc((size_t)rw->regions + 1, sizeof(uint32_t));
        r->groups = r->draws = r->lost = 0;
    }
    r->regions = rw->regions;
    free(r->structure);
    for (int k = 0; k < rw->regions; ++k) {
        char name[64];
        snprintf(name, sizeof name, "%sZ%d", kPrefix, k);
        r->live[k] = REAL(glGetUniformLocation)(p, name) >= 0;
    }
    Text pruned = {0};
    const char* s = rw->structure;
    PruneItems(r, &s, &pruned);
    r->structure = pruned.text ? pruned.text : strdup("");
    char block[64];
    snprintf(block, sizeof block, "%sTable", kPrefix);
    const GLuint index = REAL(glGetProgramResourceIndex)(p, GL_SHADER_STORAGE_BLOCK, block);
    if (index == GL_INVALID_INDEX) {
        MarkUncounted(r, "the counters' table was optimised away");
        return;
    }
    REAL(glShaderStorageBlockBinding)(p, index, kBinding);
    SetUncounted(&r->uncounted, 0);
}

// ---------------------------------------------------------------- shader and program entry points
GLAPI GLuint APIENTRY glCreateShader(GLenum type) {
    GLuint s = REAL(glCreateShader)(type);
    Shader* shader = ShaderAt(s);
    if (shader) {
        shader->type = type;
        shader->source.length = 0;
        FreeRewritten(&shader->counting);
        SetUncounted(&shader->uncounted, 0);
    }
    return s;
}

static int g_disabled = -1;  // GPU_VIEW_TRIPS unset: the library only passes calls through
static int Enabled(void) {
    if (g_disabled < 0) g_disabled = !getenv("GPU_VIEW_TRIPS");
    return !g_disabled;
}

GLAPI void APIENTRY glShaderSource(GLuint s, GLsizei count, const GLchar* const* strings, const GLint* lengths) {
    Shader* shader = ShaderAt(s);
    if (!shader || !strings || !Enabled()) {
        REAL(glShaderSource)(s, count, strings, lengths);
        return;
    }
    shader->source.length = 0;
    for (GLsizei i = 0; i < count; ++i)
        if (strings[i])
            Append(&shader->source, strings[i], lengths && lengths[i] >= 0 ? (size_t)lengths[i] : strlen(strings[i]));
    FreeRewritten(&shader->counting);
    SetUncounted(&shader->uncounted, 0);
    if (shader->type == GL_FRAGMENT_SHADER && shader->source.length) {
        Rewritten rw = RewriteShader(shader->source.text, shader->source.length);
        if (rw.source && rw.regions > 0) {
            shader->counting = rw;
            const GLchar* text = rw.source;
            REAL(glShaderSource)(s, 1, &text, 0);
            return;
        }
        SetUncounted(&shader->uncounted, rw.error ? rw.error : "nothing to count");
        FreeRewritten(&rw);
    }
    REAL(glShaderSource)(s, count, strings, lengths);
}

// A counting shader that does not compile runs as given (and the reason is kept).
static void Restore(GLuint s, Shader* shader, const char* why) {
    char reason[300];
    snprintf(reason, sizeof reason, "%s", why);
    for (char* c = reason; *c; ++c)
        if (*c == '\n' || *c == '\r') *c = ' ';
    if (getenv("GPU_VIEW_TRIPS_KEEP_FAILED")) {  // for whoever debugs the rewriter
        FILE* f = fopen(getenv("GPU_VIEW_TRIPS_KEEP_FAILED"), "w");
        if (f) {
            fputs(shader->counting.source, f);
            fclose(f);
        }
    }
    FreeRewritten(&shader->counting);
    SetUncounted(&shader->uncounted, reason);
    const GLchar* text = shader->source.text;
    const GLint length = (GLint)shader->source.length;
    REAL(glShaderSource)(s, 1, &text, &length);
    REAL(glCompileShader)(s);
}

GLAPI void APIENTRY glCompileShader(GLuint s) {
    REAL(glCompileShader)(s);
    Shader* shader = ShaderAt(s);
    if (!shader || !shader->counting.source) return;
    GLint compiled = GL_FALSE;
    REAL(glGetShaderiv)(s, GL_COMPILE_STATUS, &compiled);
    if (compiled) return;
    char log[512] = "";
    REAL(glGetShaderInfoLog)(s, sizeof log, 0, log);
    char why[600];
    snprintf(why, sizeof why, "the counting source did not compile: %s", log);
    Restore(s, shader, why);
}

GLAPI GLuint APIENTRY glCreateProgram(void) {
    GLuint p = REAL(glCreateProgram)();
    Program* program = ProgramAt(p);
    if (program) {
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

static Shader* FragmentOf(Program* program, GLuint* name) {
    for (size_t k = 0; k < program->attachedCount; ++k) {
        Shader* s = ShaderAt(program->attached[k]);
        if (s && s->type == GL_FRAGMENT_SHADER) {
            if (name) *name = program->attached[k];
            return s;
        }
    }
    return 0;
}

GLAPI void APIENTRY glLinkProgram(GLuint p) {
    REAL(glLinkProgram)(p);
    Program* program = ProgramAt(p);
    if (!program || !Enabled()) return;
    GLint linked = GL_FALSE;
    REAL(glGetProgramiv)(p, GL_LINK_STATUS, &linked);
    GLuint fragmentName = 0;
    Shader* fragment = FragmentOf(program, &fragmentName);
    if (!linked && fragment && fragment->counting.source) {
        // The counting program does not link (too many uniforms, say): the program as given.
        char log[512] = "";
        REAL(glGetProgramInfoLog)(p, sizeof log, 0, log);
        char why[600];
        snprintf(why, sizeof why, "the counting program did not link: %s", log);
        Restore(fragmentName, fragment, why);
        REAL(glLinkProgram)(p);
        REAL(glGetProgramiv)(p, GL_LINK_STATUS, &linked);
    }
    if (linked != GL_TRUE) return;  // a failed link keeps the executable in use
    Text t = SnapshotText(program);
    program->record = RecordFor(&t);
    Record* r = &g_records[program->record - 1];
    if (fragment && fragment->counting.source) {
        ReadLinked(p, r, fragment);
    } else {
        MarkUncounted(r, !fragment ? "no fragment shader"
                         : fragment->uncounted ? fragment->uncounted
                                               : "its fragment shader was compiled before the rewrite");
    }
}
GLAPI void APIENTRY glProgramBinary(GLuint p, GLenum format, const void* binary, GLsizei length) {
    REAL(glProgramBinary)(p, format, binary, length);
    Program* program = ProgramAt(p);
    if (!program) return;
    Text t = {0};
    Appendf(&t, "nosource loaded with glProgramBinary (program %u)\n", p);
    program->record = RecordFor(&t);
    MarkUncounted(&g_records[program->record - 1], "loaded with glProgramBinary");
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
    program->record = RecordFor(&t);
    MarkUncounted(&g_records[program->record - 1], "made by glCreateShaderProgramv");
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
// As the view's trace numbers them: a draw belongs to the GL_TIME_ELAPSED query open around it,
// the n-th query name first begun is pass n, afresh from the clip's start.
enum { kMaxPasses = 64 };
static GLuint g_passQueries[kMaxPasses];
static int g_passCount, g_pass = -1;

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
// 0 before the clip starts; then the frame number, 1 first.
static int g_clipStarted, g_frame;
static int g_from = -1, g_to;
static int g_countedFrames, g_lastCounted = -1;  // frames with a draw counted

static int Counting(void) {
    if (g_from < 0) {
        g_from = getenv("GPU_VIEW_TRIPS_FROM") ? atoi(getenv("GPU_VIEW_TRIPS_FROM")) : 1;
        g_to = getenv("GPU_VIEW_TRIPS_TO") ? atoi(getenv("GPU_VIEW_TRIPS_TO")) : 0;
    }
    const int frame = g_clipStarted ? g_frame : 1 + g_frame;  // no mark seen: from the first draw
    return frame >= g_from && (g_to <= 0 || frame <= g_to) ? frame : 0;
}

GLAPI void APIENTRY glDebugMessageInsert(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei length,
                                         const GLchar* buf) {
    REAL(glDebugMessageInsert)(source, type, id, severity, length, buf);
    if (!buf) return;
    const size_t n = length >= 0 ? (size_t)length : strlen(buf);
    static const char kClip[] = "vrkhost: the clip starts";
    if (n == sizeof kClip - 1 && !strncmp(buf, kClip, n)) {
        g_clipStarted = 1;
        g_frame = 1;
        // What was counted during the warm-up is not the clip's.
        for (size_t r = 0; r < g_recordCount; ++r) {
            Record* rec = &g_records[r];
            if (!rec->sum) continue;
            memset(rec->sum, 0, (size_t)rec->regions * sizeof(uint64_t));
            memset(rec->entered, 0, (size_t)rec->regions * sizeof(uint64_t));
            memset(rec->least, 0, (size_t)rec->regions * sizeof(uint32_t));
            memset(rec->most, 0, (size_t)rec->regions * sizeof(uint32_t));
            rec->groups = rec->draws = rec->lost = 0;
            rec->drawnOnCountedFrames = 0;
        }
        for (size_t r = 0; r < g_recordCount; ++r) {
            Record* rec = &g_records[r];
            memset(rec->passDraws, 0, sizeof rec->passDraws);
            memset(rec->passFragments, 0, sizeof rec->passFragments);
            memset(rec->passVertices, 0, sizeof rec->passVertices);
            rec->drawnOnCountedFrames = 0;
        }
        g_passCount = 0;
        g_pass = -1;
        g_countedFrames = 0;
        g_lastCounted = -1;
        g_frame = 0;  // the first frame mark (or the first frame's draws) makes it 1
        if (!getenv("GPU_VIEW_TRIPS_FRAME_MARK")) g_frame = 1;
        return;
    }
    const char* mark = getenv("GPU_VIEW_TRIPS_FRAME_MARK");
    if (g_clipStarted && mark && n >= strlen(mark) && !strncmp(buf, mark, strlen(mark))) ++g_frame;
}

GLAPI void APIENTRY glFinish(void) {
    REAL(glFinish)();
    if (g_clipStarted && !getenv("GPU_VIEW_TRIPS_FRAME_MARK")) ++g_frame;
}

// ---------------------------------------------------------------- the table
// One buffer serves every program: a draw uses its first 4 + slots x stride words (slots for the
// draw's viewport, stride its program's counters + 1) and the read-back clears them again.
typedef struct {
    void* context;
    GLuint table, idle;  // the counting table; a table that says "not counting"
    size_t words;        // the table's size
    size_t slots;        // of the draw in progress, a power of two
    int stride;          // of the draw in progress
    GLuint fragmentQuery, vertexQuery;
    uint32_t* host;
    size_t hostCapacity;
} Tables;
enum { kMaxContexts = 16 };
static Tables g_tables[kMaxContexts];

static void* CurrentContext(void) {
    static void* (*egl)(void);
    static void* (*glx)(void);
    if (!egl) egl = (void* (*)(void))dlsym(RTLD_DEFAULT, "eglGetCurrentContext");
    if (!glx) glx = (void* (*)(void))dlsym(RTLD_DEFAULT, "glXGetCurrentContext");
    void* context = egl ? egl() : 0;
    return context ? context : glx ? glx() : 0;
}

static Tables* CurrentTables(void) {
    void* context = CurrentContext();
    int k = 0;
    while (k < kMaxContexts && g_tables[k].context && g_tables[k].context != context) ++k;
    if (k == kMaxContexts) return 0;
    Tables* t = &g_tables[k];
    if (!t->context) {
        t->context = context;
        REAL(glCreateBuffers)(1, &t->idle);
        REAL(glGenQueries)(1, &t->fragmentQuery);
        REAL(glGenQueries)(1, &t->vertexQuery);
        const uint32_t idle[8] = {0};
        REAL(glNamedBufferData)(t->idle, sizeof idle, idle, GL_DYNAMIC_DRAW);
    }
    return t;
}

// Room for every group of the viewport, at most two thirds full (more after a draw that lost
// groups: a program whose primitives overlap).
static void EnsureTable(Tables* t, Record* r) {
    GLint viewport[4] = {0};
    REAL(glGetIntegerv)(GL_VIEWPORT, viewport);
    const size_t cells = (size_t)(viewport[2] / 4 + 2) * (size_t)(viewport[3] / 4 + 2);
    size_t slots = 1024;
    while (slots < (cells + cells / 2) << r->growth) slots *= 2;
    const size_t words = 4 + slots * (size_t)(r->regions + 1);
    if (!t->table || words > t->words) {
        if (!t->table) REAL(glCreateBuffers)(1, &t->table);
        REAL(glNamedBufferData)(t->table, (GLsizeiptr)(words * 4), 0, GL_DYNAMIC_READ);
        const GLuint zero = 0;
        REAL(glClearNamedBufferSubData)(t->table, GL_R32UI, 0, (GLsizeiptr)(words * 4), GL_RED_INTEGER,
                                        GL_UNSIGNED_INT, &zero);
        t->words = words;
        t->host = Grow(t->host, &t->hostCapacity, words, 4);
    }
    const uint32_t head[4] = {(uint32_t)slots - 1, 0, 1, 0};  // mask, groups lost, counting
    REAL(glNamedBufferSubData)(t->table, 0, sizeof head, head);
    t->slots = slots;
    t->stride = r->regions + 1;
}

// Sums the table into the record and clears it.
static void Harvest(Tables* t, Record* r) {
    REAL(glMemoryBarrier)(GL_BUFFER_UPDATE_BARRIER_BIT);
    const size_t words = 4 + t->slots * (size_t)t->stride;
    REAL(glGetNamedBufferSubData)(t->table, 0, (GLsizeiptr)(words * 4), t->host);
    const uint32_t* slot = t->host + 4;
    for (size_t s = 0; s < t->slots; ++s, slot += t->stride) {
        if (!slot[0]) continue;
        ++r->groups;
        for (int k = 0; k < r->regions; ++k) {
            const uint32_t v = slot[1 + k];
            if (!v) continue;
            r->sum[k] += v;
            ++r->entered[k];
            if (!r->least[k] || v < r->least[k]) r->least[k] = v;
            if (v > r->most[k]) r->most[k] = v;
        }
    }
    r->lost += t->host[1];
    if (t->host[1] && r->growth < 4) ++r->growth;
    ++r->draws;
    const GLuint zero = 0;
    REAL(glClearNamedBufferSubData)(t->table, GL_R32UI, 4, (GLsizeiptr)(words * 4 - 4), GL_RED_INTEGER,
                                    GL_UNSIGNED_INT, &zero);
}

// ---------------------------------------------------------------- draws
typedef struct {
    Tables* tables;  // the context's, on a counted frame or for a counting program
    Record* drawn;   // the program's record, on a counted frame
    Record* record;  // counting this draw: the table is read after it
    int bound;       // the table's binding was set: restore it
    int queries;     // bit 0 fragments, bit 1 vertices: queries begun here
    GLint previous, previousGeneric;
    GLint64 previousStart, previousSize;
} DrawScope;

static int g_drawDepth;

// Begins the query of `target` unless the application's own holds it (that one keeps its place).
static int BeginCounting(GLenum target, GLuint query) {
    GLint open = 0;
    REAL(glGetQueryiv)(target, GL_CURRENT_QUERY, &open);
    if (open) return 0;
    REAL(glBeginQuery)(target, query);
    return 1;
}
static GLuint64 EndCounting(GLenum target, GLuint query) {
    GLuint64 result = 0;
    REAL(glEndQuery)(target);
    GLint queryBuffer = 0;
    REAL(glGetIntegerv)(GL_QUERY_BUFFER_BINDING, &queryBuffer);
    if (queryBuffer) REAL(glBindBuffer)(GL_QUERY_BUFFER, 0);
    REAL(glGetQueryObjectui64v)(query, GL_QUERY_RESULT, &result);
    if (queryBuffer) REAL(glBindBuffer)(GL_QUERY_BUFFER, (GLuint)queryBuffer);
    return result;
}

static void BeginDraw(DrawScope* scope) {
    memset(scope, 0, sizeof *scope);
    if (g_drawDepth++ > 0 || !Enabled()) return;
    GLuint p = g_program;
    if (!p) {
        GLuint* fragment = PipelineAt(g_pipeline);
        p = fragment ? *fragment : 0;
    }
    Program* program = ProgramAt(p);
    if (!program || !program->record) return;
    Record* r = &g_records[program->record - 1];
    const int counting = Counting();
    const int counts = !r->uncounted && r->regions > 0;
    if (!counting && !counts) return;
    Tables* t = CurrentTables();
    if (!t) return;
    scope->tables = t;
    if (counting) {  // what the frame's draws shade, as the view's trace counts it
        if (counting != g_lastCounted) {
            g_lastCounted = counting;
            ++g_countedFrames;
        }
        r->drawnOnCountedFrames = 1;
        scope->drawn = r;
        scope->queries = (BeginCounting(GL_FRAGMENT_SHADER_INVOCATIONS, t->fragmentQuery) ? 1 : 0) |
                         (BeginCounting(GL_VERTEX_SHADER_INVOCATIONS, t->vertexQuery) ? 2 : 0);
    }
    if (!counts) return;
    scope->bound = 1;
    REAL(glGetIntegeri_v)(GL_SHADER_STORAGE_BUFFER_BINDING, kBinding, &scope->previous);
    REAL(glGetInteger64i_v)(GL_SHADER_STORAGE_BUFFER_START, kBinding, &scope->previousStart);
    REAL(glGetInteger64i_v)(GL_SHADER_STORAGE_BUFFER_SIZE, kBinding, &scope->previousSize);
    REAL(glGetIntegerv)(GL_SHADER_STORAGE_BUFFER_BINDING, &scope->previousGeneric);
    if (counting) {
        EnsureTable(t, r);
        scope->record = r;
        REAL(glBindBufferBase)(GL_SHADER_STORAGE_BUFFER, kBinding, t->table);
    } else {
        REAL(glBindBufferBase)(GL_SHADER_STORAGE_BUFFER, kBinding, t->idle);
    }
}

static void EndDraw(DrawScope* scope) {
    if (--g_drawDepth > 0 || !scope->tables) return;
    if (scope->drawn) {
        const int pass = g_pass + 1;
        Record* r = scope->drawn;
        r->passDraws[pass] += 1;
        if (scope->queries & 1) r->passFragments[pass] += EndCounting(GL_FRAGMENT_SHADER_INVOCATIONS, scope->tables->fragmentQuery);
        if (scope->queries & 2) r->passVertices[pass] += EndCounting(GL_VERTEX_SHADER_INVOCATIONS, scope->tables->vertexQuery);
    }
    if (scope->record) Harvest(scope->tables, scope->record);
    if (!scope->bound) return;
    if (scope->previous && scope->previousSize)
        REAL(glBindBufferRange)(GL_SHADER_STORAGE_BUFFER, kBinding, (GLuint)scope->previous,
                                (GLintptr)scope->previousStart, (GLsizeiptr)scope->previousSize);
    else
        REAL(glBindBufferBase)(GL_SHADER_STORAGE_BUFFER, kBinding, (GLuint)scope->previous);
    REAL(glBindBuffer)(GL_SHADER_STORAGE_BUFFER, (GLuint)scope->previousGeneric);
}

#define DRAW(N, PARAMS, ARGS)        \
    GLAPI void APIENTRY N PARAMS {   \
        DrawScope scope;             \
        BeginDraw(&scope);           \
        REAL(N) ARGS;                \
        EndDraw(&scope);             \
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
static pid_t g_loaded;
__attribute__((constructor)) static void Loaded(void) { g_loaded = getpid(); }

__attribute__((destructor)) static void WriteCounts(void) {
    const char* path = getenv("GPU_VIEW_TRIPS");
    if (!path || getpid() != g_loaded) return;
    int any = 0;
    for (size_t i = 0; i < g_recordCount; ++i) any |= g_records[i].drawnOnCountedFrames;
    if (!any) return;  // a process that drew nothing counted (a child, say) leaves the file alone
    FILE* f = fopen(path, "w");
    if (!f) {
        fprintf(stderr, "trip_counts: cannot write %s\n", path);
        return;
    }
    fprintf(f, "frames %d from %d to %d rule %s timers %d\n", g_countedFrames, g_from, g_to,
            getenv("GPU_VIEW_TRIPS_FRAME_MARK") ? "mark" : "finish", g_passCount);
    const char* programs = getenv("GPU_VIEW_TRIPS_PROGRAMS");
    for (size_t i = 0; i < g_recordCount; ++i) {
        const Record* r = &g_records[i];
        if (!r->drawnOnCountedFrames) continue;
        const unsigned long long key = (unsigned long long)r->key;
        for (int pass = 0; pass <= kMaxPasses; ++pass)
            if (r->passDraws[pass])
                fprintf(f, "drawn %016llx pass %d draws %llu fragments %llu vertices %llu\n", key, pass - 1,
                        (unsigned long long)r->passDraws[pass], (unsigned long long)r->passFragments[pass],
                        (unsigned long long)r->passVertices[pass]);
        if (programs && r->text.length) {  // the program as the view's trace writes it
            char name[4096];
            snprintf(name, sizeof name, "%s/%016llx.txt", programs, key);
            FILE* out = fopen(name, "w");
            if (out) {
                fwrite(r->text.text, 1, r->text.length, out);
                fclose(out);
            }
        }
        if (r->uncounted || r->regions <= 0) {
            fprintf(f, "uncounted %016llx %s\n", key, r->uncounted ? r->uncounted : "no counters");
            continue;
        }
        const double groups = r->groups ? (double)r->groups : 1.0;
        fprintf(f, "program %016llx groups %llu draws %llu lost %llu loops", key, (unsigned long long)r->groups,
                (unsigned long long)r->draws, (unsigned long long)r->lost);
        Text loops = {0}, sides = {0}, entries = {0}, range = {0}, reached = {0};
        double survivors = -1;
        for (int k = 0; k < r->regions; ++k) {
            const double mean = (double)r->sum[k] / groups, share = (double)r->entered[k] / groups;
            if (r->kinds[k] == 'l') {
                if (r->live[k]) Appendf(&loops, "%s%.4f", loops.length ? "," : "", mean);
                else Appendf(&loops, "%s-", loops.length ? "," : "");
                Appendf(&range, "%s%u-%u", range.length ? "," : "", r->least[k], r->most[k]);
                Appendf(&reached, "%s%.4f", reached.length ? "," : "", share);
            } else if (r->kinds[k] == 's') {
                if (r->live[k]) Appendf(&sides, "%s%.4f", sides.length ? "," : "", share);
                else Appendf(&sides, "%s-", sides.length ? "," : "");
                if (r->live[k]) Appendf(&entries, "%s%.4f", entries.length ? "," : "", mean);
                else Appendf(&entries, "%s-", entries.length ? "," : "");
            } else if (r->kinds[k] == 'e') {
                survivors = share;
            }
        }
        fprintf(f, " %s sides %s", loops.length ? loops.text : "none", sides.length ? sides.text : "none");
        if (survivors >= 0) fprintf(f, " end %.4f", survivors);
        fprintf(f, "\nentries %016llx %s\n", key, entries.length ? entries.text : "none");
        fprintf(f, "range %016llx %s\n", key, range.length ? range.text : "none");
        fprintf(f, "reached %016llx %s\n", key, reached.length ? reached.text : "none");
        fprintf(f, "structure %016llx %s\n", key, r->structure);
        free(loops.text);
        free(sides.text);
        free(entries.text);
        free(range.text);
        free(reached.text);
    }
    fclose(f);
}
