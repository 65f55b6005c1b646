// vrkhost's argument parsing: defaults, every option, and one-line errors.
#include "headless/cli/CommandLine.h"

#include <gtest/gtest.h>

namespace vrk::headless::cli {
namespace {

std::optional<CommandLine> Parse(std::vector<std::string> args, std::string* error) {
    return ParseCommandLine(args, error);
}

TEST(CommandLineTest, RenderDefaults) {
    std::string error;
    const std::optional<CommandLine> line = Parse({"render", "p.so"}, &error);
    ASSERT_TRUE(line) << error;
    EXPECT_EQ(line->command, Command::Render);
    EXPECT_EQ(line->pluginPath, "p.so");
    EXPECT_EQ(line->FramesOr(60), 60u);
    EXPECT_EQ(line->width, 640u);
    EXPECT_EQ(line->height, 360u);
    EXPECT_EQ(line->fps, 30.0);
    EXPECT_EQ(line->bpm, 120.0);
    EXPECT_EQ(line->outputDir, "out");
    EXPECT_EQ(line->every, 1u);
    EXPECT_TRUE(line->parameters.empty());
}

TEST(CommandLineTest, EveryOptionInBothSpellings) {
    std::string error;
    const std::optional<CommandLine> line =
        Parse({"render", "p.so", "--frames", "12", "--size=320x200", "--fps", "24", "--bpm=128.5", "--param",
               "Edge Smooth=0.5", "--param=Material=Glass", "--out", "dir/x", "--every", "3"},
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
}

TEST(CommandLineTest, CommandsAndHelp) {
    std::string error;
    EXPECT_EQ(Parse({"info", "p.so"}, &error)->command, Command::Info);
    EXPECT_EQ(Parse({"bench", "p.so", "--size", "1920x1080"}, &error)->command, Command::Bench);
    EXPECT_EQ(Parse({"--help"}, &error)->command, Command::Help);
}

struct BadCase {
    std::vector<std::string> args;
    const char* errorPart;
};

void PrintTo(const BadCase& c, std::ostream* os) {
    if (c.args.empty()) *os << "(no arguments)";
    for (size_t i = 0; i < c.args.size(); ++i) *os << (i > 0 ? " " : "") << c.args[i];
}

class CommandLineErrorTest : public ::testing::TestWithParam<BadCase> {};

TEST_P(CommandLineErrorTest, FailsWithOneLine) {
    std::string error;
    EXPECT_FALSE(ParseCommandLine(GetParam().args, &error));
    EXPECT_NE(error.find(GetParam().errorPart), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
}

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
                      BadCase{{"render", "p.so", "extra"}, "unexpected argument \"extra\""}));

}  // namespace
}  // namespace vrk::headless::cli
