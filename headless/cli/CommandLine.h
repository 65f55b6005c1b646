// vrkhost's command line: "vrkhost COMMAND PLUGIN [INPUT] [options]".
#pragma once

#include "headless/PremultipliedPixels.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vrk::headless::cli {

enum class Command { Help, Version, Info, Render, Bench, Check };

// "--ramp Name=from:to" as typed; resolved against the plugin's table once it is loaded.
struct RampSetting {
    std::string text;  // the whole "Name=from:to", for messages
    std::string name, from, to;
};

struct CommandLine {
    Command command = Command::Help;
    std::string pluginPath;
    std::string inputPath;  // empty: the built-in clip
    std::string secondInputPath;  // a mixer's second input; empty: the second built-in pattern
    uint32_t width = 640;
    uint32_t height = 360;
    bool sizeGiven = false;  // an input keeps its own size unless --size is given
    std::optional<uint32_t> frames;  // render: 60 or the input's length, bench: 100, check: 10
    double fps = 30.0;
    bool fpsGiven = false;  // an input video keeps its own rate unless --fps is given
    double bpm = 120.0;
    std::vector<std::string> parameters;  // "Name=value", in order given
    std::vector<RampSetting> ramps;
    // A folder for a PNG sequence, or a .mp4/.mov/.mkv, .gif or .apng file.
    std::string outputDir = "out";
    uint32_t every = 1;
    // render: frames a first instance runs at a small size, with the same parameters, before
    // the one that renders (0: none, the clip starts as a live host's first frames)
    uint32_t warmUp = 60;
    // render: the plugins' own clocks left as a live host has them, instead of following the
    // clip's time (which makes a render repeat byte for byte)
    bool wallClock = false;
    // Frames are composited over it; without it only files without alpha are (over black).
    std::optional<Rgb8> background;
    std::string sheetPath;            // contact sheet PNG; empty: none
    std::vector<uint32_t> sheetFrames;  // 1-based; empty: evenly spread over the clip
    uint32_t sheetColumns = 0;          // 0: chosen from the count
    std::string ffmpegProgram = "ffmpeg";
    bool strictState = false;        // check: host state perturbed, to be restored exactly
    std::optional<uint32_t> cycles;  // check: instance cycles (default 100)

    uint32_t FramesOr(uint32_t fallback) const { return frames.value_or(fallback); }
};

// Null and *error set to one line on a bad command line.
std::optional<CommandLine> ParseCommandLine(const std::vector<std::string>& args, std::string* error);

const char* UsageText();

}  // namespace vrk::headless::cli
