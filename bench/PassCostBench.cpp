// Where a frame of the lightning goes, pass by pass: the plugin's own pass-time report
// (FX_PASS_TIMES) for one 30-frame report after 30 frames of warm-up, the whole frame, and the
// host's own copy of the input at the same size in the same run. The input moves (frames of the
// built-in clip), so motion fields, blobs and debris pieces are real.
//
//   bench/bench_pass_costs                       the plugin built next to this benchmark
//   VRK_PASS_BENCH_PLUGIN=/path/to/VrkLightning.so bench/bench_pass_costs
//                                                another build of it
//   VRK_PASS_BENCH_BASELINE=/path/to/old/VrkLightning.so bench/bench_pass_costs
//                                                each case also through an older build, run
//                                                right before it, so the pair sees the same load
//
// Counters are milliseconds per frame; `ratio` is the whole frame over the host copy.
#include <benchmark/benchmark.h>

#include "bench/BenchContext.h"

#include <GL/glew.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "headless/HostDriver.h"
#include "headless/InputCopyPass.h"
#include "headless/ParameterLookup.h"
#include "headless/PluginLibrary.h"
#include "bench/StderrCapture.h"
#include "headless/SyntheticClip.h"

namespace {

using namespace vrk::headless;

// The plugin reports the mean of every 30 frames; each case runs whole reports so that the
// report boundaries stay aligned from case to case.
constexpr int kFramesPerReport = 30;
constexpr int kClipFrames = 24;
constexpr const char* kPassNames[8] = {"stab", "fields", "hist", "pre", "state", "main", "blit", "debris"};

const std::vector<std::string> kWorst = {"Bolts=6",    "Length=1.2", "Glow=1",   "Studio_3D=1",
                                         "Volume_3D=1", "Material=Sparks", "Debris=1"};
const std::vector<std::string> kSparks = {"Material=Sparks", "Debris=1"};

std::string EnvironmentOr(const char* name, const std::string& otherwise) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::string(value) : otherwise;
}

// Parses "passes ms: stab 1.0 fields 2.0 ..." into the eight means; false when no such line.
bool ParseLastReport(const std::string& text, double means[8]) {
    const size_t at = text.rfind("passes ms:");
    if (at == std::string::npos) return false;
    const char* p = text.c_str() + at + 10;
    for (int k = 0; k < 8; ++k) {
        char name[16] = {};
        int used = 0;
        if (std::sscanf(p, " %15s %lf%n", name, &means[k], &used) != 2 || kPassNames[k] != std::string(name))
            return false;
        p += used;
    }
    return true;
}

double HostCopyMs(HostDriver& host, uint32_t width, uint32_t height) {
    InputCopyPass copy;
    std::string error;
    if (!copy.Create(&error)) return 0.0;
    glBindFramebuffer(GL_FRAMEBUFFER, host.Output().Name());
    glViewport(0, 0, GLsizei(width), GLsizei(height));
    for (int k = 0; k < 5; ++k) copy.Draw(host.Input());
    glFinish();
    const int frames = 60;
    const auto start = std::chrono::steady_clock::now();
    for (int k = 0; k < frames; ++k) copy.Draw(host.Input());
    glFinish();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    copy.Release();
    return ms / frames;
}

void BM_PassCosts(benchmark::State& state, std::string plugin, std::pair<uint32_t, uint32_t> size,
                  std::vector<std::string> settings) {
    if (!vrk::bench::Context()) return state.SkipWithError("no GL context");
    std::string error;
    auto library = PluginLibrary::Load(plugin, &error);
    if (!library) return state.SkipWithError(error.c_str());
    HostDriver host(library->PlugMain());
    HostSettings hostSettings;
    hostSettings.width = size.first;
    hostSettings.height = size.second;
    hostSettings.checkState = false;  // time the plugin, not the host's checks
    if (!host.Start(hostSettings, &error) || !host.Instantiate(&error)) return state.SkipWithError(error.c_str());
    const std::vector<ParameterInfo> table = host.Parameters();
    for (const std::string& setting : settings) {
        const auto assignment = ResolveParameterAssignment(table, setting, &error);
        if (!assignment) return state.SkipWithError(error.c_str());
        host.SetParameter(assignment->index, assignment->value);
    }
    // The clip is drawn up front: the loop times the plugin, not the clip's own drawing.
    SyntheticClip clip(size.first, size.second, 60.0);
    std::vector<std::vector<uint8_t>> frames;
    for (int i = 0; i < kClipFrames; ++i) frames.push_back(clip.Frame(uint64_t(10 + i)));

    for (auto _ : state) {
        vrk::bench::StderrCapture capture;
        double seconds = 0.0;
        double frameMs = 0.0;
        for (int k = 0; k < 2 * kFramesPerReport; ++k) {
            host.UploadInput(frames[size_t(k) % frames.size()].data());
            host.SetTime(seconds += 1.0 / 60.0);
            glFinish();
            const auto start = std::chrono::steady_clock::now();
            host.ProcessFrame();
            glFinish();
            if (k >= kFramesPerReport)
                frameMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        }
        frameMs /= kFramesPerReport;
        double means[8] = {};
        if (!ParseLastReport(capture.Finish(), means))
            return state.SkipWithError("no pass-time report: was FX_PASS_TIMES set before the plugin loaded?");
        const double copyMs = HostCopyMs(host, size.first, size.second);
        state.SetIterationTime(frameMs / 1000.0);
        for (int k = 0; k < 8; ++k) state.counters[kPassNames[k]] = means[k];
        state.counters["frame"] = frameMs;
        state.counters["copy"] = copyMs;
        state.counters["ratio"] = copyMs > 0.0 ? frameMs / copyMs : 0.0;
    }
    host.Stop();
}

void Register(const std::string& name, std::pair<uint32_t, uint32_t> size, const std::vector<std::string>& settings) {
    const std::string plugin = EnvironmentOr("VRK_PASS_BENCH_PLUGIN", vrk::bench::PluginPath("VrkLightning"));
    const std::string baseline = EnvironmentOr("VRK_PASS_BENCH_BASELINE", "");
    const auto add = [&](const std::string& label, const std::string& path) {
        benchmark::RegisterBenchmark(label.c_str(), BM_PassCosts, path, size, settings)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    };
    if (!baseline.empty()) add("baseline/" + name, baseline);
    add(name, plugin);
}

}  // namespace

int main(int argc, char** argv) {
    // The plugin reads the switch once, when it is loaded.
    setenv("FX_PASS_TIMES", "1", 1);
    Register("defaults/640x360", {640, 360}, {});
    Register("defaults/1280x720", {1280, 720}, {});
    Register("defaults/1920x1080", {1920, 1080}, {});
    Register("sparks/1280x720", {1280, 720}, kSparks);
    Register("worst/1280x720", {1280, 720}, kWorst);
    Register("worst/1920x1080", {1920, 1080}, kWorst);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
