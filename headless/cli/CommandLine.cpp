/*
 * Turns vrkhost's argument list into a CommandLine: the first word picks the command, the second
 * is the plugin path (not needed for help and version), and the rest are options read left to
 * right. Small helpers parse counts, positive reals and WxH sizes, and each returns nothing on
 * malformed text, so ParseCommandLine stops at the first bad argument and leaves one error line. A
 * repeated option overwrites the earlier one, except --param and --ramp, which accumulate in
 * order. UsageText holds the help text describing every command and option.
 */
#include "headless/cli/CommandLine.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace vrk::headless::cli {
namespace {

// Upper bound for each side of --size, the 16384 quoted in its error message.
constexpr uint32_t kMaxSide = 16384;

// Accepts only plain decimal digits within [min, max]; for example "007" gives 7, while "12a", ""
// and "5000000000" with max 1000 all give nothing.
std::optional<uint32_t> ParseCount(const std::string& text, uint32_t min, uint32_t max) {
    // The leading-digit test is needed because strtoull would otherwise accept leading spaces, '+'
    // and '-', and "-1" would wrap to a huge unsigned value.
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    char* end = nullptr;
    // Cleared so that an ERANGE from an overflowing number such as twenty nines is seen rather
    // than a stale errno.
    errno = 0;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
    // The range check runs on the 64-bit value before narrowing, so the cast below never loses
    // bits as long as max fits in uint32_t.
    if (errno != 0 || *end != '\0' || value < min || value > max) return std::nullopt;
    return static_cast<uint32_t>(value);
}

// strtod accepts leading spaces, signs, exponents and "inf" or "nan"; the checks below reject
// trailing text, infinities, NaN, zero and negatives, so "2.5e1" gives 25 and "0" or "-3" give
// nothing.
std::optional<double> ParsePositive(const std::string& text) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (*end != '\0' || !std::isfinite(value) || value <= 0.0) return std::nullopt;
    return value;
}

// Splits at the first 'x' or 'X': "1920x1080" gives 1920 and 1080, "x360" fails on the empty left
// half, and "640x360x2" fails because "360x2" has trailing text. The outputs are written only when
// both halves parse.
bool ParseSize(const std::string& text, uint32_t* width, uint32_t* height) {
    const size_t x = text.find_first_of("xX");
    if (x == std::string::npos) return false;
    const std::optional<uint32_t> w = ParseCount(text.substr(0, x), 1, kMaxSide);
    const std::optional<uint32_t> h = ParseCount(text.substr(x + 1), 1, kMaxSide);
    if (!w || !h) return false;
    *width = *w;
    *height = *h;
    return true;
}

// Help has three spellings and version only "--version"; anything else, including an option, is
// not a command.
std::optional<Command> ParseCommand(const std::string& word) {
    if (word == "info") return Command::Info;
    if (word == "render") return Command::Render;
    if (word == "bench") return Command::Bench;
    if (word == "check") return Command::Check;
    if (word == "help" || word == "--help" || word == "-h") return Command::Help;
    if (word == "--version") return Command::Version;
    return std::nullopt;
}

}  // namespace

