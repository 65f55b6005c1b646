// A VJ's show with the lightning, paced at 60 frames a second of wall time as a host's render
// thread is: instantiate; 1 s of frames; Material=Sparks with Debris=1; 1 s; Studio_3D and
// Volume_3D to 1; 1 s; a resize to twice the size; 1 s; a second instance, both drawn for 1 s.
// Every millisecond a call takes is a millisecond the host's output stands still, so each step
// prints its longest host call, the median process call, the calls over twice that median (from
// the second second on) and from which frame the output stopped being the plain input.
//
//   bench/bench_show [--plugin PATH] [--size WxH] [--no-compare]
//
// --no-compare skips the read-backs, for drivers that render nothing (the Intel no-op driver
// under gpu-cost's run.sh): call times are all they give.
//
// Before the show the host draws with a program of its own, as every host has by the time it
// loads a plugin (a driver's first program build carries its compiler's own start-up). After
// it: the first instantiation and the first frame, and the longest calls, each with the CPU
// time of the host's thread and of the whole process beside the wall time: on a busy machine
// the wall time is mostly waiting for a core, and the process time shows work the driver did
// on its own threads meanwhile.
#include "headless/GLContext.h"
#include "headless/HostDriver.h"
#include "headless/HostGLState.h"
#include "headless/InputCopyPass.h"
#include "headless/PlugMainTimer.h"
#include "headless/PluginLibrary.h"
#include "headless/cli/ShowPlayer.h"
#include "headless/cli/ShowScript.h"

#include <GL/glew.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

using namespace vrk::headless;
using namespace vrk::headless::cli;

constexpr double kFps = 60.0;
constexpr double kSecondsPerStep = 1.0;

struct Options {
    std::string plugin = std::string(VRK_PLUGIN_DIR) + "/VrkLightning.so";
    uint32_t width = 640, height = 360;
    bool compare = true;
};

bool Parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--no-compare") {
            options.compare = false;
        } else if (arg == "--plugin" && i + 1 < argc) {
            options.plugin = argv[++i];
        } else if (arg == "--size" && i + 1 < argc &&
                   std::sscanf(argv[++i], "%ux%u", &options.width, &options.height) == 2 && options.width > 0 &&
                   options.height > 0) {
        } else {
            std::fprintf(stderr, "usage: %s [--plugin PATH] [--size WxH] [--no-compare]\n", argv[0]);
            return false;
        }
    }
    return true;
}

// Every call into the plugin with its wall time and CPU times, in call order. plugMain has no
// room for a context, so the recorder is process-wide; the bench records one plugin.
struct RecordedCall {
    FFUInt32 code = 0;
    double wallMs = 0.0, threadMs = 0.0, processMs = 0.0;
};
FFPlugMainFunc g_plugin = nullptr;
std::vector<RecordedCall> g_calls;

double ClockMs(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double WallMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

FFMixed FFGL_CALL RecordingPlugMain(FFUInt32 code, FFMixed input, FFInstanceID instance) {
    const double wall = WallMs(), thread = ClockMs(CLOCK_THREAD_CPUTIME_ID), process = ClockMs(CLOCK_PROCESS_CPUTIME_ID);
    const FFMixed answer = g_plugin(code, input, instance);
    g_calls.push_back({code, WallMs() - wall, ClockMs(CLOCK_THREAD_CPUTIME_ID) - thread,
                       ClockMs(CLOCK_PROCESS_CPUTIME_ID) - process});
    return answer;
}

std::string Times(const RecordedCall& call) {
    char text[128];
    std::snprintf(text, sizeof text, "%.1f ms (CPU: host thread %.1f ms, process %.1f ms)", call.wallMs, call.threadMs,
                  call.processMs);
    return text;
}

// The first call of this code, and the longest calls by wall time and by the host thread's CPU.
void PrintCallTimes() {
    for (const auto& [code, what] : {std::pair{FFUInt32(FF_INSTANTIATE_GL), "first instantiate (18)"},
                                     std::pair{FFUInt32(FF_PROCESS_OPENGL), "first process (17)"}}) {
        const auto first = std::find_if(g_calls.begin(), g_calls.end(), [&](const RecordedCall& c) { return c.code == code; });
        if (first != g_calls.end()) std::printf("%s: %s\n", what, Times(*first).c_str());
    }
    std::vector<size_t> order(g_calls.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    for (const auto& [field, what] : {std::pair{&RecordedCall::wallMs, "wall time"},
                                      std::pair{&RecordedCall::threadMs, "the host thread's CPU time"}}) {
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return g_calls[a].*field > g_calls[b].*field; });
        std::printf("longest calls by %s:\n", what);
        for (size_t i = 0; i < std::min<size_t>(5, order.size()); ++i)
            std::printf("  call %zu, code %u: %s\n", order[i] + 1, g_calls[order[i]].code, Times(g_calls[order[i]]).c_str());
    }
}

// A host has drawn with programs of its own before it loads a plugin.
bool DrawAsTheHost(HostDriver& driver, std::string* error) {
    InputCopyPass copy;
    if (!copy.Create(error)) return false;
    HostGLState(driver.Output().Name(), int(driver.Settings().width), int(driver.Settings().height)).Apply(false);
    copy.Draw(driver.Input());
    glFinish();
    copy.Release();
    return true;
}

