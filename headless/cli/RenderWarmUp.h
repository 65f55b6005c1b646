// The warm-up before vrkhost render's clip: a first instance at a small size, released again.
#pragma once

#include "headless/HostDriver.h"
#include "headless/cli/CommandLine.h"

#include <cstdint>
#include <string>

namespace vrk::headless::cli {

struct WarmUpRun {
    uint32_t frames = 0;        // processed by the warm-up instance
    bool drewAtOnce = false;    // its first frame differed from its input, so it stopped there
};

// Runs up to line.warmUp frames of the built-in clip with the render's parameters, none for a
// source. False with *error only when the driver cannot return to the render's size; whatever
// fails inside is left to the render to meet and report.
bool WarmUp(HostDriver& driver, const CommandLine& line, WarmUpRun* run, std::string* error);

// For the render's summary: "after 60 warm-up frames", "with no warm-up", ...
std::string WarmUpText(const WarmUpRun& run);

}  // namespace vrk::headless::cli
