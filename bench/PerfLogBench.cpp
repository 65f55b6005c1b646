// What the performance log costs a frame: the same frame with the log off and on.
//   BM_LoggedFrame: a fixed GPU frame (clears of a 1280 x 720 target) between FrameBegin and
//     FrameEnd of one PerfLog, its switch driven directly.
//   BM_PluginFrameLog: the plugin's whole frame at 1280 x 720 through the headless host, the
//     switch through FX_PERF (each run first renders 3.5 s so that the switch is re-read).
// Each iteration ends with glFinish. Lines go to a scratch Documents folder, never the user's.
// Compare on and off with --benchmark_repetitions=5: the difference should stay within the
// spread of the repetitions.
#include <benchmark/benchmark.h>

#include "bench/BenchContext.h"

#include <GL/glew.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "diagnostics/PerfLog.h"
#include "headless/GLContext.h"
#include "headless/HostDriver.h"
#include "headless/PluginLibrary.h"
#include "headless/SyntheticClip.h"

namespace fs = std::filesystem;
using namespace vrk::headless;
using namespace vrk::diagnostics;

namespace {

// A scratch Documents folder for the whole run, set before any plugin is loaded (the folder is
// looked up once per process).
const fs::path& ScratchDocuments() {
    static const fs::path path = [] {
        std::string pattern = (fs::temp_directory_path() / "vrk-perf-bench-XXXXXX").string();
        fs::path p = mkdtemp(pattern.data()) ? fs::path(pattern) : fs::path();
        if (!p.empty()) fs::create_directories(p / "VrkFX");
        setenv("XDG_DOCUMENTS_DIR", p.c_str(), 1);
        for (const char* name : {"OneDrive", "USERPROFILE", "PUBLIC", "FX_PERF"}) unsetenv(name);
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(ScratchDocuments(), ec);
        });
        return p;
    }();
    return path;
}

using vrk::bench::Context;

void BM_LoggedFrame(benchmark::State& state) {
    const bool on = state.range(0) != 0;
    if (!Context()) return state.SkipWithError("no GL context");
    PerfSources sources;
    sources.variable = [on](const char* name) -> std::optional<std::string> {
        if (on && std::string(name) == "FX_PERF") return std::string();
        return std::nullopt;
    };
    sources.documentsFolder = [] { return ScratchDocuments().string(); };
    sources.separator = "/";
    PerfSwitch perfSwitch(sources);
    PerfLog::Setup setup;
    setup.perfSwitch = &perfSwitch;
    PerfLog log(std::move(setup));

    GLuint texture = 0, fbo = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1280, 720, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    glViewport(0, 0, 1280, 720);
    int frame = 0;
    for (auto _ : state) {
        log.FrameBegin();
        for (int i = 0; i < 4; ++i) {
            glClearColor(float((frame + i) % 7) / 7.0f, 0.3f, 0.6f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
        }
        log.FrameEnd(1280, 720, 1.0f);
        glFinish();
        ++frame;
    }
    if (log.On() != on) state.SkipWithError("the switch did not follow");
    log.Release();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &texture);
}

void BM_PluginFrameLog(benchmark::State& state) {
    const bool on = state.range(0) != 0;
    ScratchDocuments();
    if (!Context()) return state.SkipWithError("no GL context");
    if (on)
        setenv("FX_PERF", "1", 1);
    else
        unsetenv("FX_PERF");
    std::string error;
    auto library = PluginLibrary::Load(std::string(VRK_PLUGIN_DIR) + "/VrkLightning.so", &error);
    if (!library) return state.SkipWithError(error.c_str());
    HostDriver host(library->PlugMain());
    HostSettings settings;
    settings.width = 1280;
    settings.height = 720;
    settings.checkState = false;
    if (!host.Start(settings, &error) || !host.Instantiate(&error)) return state.SkipWithError(error.c_str());
    SyntheticClip clip(settings.width, settings.height, 60.0);
    host.UploadInput(clip.Frame(30).data());
    double t = 0.0;
    // Past the process's 3 s switch check, so that every instance sees the new setting.
    const auto warmUpEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(3500);
    while (std::chrono::steady_clock::now() < warmUpEnd) {
        host.SetTime(t += 1.0 / 60.0);
        host.ProcessFrame();
        glFinish();
    }
    for (auto _ : state) {
        host.SetTime(t += 1.0 / 60.0);
        host.ProcessFrame();
        glFinish();
    }
    host.Stop();
    unsetenv("FX_PERF");
}

BENCHMARK(BM_LoggedFrame)->ArgName("log")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
// A fixed count: each run pays the 3.5 s warm-up, which an iteration search would repeat.
BENCHMARK(BM_PluginFrameLog)->ArgName("log")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(100);

}  // namespace

BENCHMARK_MAIN();
