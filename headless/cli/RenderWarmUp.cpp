#include "headless/cli/RenderWarmUp.h"

#include "headless/PlainInputProbe.h"
#include "headless/SyntheticClip.h"
#include "headless/cli/SessionSteps.h"

#include <GL/glew.h>

#include <vector>

namespace vrk::headless::cli {

// A live host has usually run an effect before the moment that matters, and a render starts
// there too: a plugin that shows its input while it builds its GPU programs over its first
// frames, and keeps them for its next instance, then draws the effect from the clip's first
// frame. A plugin that already draws on its first frame has nothing to build that way, and a
// slow one would pay every further frame for nothing, so the warm-up ends there. A source has
// no input to show while it builds. The render reports the GL state of its own calls only.
bool WarmUp(HostDriver& driver, const CommandLine& line, WarmUpRun* run, std::string* error) {
    *run = {};
    if (line.warmUp == 0 || driver.InputCount() == 0) return true;
    constexpr uint32_t kW = 160, kH = 90;
    const uint32_t width = driver.Settings().width, height = driver.Settings().height;
    std::string ignored;
    if (driver.Resize(kW, kH, &ignored) && driver.Instantiate(&ignored)) {
        if (ApplyParameterSettings(driver, driver.Parameters(), line.parameters, &ignored)) {
            const SyntheticClip clip(kW, kH, line.fps);
            std::vector<uint8_t> picture(size_t{kW} * kH * 4);
            PlainInputProbe probe;
            for (uint32_t k = 0; k < line.warmUp; ++k) {
                clip.RenderFrame(k, picture.data());
                for (uint32_t input = 0; input < driver.InputCount(); ++input) driver.UploadInput(input, picture.data());
                driver.SetTime(static_cast<double>(k) / line.fps);
                const bool processed = driver.ProcessFrame();
                glFinish();  // as every frame of the render
                ++run->frames;
                if (!processed) break;
                if (k == 0 && line.warmUp > 1 && !probe.OutputIsPlainInput(driver)) {
                    run->drewAtOnce = true;
                    break;
                }
            }
        }
        driver.Deinstantiate();
    }
    driver.ClearViolations();
    return driver.Resize(width, height, error);
}

std::string WarmUpText(const WarmUpRun& run) {
    if (run.frames == 0) return "with no warm-up";
    if (run.drewAtOnce) return "after 1 warm-up frame (the plugin drew on its first)";
    return "after " + std::to_string(run.frames) + (run.frames == 1 ? " warm-up frame" : " warm-up frames");
}

}  // namespace vrk::headless::cli