// Returns the first error found; *error is written only on failure, and a line whose options are
// never given keeps CommandLine's defaults.
std::optional<CommandLine> ParseCommandLine(const std::vector<std::string>& args, std::string* error) {
    CommandLine line;
    if (args.empty()) {
        *error = "no command given (try vrkhost --help)";
        return std::nullopt;
    }
    const std::optional<Command> command = ParseCommand(args[0]);
    if (!command) {
        *error = "unknown command \"" + args[0] + "\" (commands: info, render, bench, check)";
        return std::nullopt;
    }
    line.command = *command;
    // Help and version return at once, so any words after them are ignored rather than checked.
    if (line.command == Command::Help || line.command == Command::Version) return line;
    // rfind("--", 0) == 0 is a starts-with test, so a plugin path beginning with "--" cannot be
    // given here.
    if (args.size() < 2 || args[1].rfind("--", 0) == 0) {
        *error = args[0] + " needs a plugin library path";
        return std::nullopt;
    }
    line.pluginPath = args[1];

    for (size_t i = 2; i < args.size(); ++i) {
        std::string option = args[i];
        std::string value;
        bool hasValue = false;
        // Only words starting with "--" are split, at the first '=', so the value may itself hold
        // '=': "--param=Gain=0.5" gives option "--param" and value "Gain=0.5".
        if (const size_t equals = option.find('='); option.rfind("--", 0) == 0 && equals != std::string::npos) {
            value = option.substr(equals + 1);
            option = option.substr(0, equals);
            hasValue = true;
        }
        // Only render, and only at the first position after the plugin, takes a bare word as
        // input; a word starting with a single '-' counts as bare here.
        if (option.rfind("--", 0) != 0 && i == 2 && line.command == Command::Render) {
            line.inputPath = option;  // "render PLUGIN INPUT"; --input takes names starting with '-'
            continue;
        }
        // Any other bare word is an error, including a second positional input for render.
        if (option.rfind("--", 0) != 0) {
            *error = "unexpected argument \"" + option + "\"";
            return std::nullopt;
        }
        if (option == "--strict" || option == "--wall-clock") {  // the switches, without a value
            const bool strict = option == "--strict";
            const Command owner = strict ? Command::Check : Command::Render;
            // Each switch is tied to one command; "--strict=1", or --wall-clock under check, is
            // rejected.
            if (hasValue || line.command != owner) {
                *error = option + (hasValue ? " takes no value" : strict ? " belongs to check" : " belongs to render");
                return std::nullopt;
            }
            (strict ? line.strictState : line.wallClock) = true;
            continue;
        }
        // Without '=', the next argument is taken as the value whatever it looks like, so "--out
        // --frames" sets the output to "--frames" and skips it.
        if (!hasValue) {
            if (i + 1 >= args.size()) {
                *error = option + " needs a value";
                return std::nullopt;
            }
            value = args[++i];
        }
        // The lambda's return type is std::nullopt_t, which converts to the empty
        // optional<CommandLine> at each return bad(...).
        const auto bad = [&](const char* expected) {
            *error = "bad value \"" + value + "\" for " + option + " (expected " + expected + ")";
            return std::nullopt;
        };
        // Apart from the two switches, options are accepted under any command; whether a command
        // uses a value is left to that command.
        if (option == "--frames") {
            // Kept optional so a command can tell an absent count from a given one and apply its
            // own default through FramesOr.
            line.frames = ParseCount(value, 1, 100000000);
            if (!line.frames) return bad("a frame count of at least 1");
        } else if (option == "--size") {
            if (!ParseSize(value, &line.width, &line.height)) return bad("WIDTHxHEIGHT, each 1 to 16384");
            line.sizeGiven = true;
        } else if (option == "--fps") {
            const std::optional<double> fps = ParsePositive(value);
            if (!fps) return bad("a positive number");
            line.fps = *fps;
            line.fpsGiven = true;
        } else if (option == "--bpm") {
            const std::optional<double> bpm = ParsePositive(value);
            if (!bpm) return bad("a positive number");
            line.bpm = *bpm;
        } else if (option == "--param") {
            // Only the presence of '=' is checked here, so "=5" and "Gain=" both pass.
            if (value.find('=') == std::string::npos) return bad("Name=value");
            line.parameters.push_back(value);
        } else if (option == "--ramp") {
            // When there is no '=', colon is set to npos so the test below rejects the value.
            const size_t equals = value.find('=');
            const size_t colon = equals == std::string::npos ? equals : value.find(':', equals + 1);
            // Rejects an empty name, a missing colon after '=', an empty from part and an empty to
            // part. "Hue=0:1" gives equals 3 and colon 5, so name "Hue", from "0", to "1"; in
            // "Hue=0:1:2" the to part is "1:2".
            if (equals == 0 || colon == std::string::npos || colon == equals + 1 || colon + 1 == value.size())
                return bad("Name=from:to");
            line.ramps.push_back({value, value.substr(0, equals), value.substr(equals + 1, colon - equals - 1),
                                  value.substr(colon + 1)});
        } else if (option == "--input") {
            if (value.empty()) return bad("a video, image sequence or image");
            // A later --input overrides a positional input, and the reverse, since the last one
            // read wins.
            line.inputPath = value;
        } else if (option == "--input2") {
            if (value.empty()) return bad("a video, image sequence or image");
            line.secondInputPath = value;
        } else if (option == "--cycles") {
            line.cycles = ParseCount(value, 1, 1000000);
            if (!line.cycles) return bad("a cycle count of at least 1");
        } else if (option == "--sheet") {
            if (value.empty()) return bad("a PNG file");
            line.sheetPath = value;
        } else if (option == "--sheet-frames") {
            // Cleared so that a repeated --sheet-frames replaces the earlier list instead of
            // extending it.
            line.sheetFrames.clear();
            size_t from = 0;
            for (;;) {
                const size_t comma = value.find(',', from);
                // On the last piece comma is npos, so the length is huge and substr takes the
                // rest. "1,30,60" gives 1, 30, 60 in that order, with duplicates kept; "1,,3" or a
                // trailing comma fails on the empty piece.
                const std::optional<uint32_t> frame = ParseCount(value.substr(from, comma - from), 1, 100000000);
                if (!frame) return bad("frame numbers from 1, separated by commas");
                line.sheetFrames.push_back(*frame);
                if (comma == std::string::npos) break;
                from = comma + 1;
            }
        } else if (option == "--sheet-columns") {
            const std::optional<uint32_t> columns = ParseCount(value, 1, 1000);
            if (!columns) return bad("a count of at least 1");
            line.sheetColumns = *columns;
        } else if (option == "--ffmpeg") {
            if (value.empty()) return bad("a program");
            line.ffmpegProgram = value;
        } else if (option == "--out") {
            if (value.empty()) return bad("a folder");
            line.outputDir = value;
        } else if (option == "--background") {
            // The formats accepted are those named in the message below.
            line.background = ParseColour(value);
            if (!line.background) return bad("a colour: #RRGGBB, R,G,B, black, white or grey");
        } else if (option == "--every") {
            const std::optional<uint32_t> every = ParseCount(value, 1, 100000000);
            if (!every) return bad("a count of at least 1");
            line.every = *every;
        } else if (option == "--warm-up") {
            // The only count here that allows 0, which turns warming up off.
            const std::optional<uint32_t> warmUp = ParseCount(value, 0, 100000);
            if (!warmUp) return bad("a count of frames, 0 for none");
            line.warmUp = *warmUp;
        } else {
            *error = "unknown option " + option;
            return std::nullopt;
        }
    }
    return line;
}

