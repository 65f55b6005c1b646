#include "pipeline/PassTimers.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "ffgl/ffglex/FFGLContextRegistry.h"
#include "platform/Environment.h"

namespace {

constexpr int kPasses = 8;
constexpr int kFramesPerLine = 30;

// Read once at load: switching it on later needs a new process, by design.
const bool g_timingOn = vrk::platform::EnvironmentVariableExists("FX_PASS_TIMES");

// Query names belong to the context that made them: one set per context, made on its first
// timed frame and deleted by a GL clean-up in it.
struct ContextQueries {
    ffglex::ContextKey context;
    GLuint names[kPasses] = {};
};
// Made on first use and never destroyed, like the target pool.
std::vector<ContextQueries>& QuerySets() {
    static auto* sets = new std::vector<ContextQueries>();
    return *sets;
}
const GLuint* g_frameQueries = nullptr;  // the set of the frame being timed
bool g_queriesMade = false;
bool g_started[kPasses] = {};
int g_open = -1;
double g_sumsMs[kPasses] = {};
int g_frames = 0;

}  // namespace

bool PassTimingOn() { return g_timingOn; }
bool PassTimerQueriesMade() { return g_queriesMade; }

std::string FormatPassTimesLine(const double m[8]) {
    char line[256];
    const int n = std::snprintf(line, sizeof line,
                                "passes ms: stab %.3f fields %.3f hist %.3f pre %.3f state %.3f main %.3f blit %.3f "
                                "debris %.3f\n",
                                m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7]);
    return n > 0 ? std::string(line, size_t(n) < sizeof line ? size_t(n) : sizeof line - 1) : std::string();
}

void BeginPassTimer(int pass) {
    if (!g_timingOn || pass < 0 || pass >= kPasses) return;
    // Checked once a frame (the timing waits for the GPU anyway): a set made in a context that
    // has been destroyed names nothing in a new one at its address.
    const ffglex::ContextKey context = pass == 0 ? ffglex::CheckedContextKey() : ffglex::CurrentContextKey();
    auto& sets = QuerySets();
    std::erase_if(sets, [&](const ContextQueries& s) { return context.Replaces(s.context); });
    auto set = std::find_if(sets.begin(), sets.end(), [&](const ContextQueries& s) { return s.context == context; });
    if (set == sets.end()) {
        ContextQueries made;
        made.context = context;
        glGenQueries(kPasses, made.names);
        set = sets.insert(sets.end(), made);
        g_queriesMade = true;
    }
    g_frameQueries = set->names;
    if (g_open >= 0) glEndQuery(GL_TIME_ELAPSED);
    g_open = -1;
    glBeginQuery(GL_TIME_ELAPSED, g_frameQueries[pass]);
    g_started[pass] = true;
    g_open = pass;
}

void EndFrameTimers() {
    if (!g_timingOn) return;
    if (g_open >= 0) glEndQuery(GL_TIME_ELAPSED);
    g_open = -1;
    for (int k = 0; k < kPasses; ++k) {
        if (!g_started[k] || !g_frameQueries) continue;
        GLuint64 ns = 0;
        glGetQueryObjectui64v(g_frameQueries[k], GL_QUERY_RESULT, &ns);  // waits for the GPU
        g_sumsMs[k] += double(ns) / 1e6;
        g_started[k] = false;
    }
    if (++g_frames < kFramesPerLine) return;
    g_frames = 0;  // every 30th frame, without ever overflowing
    double means[kPasses];
    for (int k = 0; k < kPasses; ++k) {
        means[k] = g_sumsMs[k] / kFramesPerLine;
        g_sumsMs[k] = 0.0;
    }
    const std::string line = FormatPassTimesLine(means);
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

void ReleasePassTimers() {
    // Between frames no query is running or waiting to be read, so instances still rendering
    // in this context simply make a new set on their next timed frame.
    if (!g_timingOn) return;
    const ffglex::ContextKey context = ffglex::CurrentContextKey();
    auto& sets = QuerySets();
    auto set = std::find_if(sets.begin(), sets.end(), [&](const ContextQueries& s) { return s.context == context; });
    if (set == sets.end()) return;
    glDeleteQueries(kPasses, set->names);
    sets.erase(set);
    g_frameQueries = nullptr;
}
