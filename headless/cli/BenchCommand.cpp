// vrkhost bench: mean time of a processed frame, next to the host's own copy of the same input
// at the same size, both timed up to a glFinish so queued GPU work is counted.
#include "headless/InputCopyPass.h"
#include "headless/BeatClock.h"
#include "headless/cli/BuiltInInputs.h"
#include "headless/cli/Commands.h"
#include "headless/cli/HostSession.h"
#include "headless/cli/SessionSteps.h"

#include <GL/glew.h>

#include <chrono>
#include <cstdio>

namespace vrk::headless::cli {
namespace {

constexpr uint32_t kDefaultFrames = 100;
// Program builds (a plugin may spread them over its first frames, a link a frame) and first-use
// allocations stay out of the mean.
constexpr uint32_t kWarmUpFrames = 60;

template <typename Step>
double MeanMilliseconds(uint32_t frames, Step step) {
    glFinish();
    const auto start = std::chrono::steady_clock::now();
    for (uint32_t k = 0; k < frames; ++k) step(k);
    glFinish();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return seconds * 1000.0 / frames;
}

}  // namespace

int RunBench(const CommandLine& line, std::ostream& out, std::ostream& err) {
    const auto fail = [&](const std::string& message) {
        err << "error: " << message << "\n";
        return 1;
    };
    std::string error;
    HostSettings settings;
    settings.width = line.width;
    settings.height = line.height;
    std::unique_ptr<HostSession> session = HostSession::Open(line.pluginPath, settings, &error);
    if (!session) return fail(error);
    HostDriver& driver = session->Driver();
    const std::string pluginName = driver.Identity().value_or(PluginIdentity{}).name;
    const bool sendTime = driver.HasCapability(FF_CAP_SET_TIME);
    if (!driver.Instantiate(&error)) return fail(error);
    if (!ApplyParameterSettings(driver, driver.Parameters(), line.parameters, &error)) return fail(error);

    // Still pictures: the inputs' own drawing and upload are the host's cost, not the plugin's.
    BuiltInInputs(line.width, line.height, line.fps).Upload(driver, 0);
    bool processed = true;
    const auto processFrame = [&](uint32_t k) {
        const double seconds = static_cast<double>(k) / line.fps;
        if (sendTime) driver.SetTime(seconds);
        driver.SetBeatInfo(static_cast<float>(line.bpm), BarPhaseAt(seconds, line.bpm));
        processed = driver.ProcessFrame() && processed;
    };
    // Warm-up frames are state-checked; the timed ones are not, so only the plugin is measured.
    for (uint32_t k = 0; k < kWarmUpFrames; ++k) processFrame(k);
    const uint32_t frames = line.FramesOr(kDefaultFrames);
    driver.SetStateChecking(false);
    const double pluginMs = MeanMilliseconds(frames, [&](uint32_t k) { processFrame(kWarmUpFrames + k); });
    driver.SetStateChecking(true);
    driver.Deinstantiate();
    if (!processed) {
        ReportViolations(driver.Violations(), err);
        return fail("plugin failed to process a frame (code 17 failed)");
    }

    InputCopyPass copy;
    if (!copy.Create(&error)) return fail(error);
    const HostGLState hostState(driver.Output().Name(), static_cast<int>(line.width), static_cast<int>(line.height));
    const auto copyFrame = [&](uint32_t) {
        driver.Output().Clear(0.0f, 0.0f, 0.0f, 0.0f);
        hostState.Apply(false);
        copy.Draw(driver.Input());
    };
    for (uint32_t k = 0; k < kWarmUpFrames; ++k) copyFrame(k);
    const double copyMs = MeanMilliseconds(frames, copyFrame);
    copy.Release();
    session->Close();

    char text[256];
    std::snprintf(text, sizeof text, "plugin %s (%s) at %ux%u: %.3f ms per frame (mean of %u)\n", pluginName.c_str(),
                  DrivenAsText(driver.PluginType()).c_str(), line.width, line.height, pluginMs, frames);
    out << text;
    std::snprintf(text, sizeof text, "host copy of the input at %ux%u: %.3f ms per frame (mean of %u)\n", line.width,
                  line.height, copyMs, frames);
    out << text;
    if (const size_t count = ReportViolations(driver.Violations(), err); count > 0)
        return fail("plugin left GL state changed or broke a call convention " + std::to_string(count) + " time(s)");
    return 0;
}

}  // namespace vrk::headless::cli
