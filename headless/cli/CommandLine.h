// vrkhost's command line: "vrkhost COMMAND PLUGIN [options]".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vrk::headless::cli {

enum class Command { Help, Info, Render, Bench };

struct CommandLine {
    Command command = Command::Help;
    std::string pluginPath;
    uint32_t width = 640;
    uint32_t height = 360;
    std::optional<uint32_t> frames;  // render: 60, bench: 100 when not given
    double fps = 30.0;
    double bpm = 120.0;
    std::vector<std::string> parameters;  // "Name=value", in order given
    std::string outputDir = "out";
    uint32_t every = 1;

    uint32_t FramesOr(uint32_t fallback) const { return frames.value_or(fallback); }
};

// Null and *error set to one line on a bad command line.
std::optional<CommandLine> ParseCommandLine(const std::vector<std::string>& args, std::string* error);

const char* UsageText();

}  // namespace vrk::headless::cli