const char* EnvironmentOr(const char* name, const char* otherwise) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : otherwise;
}

// The frames over twice the step's median frame. The first step, the plugin's first second, has
// no settled median to compare with.
std::string Hitches(size_t index, const ShowStepReport& step, double median) {
    if (index == 0) return "not counted in the first second";
    std::string frames;
    size_t count = 0;
    for (size_t k = 0; k < step.frameMilliseconds.size(); ++k) {
        if (step.frameMilliseconds[k] <= 2.0 * median) continue;
        if (++count <= 8) frames += (frames.empty() ? "" : ", ") + std::to_string(step.firstFrame + k);
    }
    if (count == 0) return "none";
    return std::to_string(count) + " (frame" + (count > 1 ? "s " : " ") + frames + (count > 8 ? ", ..." : "") + ")";
}

void PrintStep(size_t index, const ShowStepReport& step) {
    std::printf("step %zu  %s, at t = %.0f ms: ", index + 1, step.step.label.c_str(), step.startMilliseconds);
    if (!step.actionOk) {
        std::printf("failed: %s\n", step.error.c_str());
        return;
    }
    std::printf("%llu frame%s in %.0f ms\n", static_cast<unsigned long long>(step.frames), step.frames == 1 ? "" : "s",
                step.milliseconds);
    std::printf("        longest call %.1f ms: %s\n", step.longest.call.milliseconds,
                DescribeLongestCall(step).c_str());
    const double median = MedianMilliseconds(step.frameMilliseconds);
    std::printf("        median frame %.2f ms (its process calls); over twice the median: %s\n", median,
                Hitches(index, step, median).c_str());
    if (step.failedCalls > 0) std::printf("        %u call(s) failed\n", step.failedCalls);
    if (!step.compared) return;
    if (step.effectFromFrame)
        std::printf("        effect shown from frame %llu (t = %.1f ms after the change)\n",
                    static_cast<unsigned long long>(*step.effectFromFrame), step.effectFromMilliseconds);
    else
        std::printf("        effect not shown by the step's last frame (the output was still the plain input)\n");
    std::fflush(stdout);
}

int Run(const Options& options) {
    std::string error;
    std::unique_ptr<PluginLibrary> library = PluginLibrary::Load(options.plugin, &error);
    if (!library) {
        std::fprintf(stderr, "error: %s\n", error.c_str());
        return 1;
    }
    std::unique_ptr<GLContext> context = GLContext::Create(&error);
    if (!context) {
        std::fprintf(stderr, "error: no OpenGL context: %s\n", error.c_str());
        return 1;
    }
    g_plugin = library->PlugMain();
    PlugMainTimer timer(RecordingPlugMain);
    HostDriver driver(timer.Entry());
    HostSettings settings;
    settings.width = options.width;
    settings.height = options.height;
    settings.checkState = false;  // the host's checks would only eat into the frame's slot
    if (!driver.Start(settings, &error)) {
        std::fprintf(stderr, "error: %s\n", error.c_str());
        driver.Stop();
        return 1;
    }
    if (!DrawAsTheHost(driver, &error)) {
        std::fprintf(stderr, "error: the host's own program: %s\n", error.c_str());
        driver.Stop();
        return 1;
    }
    const std::vector<ShowStep> steps = LightningShow(driver.Parameters(), options.width, options.height);
    if (steps.empty()) {
        std::fprintf(stderr,
                     "error: %s lacks the lightning's parameters (Material=Sparks, Debris, Studio_3D, Volume_3D)\n",
                     options.plugin.c_str());
        driver.Stop();
        return 1;
    }
    std::printf("show of %s on %s, %ux%u, paced at %.0f fps of wall time, %s\n", library->Path().c_str(),
                reinterpret_cast<const char*>(glGetString(GL_RENDERER)), options.width, options.height, kFps,
                options.compare ? "every output compared with its input" : "outputs not compared");
    std::printf("MESA_SHADER_CACHE_DISABLE=%s MESA_SHADER_CACHE_DIR=%s\n",
                EnvironmentOr("MESA_SHADER_CACHE_DISABLE", "(unset)"),
                EnvironmentOr("MESA_SHADER_CACHE_DIR", "(unset)"));
    std::fflush(stdout);

    ShowOptions show;
    show.secondsPerStep = kSecondsPerStep;
    show.frameSeconds = 1.0 / kFps;
    show.fps = kFps;
    show.compareWithInput = options.compare;
    size_t index = 0;
    const ShowStepReport* longest = nullptr;
    const std::vector<ShowStepReport> reports =
        ShowPlayer(driver, timer, show).Play(steps, [&](const ShowStepReport& step) { PrintStep(index++, step); });
    for (const ShowStepReport& step : reports)
        if (step.actionOk &&
            (longest == nullptr || step.longest.call.milliseconds > longest->longest.call.milliseconds))
            longest = &step;
    if (longest != nullptr)
        std::printf("longest call of the show: %s: %.1f ms\n", DescribeLongestCall(*longest).c_str(),
                    longest->longest.call.milliseconds);
    PrintCallTimes();
    driver.Stop();
    return reports.size() == steps.size() && reports.back().actionOk ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!Parse(argc, argv, options)) return 2;
    return Run(options);
}
