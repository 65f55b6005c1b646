#include "pipeline/PassTimers.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "ffgl/ffglex/FFGLContextRegistry.h"
#include "ffgl/ffglex/FFGLTimerQueries.h"
#include "platform/Environment.h"

namespace {

constexpr int kFramesPerLine = 30;

// Read once at load: switching it on later needs a new process, by design.
const bool g_timingOn = vrk::platform::EnvironmentVariableExists("FX_PASS_TIMES");

// Query names belong to the context that made them: one set per context, made on its first
// timed frame and deleted by a GL clean-up in it.
struct ContextQueries {
    ffglex::ContextKey context;
    uint32_t names[kPassIntervals] = {};
};
// Made on first use and never destroyed, like the target pool.
std::vector<ContextQueries>& QuerySets() {
    static auto* sets = new std::vector<ContextQueries>();
    return *sets;
}
ffglex::TimerQueries& Queries() {
    static ffglex::TimerQueries* queries = ffglex::MakeGLTimerQueries().release();
    return *queries;
}
const uint32_t* g_frameQueries = nullptr;  // the set of the frame being timed
bool g_queriesMade = false;
bool g_started[kPassIntervals] = {};
bool g_open = false;
double g_sumsMs[kPassIntervals] = {};
int g_frames = 0;

}  // namespace

bool PassTimingOn() { return g_timingOn; }
bool PassTimerQueriesMade() { return g_queriesMade; }

std::string FormatPassTimesLine(const double meansMs[kPassIntervals]) {
    std::string line = "passes ms:";
    for (int k = 0; k < kPassIntervals; ++k) {
        char value[32];
        std::snprintf(value, sizeof value, " %.3f", meansMs[k]);
        line.append(" ").append(kPassLabels[k]).append(value);
    }
    return line + "\n";
}

void BeginPassTimer(int pass) {
    if (!g_timingOn || pass < 0 || pass >= kPassIntervals) return;
    // Checked once a frame (the timing waits for the GPU anyway): a set made in a context that
    // has been destroyed names nothing in a new one at its address.
    const ffglex::ContextKey context = pass == 0 ? ffglex::CheckedContextKey() : ffglex::CurrentContextKey();
    auto& sets = QuerySets();
    std::erase_if(sets, [&](const ContextQueries& s) { return context.Replaces(s.context); });
    auto set = std::find_if(sets.begin(), sets.end(), [&](const ContextQueries& s) { return s.context == context; });
    if (set == sets.end()) {
        ContextQueries made;
        made.context = context;
        Queries().Create(made.names, kPassIntervals);
        set = sets.insert(sets.end(), made);
        g_queriesMade = true;
    }
    g_frameQueries = set->names;
    if (g_open) Queries().End();
    Queries().Begin(g_frameQueries[pass]);
    g_started[pass] = true;
    g_open = true;
}

void EndFrameTimers() {
    if (!g_timingOn) return;
    if (g_open) Queries().End();
    g_open = false;
    for (int k = 0; k < kPassIntervals; ++k) {
        if (!g_started[k] || !g_frameQueries) continue;
        g_sumsMs[k] += double(Queries().Result(g_frameQueries[k])) / 1e6;  // waits for the GPU
        g_started[k] = false;
    }
    if (++g_frames < kFramesPerLine) return;
    g_frames = 0;  // every 30th frame, without ever overflowing
    double means[kPassIntervals];
    for (int k = 0; k < kPassIntervals; ++k) {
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
    Queries().Delete(set->names, kPassIntervals);
    sets.erase(set);
    g_frameQueries = nullptr;
}
