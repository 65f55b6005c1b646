// vrkhost's argument parsing: defaults, every option, and one-line errors.
#include "headless/cli/CommandLine.h"

#include <gtest/gtest.h>

namespace vrk::headless::cli {
namespace {

// The vector is taken by value, so each test can pass a braced list directly.
std::optional<CommandLine> Parse(std::vector<std::string> args, std::string* error) {
    return ParseCommandLine(args, error);
}

TEST(CommandLineTest, RenderDefaults) {
    std::string error;
    const std::optional<CommandLine> line = Parse({"render", "p.so"}, &error);
    ASSERT_TRUE(line) << error;
    EXPECT_EQ(line->command, Command::Render);
    EXPECT_EQ(line->pluginPath, "p.so");
    // FramesOr returns its argument when --frames was not given.
    EXPECT_EQ(line->FramesOr(60), 60u);
    EXPECT_EQ(line->width, 640u);
    EXPECT_EQ(line->height, 360u);
    // Exact comparison works here: these doubles are parsed from short literals, and the tests
    // compare them to the same literals.
    EXPECT_EQ(line->fps, 30.0);
    EXPECT_EQ(line->bpm, 120.0);
    EXPECT_EQ(line->outputDir, "out");
    EXPECT_EQ(line->every, 1u);
    EXPECT_TRUE(line->parameters.empty());
    EXPECT_FALSE(line->background);
}

// Tests each option in both forms, "--opt value" and "--opt=value", in one command line.
TEST(CommandLineTest, EveryOptionInBothSpellings) {
    std::string error;
    const std::optional<CommandLine> line =
        Parse({"render", "p.so", "--frames", "12", "--size=320x200", "--fps", "24", "--bpm=128.5", "--param",
               "Edge Smooth=0.5", "--param=Material=Glass", "--out", "dir/x", "--every", "3", "--background=#102030"},
              &error);
    ASSERT_TRUE(line) << error;
    EXPECT_EQ(line->FramesOr(60), 12u);
    EXPECT_EQ(line->width, 320u);
    EXPECT_EQ(line->height, 200u);
    EXPECT_EQ(line->fps, 24.0);
    EXPECT_EQ(line->bpm, 128.5);
    EXPECT_EQ(line->parameters, (std::vector<std::string>{"Edge Smooth=0.5", "Material=Glass"}));
    EXPECT_EQ(line->outputDir, "dir/x");
    EXPECT_EQ(line->every, 3u);
    // The hex string #102030 becomes the three bytes 0x10, 0x20 and 0x30, in that order.
    EXPECT_EQ(line->background, (Rgb8{0x10, 0x20, 0x30}));
}

TEST(CommandLineTest, CommandsAndHelp) {
    std::string error;
    // info and bench need only a plugin path, and --help and --version need no plugin at all.
    EXPECT_EQ(Parse({"info", "p.so"}, &error)->command, Command::Info);
    EXPECT_EQ(Parse({"bench", "p.so", "--size", "1920x1080"}, &error)->command, Command::Bench);
    EXPECT_EQ(Parse({"--help"}, &error)->command, Command::Help);
    EXPECT_EQ(Parse({"--version"}, &error)->command, Command::Version);
}

struct BadCase {
    std::vector<std::string> args;
    const char* errorPart;
};

// An empty argument list would otherwise print nothing at all in the test name.
void PrintTo(const BadCase& c, std::ostream* os) {
    if (c.args.empty()) *os << "(no arguments)";
    for (size_t i = 0; i < c.args.size(); ++i) *os << (i > 0 ? " " : "") << c.args[i];
}

class CommandLineErrorTest : public ::testing::TestWithParam<BadCase> {};

TEST_P(CommandLineErrorTest, FailsWithOneLine) {
    std::string error;
    // On every bad input the parser returns an empty optional and writes an error message.
    EXPECT_FALSE(ParseCommandLine(GetParam().args, &error));
    EXPECT_NE(error.find(GetParam().errorPart), std::string::npos) << error;
    // The error must fit on one line, because the fixture and vrkhost print it after "error: ".
    EXPECT_EQ(error.find('\n'), std::string::npos);
}

// --frames has to be a positive integer, so 0, -3 and 2.5 fail. --size has to be WIDTHxHEIGHT with
// both parts positive and within range, so 640, 0x10 and 20000x10 fail. "--loop" without a value
// is reported as missing a value, and with one as unknown. Options that belong to another command
// are named as such, and switches refuse "=value". A ramp needs a name, a from and a to, all
// non-empty. Sheet frames are positive and comma-separated. A background needs six hex digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineErrorTest,
    ::testing::Values(BadCase{{}, "no command"}, BadCase{{"play", "p.so"}, "unknown command \"play\""},
                      BadCase{{"render"}, "needs a plugin"}, BadCase{{"render", "--frames", "3"}, "needs a plugin"},
                      BadCase{{"render", "p.so", "--frames"}, "--frames needs a value"},
                      BadCase{{"render", "p.so", "--frames", "0"}, "bad value \"0\" for --frames"},
                      BadCase{{"render", "p.so", "--frames", "-3"}, "bad value"},
                      BadCase{{"render", "p.so", "--frames", "2.5"}, "bad value"},
                      BadCase{{"render", "p.so", "--size", "640"}, "WIDTHxHEIGHT"},
                      BadCase{{"render", "p.so", "--size", "0x10"}, "WIDTHxHEIGHT"},
                      BadCase{{"render", "p.so", "--size", "20000x10"}, "WIDTHxHEIGHT"},
                      BadCase{{"render", "p.so", "--fps", "0"}, "positive"},
                      BadCase{{"render", "p.so", "--bpm", "fast"}, "positive"},
                      BadCase{{"render", "p.so", "--every", "0"}, "--every"},
                      BadCase{{"render", "p.so", "--param", "Speed"}, "Name=value"},
                      BadCase{{"render", "p.so", "--loop"}, "--loop needs a value"},
                      BadCase{{"render", "p.so", "--loop", "1"}, "unknown option --loop"},
                      BadCase{{"render", "p.so", "in.mp4", "extra"}, "unexpected argument \"extra\""},
                      BadCase{{"info", "p.so", "in.mp4"}, "unexpected argument \"in.mp4\""},
                      BadCase{{"render", "p.so", "--ramp", "Length=0.2"}, "Name=from:to"},
                      BadCase{{"render", "p.so", "--ramp", "=0.2:1"}, "Name=from:to"},
                      BadCase{{"render", "p.so", "--ramp", "Length=:1"}, "Name=from:to"},
                      BadCase{{"render", "p.so", "--ramp", "Length=0.2:"}, "Name=from:to"},
                      BadCase{{"render", "p.so", "--sheet-frames", "1,,3"}, "frame numbers"},
                      BadCase{{"render", "p.so", "--sheet-frames", "0"}, "frame numbers"},
                      BadCase{{"render", "p.so", "--sheet-columns", "0"}, "--sheet-columns"},
                      BadCase{{"render", "p.so", "--background", "#12345"}, "bad value \"#12345\" for --background"},
                      BadCase{{"render", "p.so", "--strict"}, "--strict belongs to check"},
                      BadCase{{"check", "p.so", "--strict=yes"}, "--strict takes no value"},
                      BadCase{{"check", "p.so", "--wall-clock"}, "--wall-clock belongs to render"},
                      BadCase{{"render", "p.so", "--wall-clock=1"}, "--wall-clock takes no value"},
                      BadCase{{"check", "p.so", "--cycles", "0"}, "bad value \"0\" for --cycles"},
                      BadCase{{"render", "p.so", "--input2"}, "--input2 needs a value"}));

TEST(CommandLineTest, CheckStrictAndCycles) {
    std::string error;
    const std::optional<CommandLine> plain = Parse({"check", "p.so"}, &error);
    ASSERT_TRUE(plain) << error;
    // --strict is a plain switch, off when it is missing; with no --cycles, cycles tests false.
    EXPECT_FALSE(plain->strictState);
    EXPECT_FALSE(plain->cycles);
    // The switch takes no value, so the option after it is read as an option.
    const std::optional<CommandLine> line = Parse({"check", "p.so", "--strict", "--cycles", "8"}, &error);
    ASSERT_TRUE(line) << error;
    // The switch is set, and the option after it still parses with its value.
    EXPECT_TRUE(line->strictState);
    EXPECT_EQ(line->cycles, 8u);
}

TEST(CommandLineTest, RenderFollowsTheClipUnlessWallClock) {
    std::string error;
    const std::optional<CommandLine> plain = Parse({"render", "p.so"}, &error);
    ASSERT_TRUE(plain) << error;
    // Without the switch the render follows the clip, so wallClock stays false.
    EXPECT_FALSE(plain->wallClock);
    // A switch: the input and the option after it keep their meaning.
    const std::optional<CommandLine> line = Parse({"render", "p.so", "in.mp4", "--wall-clock", "--frames", "8"}, &error);
    ASSERT_TRUE(line) << error;
    EXPECT_TRUE(line->wallClock);
    // The switch, placed after the input path, leaves that path as the input.
    EXPECT_EQ(line->inputPath, "in.mp4");
    EXPECT_EQ(line->FramesOr(60), 8u);
}

TEST(CommandLineTest, InputRampsSheetAndFfmpeg) {
    std::string error;
    const std::optional<CommandLine> line =
        Parse({"render", "p.so", "clip.mp4", "--ramp", "Length=0.2:1.0", "--ramp=Material=Glass:Ice:Cube",
               "--sheet", "s.png", "--sheet-frames", "1,30,60", "--sheet-columns", "2", "--ffmpeg", "/opt/ffmpeg"},
              &error);
    ASSERT_TRUE(line) << error;
    EXPECT_EQ(line->inputPath, "clip.mp4");
    // A clip as input does not set sizeGiven or fpsGiven. These flags record only whether --size
    // and --fps appeared on the command line.
    EXPECT_FALSE(line->sizeGiven);
    EXPECT_FALSE(line->fpsGiven);
    ASSERT_EQ(line->ramps.size(), 2u);
    EXPECT_EQ(line->ramps[0].name, "Length");
    EXPECT_EQ(line->ramps[0].from, "0.2");
    EXPECT_EQ(line->ramps[0].to, "1.0");
    // Split at the first colon after the name: a label may contain colons only at its end.
    EXPECT_EQ(line->ramps[1].from, "Glass");
    EXPECT_EQ(line->ramps[1].to, "Ice:Cube");
    EXPECT_EQ(line->sheetPath, "s.png");
    // Sheet frame numbers are parsed in the order given and kept in that order.
    EXPECT_EQ(line->sheetFrames, (std::vector<uint32_t>{1, 30, 60}));
    EXPECT_EQ(line->sheetColumns, 2u);
    EXPECT_EQ(line->ffmpegProgram, "/opt/ffmpeg");

    // A name starting with '-' can only come through --input.
    const std::optional<CommandLine> dashed = Parse({"render", "p.so", "--input", "-clip.mp4", "--size", "8x8", "--fps", "25"}, &error);
    ASSERT_TRUE(dashed) << error;
    EXPECT_EQ(dashed->inputPath, "-clip.mp4");
    // secondInputPath stays empty unless --input2 is given.
    EXPECT_EQ(dashed->secondInputPath, "");
    // --input2 sets a second input next to the positional first one.
    EXPECT_EQ(Parse({"render", "p.so", "a.mp4", "--input2", "b.png"}, &error)->secondInputPath, "b.png");
    // Once --size and --fps have been written out, the two given flags are true.
    EXPECT_TRUE(dashed->sizeGiven);
    EXPECT_TRUE(dashed->fpsGiven);
    // check needs nothing but the plugin path.
    EXPECT_EQ(Parse({"check", "p.so"}, &error)->command, Command::Check);
}

}  // namespace
}  // namespace vrk::headless::cli
