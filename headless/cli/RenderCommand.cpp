// vrkhost render: the built-in clip through the plugin, frame by frame, as a VJ host plays it.
#include "headless/BeatClock.h"
#include "headless/PngWriter.h"
#include "headless/SyntheticClip.h"
#include "headless/cli/Commands.h"
#include "headless/cli/HostSession.h"
#include "headless/cli/ProgressLine.h"
#include "headless/cli/SessionSteps.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace vrk::headless::cli {
namespace {

constexpr uint32_t kDefaultFrames = 60;

std::string FrameFileName(uint64_t frame) {
    char name[32];
    std::snprintf(name, sizeof name, "frame_%04llu.png", static_cast<unsigned long long>(frame));
    return name;
}

}  // namespace

int RunRender(const CommandLine& line, std::ostream& out, std::ostream& err, Terminal terminal) {
    const auto fail = [&](const std::string& message) {
        err << "error: " << message << "\n";
        return 1;
    };
    std::string error;
    std::error_code ec;
    std::filesystem::create_directories(line.outputDir, ec);
    if (ec) return fail("cannot create output folder " + line.outputDir + ": " + ec.message());

    HostSettings settings;
    settings.width = line.width;
    settings.height = line.height;
    std::unique_ptr<HostSession> session = HostSession::Open(line.pluginPath, settings, &error);
    if (!session) return fail(error);
    HostDriver& driver = session->Driver();
    // Leaks seen before a failure still explain it.
    const auto failAfterCalls = [&](const std::string& message) {
        ReportViolations(driver.Violations(), err);
        return fail(message);
    };
    const std::string pluginName = driver.Identity().value_or(PluginIdentity{}).name;
    const bool sendTime = driver.HasCapability(FF_CAP_SET_TIME);
    if (!driver.Instantiate(&error)) return failAfterCalls(error);
    if (!ApplyParameterSettings(driver, driver.Parameters(), line.parameters, &error)) return failAfterCalls(error);

    const uint32_t frames = line.FramesOr(kDefaultFrames);
    const SyntheticClip clip(line.width, line.height, line.fps);
    std::vector<uint8_t> picture(size_t{line.width} * line.height * 4);
    ProgressLine progress(out, terminal.showProgress, frames);
    const auto start = std::chrono::steady_clock::now();
    uint32_t saved = 0;
    for (uint32_t k = 0; k < frames; ++k) {
        const double seconds = static_cast<double>(k) / line.fps;
        clip.RenderFrame(k, picture.data());
        driver.UploadInput(picture.data());
        if (sendTime) driver.SetTime(seconds);
        driver.SetBeatInfo(static_cast<float>(line.bpm), BarPhaseAt(seconds, line.bpm));
        if (!driver.ProcessFrame()) {
            progress.Finish();
            return failAfterCalls("plugin failed to process frame " + std::to_string(k + 1) + " (code 17 failed)");
        }
        if (k % line.every == 0) {
            const std::vector<uint8_t> result = driver.Output().ReadRgba8();
            const std::string path = (std::filesystem::path(line.outputDir) / FrameFileName(k + 1)).string();
            if (!WritePngRgba8(path, line.width, line.height, result.data(), &error)) {
                progress.Finish();
                return failAfterCalls(error);
            }
            ++saved;
        }
        progress.Update(k + 1);
    }
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    progress.Finish();
    session->Close();

    char summary[256];
    std::snprintf(summary, sizeof summary, "rendered %u frames at %ux%u through %s in %.2f s (%.1f fps), %u PNGs in %s",
                  frames, line.width, line.height, pluginName.c_str(), elapsed,
                  elapsed > 0.0 ? frames / elapsed : 0.0, saved, line.outputDir.c_str());
    out << summary << "\n";
    if (const size_t count = ReportViolations(driver.Violations(), err); count > 0)
        return fail("plugin left GL state changed or broke a call convention " + std::to_string(count) + " time(s)");
    return 0;
}

}  // namespace vrk::headless::cli