// A single concatenated literal with static storage, so the pointer stays valid for the life of
// the program.
const char* UsageText() {
    return "usage:\n"
           "  vrkhost info PLUGIN [--size WxH]\n"
           "      identity and parameter table of an FFGL 2.1 plugin\n"
           "  vrkhost render PLUGIN [INPUT] [--frames N] [--size WxH] [--fps F] [--bpm B]\n"
           "                        [--param Name=value]... [--ramp Name=from:to]...\n"
           "                        [--out DIR|FILE.mp4|FILE.gif|FILE.apng] [--every K]\n"
           "                        [--sheet FILE.png] [--sheet-frames 1,30,60] [--sheet-columns C]\n"
           "                        [--background COLOUR] [--input INPUT] [--input2 INPUT]\n"
           "                        [--ffmpeg PROGRAM] [--warm-up N] [--wall-clock]\n"
           "      renders INPUT (a video, an image sequence like shot_%04d.png, or one image,\n"
           "      decoded by ffmpeg) or N frames of the built-in clip (default 60, 640x360, 30 fps,\n"
           "      120 bpm) through the plugin into DIR/frame_0001.png... (default out/, every K-th\n"
           "      frame) or one video file; --ramp moves a parameter from one value to another over\n"
           "      the clip; --sheet tiles chosen frames into one PNG. PNG, GIF and APNG keep the\n"
           "      plugin's alpha (straight); H.264 is composited over black, or over --background\n"
           "      (#RRGGBB, R,G,B or a name), which also makes every other output opaque. A source\n"
           "      gets no input; a mixer gets --input2 (default: built-in colour bars) as its second\n"
           "      input. A first instance runs N frames (default 60) at 160x90 first, so a plugin\n"
           "      that builds its GPU programs over its first frames draws from the clip's first;\n"
           "      one that draws on its first frame stops it there, a source gets none (--warm-up 0:\n"
           "      the clip starts as a live host's first frames). Time follows the clip, also Vrk\n"
           "      Lightning's (vrkhost sets FX_DEMO_CLOCK), and every frame is finished before the\n"
           "      next, so a render repeats byte for byte; --wall-clock leaves FX_DEMO_CLOCK as\n"
           "      it is, for the live behaviour\n"
           "  vrkhost check PLUGIN [--size WxH] [--frames N] [--cycles N] [--strict]\n"
           "      conformance report: identity, function codes, parameter table, GL state across\n"
           "      the plugin's life, 100 instance cycles without growth, frame time; --strict\n"
           "      perturbs GL state before each call and wants it restored exactly\n"
           "  vrkhost bench PLUGIN [--size WxH] [--frames N] [--param Name=value]...\n"
           "      mean ms per processed frame (default 100 frames), and the host's own input copy\n"
           "  vrkhost --version\n"
           "      vrkhost's own version\n"
           "Sources, effects and mixers get 0, 1 and 2 inputs. Parameters are named by name or\n"
           "display name; options also by label. Every plugin call is checked for GL state left\n"
           "changed from GL's defaults; any violation exits with 1.\n";
}

}  // namespace vrk::headless::cli
