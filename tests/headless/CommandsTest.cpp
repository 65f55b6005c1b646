// vrkhost's commands end to end with the test plugins: exit codes, error lines, files written.
#include "CommandFixture.h"

#include <filesystem>
#include <sstream>

namespace vrk::headless::cli {
namespace {

namespace fs = std::filesystem;

using CommandsTest = CommandFixture;

// With 5 frames and --every 2, frames 1, 3 and 5 are written, numbered from 1 with four digits.
// The directory then holds only those three PNGs.
TEST_F(CommandsTest, RenderWritesEveryKthFrameAndASummary) {
    ASSERT_EQ(Run({"render", VRK_FAKE_PLUGIN, "--frames", "5", "--size", "32x16", "--every", "2", "--out",
                   dir_.string(), "--param", "Mode=Copy input"}),
              0)
        << err_.str();
    EXPECT_TRUE(fs::exists(dir_ / "frame_0001.png"));
    EXPECT_FALSE(fs::exists(dir_ / "frame_0002.png"));
    EXPECT_TRUE(fs::exists(dir_ / "frame_0003.png"));
    EXPECT_TRUE(fs::exists(dir_ / "frame_0005.png"));
    // --out points at the fixture's own empty temporary folder for this test, so these three are
    // the only entries in it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 3);
    const std::string out = out_.str();
    // rfind with position 0 checks for a prefix: the summary must be at the very start of stdout.
    EXPECT_EQ(out.rfind("rendered 5 frames at 32x16 through Vrk Test Fake (effect, 1 input) in ", 0), 0u) << out;
    EXPECT_NE(out.find("3 PNGs in " + dir_.string()), std::string::npos) << out;
    // The fixture runs render with Terminal{false}, so no carriage-return progress line may
    // appear.
    EXPECT_EQ(out.find('\r'), std::string::npos) << "no progress line when not a terminal";
    // Nothing on stderr but what the plugin sent to the host's log: its warm-up instance and the
    // clip's.
    EXPECT_EQ(err_.str(), "plugin log (instantiate (18)): instance made at 160x90\n"
                          "plugin log (instantiate (18)): instance made at 32x16\n");
}

struct FailureCase {
    const char* name;
    // When plugin is null, the test plugin is used.
    std::vector<std::string> args;  // after "render PLUGIN"; PLUGIN is the test plugin unless "plugin" is set
    const char* plugin;
    const char* errorLine;  // the last line on stderr, without its newline
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class RenderFailureTest : public CommandsTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(RenderFailureTest, ExitsNonZeroWithOneClearLine) {
    const FailureCase& c = GetParam();
    // Every case renders 2 frames at 16x16 into the test folder. The case's own arguments are
    // appended after these, so they add to the defaults or override them.
    std::vector<std::string> args{"render", c.plugin != nullptr ? c.plugin : VRK_FAKE_PLUGIN, "--frames", "2",
                                  "--size", "16x16", "--out", dir_.string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(Run(args), 1);
    ASSERT_FALSE(err_.str().empty());
    // Every error ends with a newline, and LastErrorLine removes it before the comparison.
    EXPECT_EQ(err_.str().back(), '\n');
    EXPECT_EQ(LastErrorLine(), c.errorLine) << err_.str();
}

// In BadNumber the parameter is found by its display name "Fill Red", but the error uses its name
// "Fill_Red"; info below shows both. UnknownOption lists every valid option label. StateLeak
// counts 2 violations over the 2 frames rendered, in line with the Blend leak below, which reports
// 3 over 3 frames.
INSTANTIATE_TEST_SUITE_P(
    Cases, RenderFailureTest,
    ::testing::Values(
        FailureCase{"MissingFile", {}, "/nonexistent/fx.so", "error: plugin file not found: /nonexistent/fx.so"},
        FailureCase{"NoPlugMain", {}, VRK_FAKE_NO_ENTRY,
                    "error: not an FFGL plugin: " VRK_FAKE_NO_ENTRY " exports no plugMain"},
        FailureCase{"RefusesInstance", {}, VRK_FAKE_PLUGIN_FAULTY,
                    "error: plugin refused to instantiate at 16x16 (code 18 failed)"},
        FailureCase{"UnknownParameter", {"--param", "Speed=1"}, nullptr, "error: unknown parameter \"Speed\""},
        FailureCase{"UnknownOption", {"--param", "Mode=Invert"}, nullptr,
                    "error: parameter \"Mode\" has no option \"Invert\" (options: \"Copy input\", \"Fill\", \"Clock\")"},
        FailureCase{"BadNumber", {"--param", "Fill Red=lots"}, nullptr,
                    "error: bad number \"lots\" for parameter \"Fill_Red\""},
        FailureCase{"StateLeak", {"--param", "Leak=Texture unit 3"}, nullptr,
                    "error: plugin left GL state changed or broke a call convention 2 time(s)"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

struct WarmUpCase {
    const char* name;
    const char* plugin;
    // These are appended after the fixed arguments: 2 frames at 32x16 into the test folder.
    std::vector<std::string> args;  // after "render PLUGIN" and the clip's size, length and output
    const char* summaryPart;
};

void PrintTo(const WarmUpCase& c, std::ostream* os) { *os << c.name; }

class RenderWarmUpTest : public CommandsTest, public ::testing::WithParamInterface<WarmUpCase> {};

// A plugin that shows its input at first (as Vrk Lightning does while it builds its programs) gets
// every warm-up frame asked for; one that draws at once stops the warm-up after its first, however
// slow it is; a source gets none.
TEST_P(RenderWarmUpTest, SummarySaysHowManyFramesRan) {
    const WarmUpCase& c = GetParam();
    std::vector<std::string> args{"render", c.plugin, "--frames", "2", "--size", "32x16", "--out", dir_.string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // Warm-up never changes the exit code. The cases differ only in what the summary says.
    ASSERT_EQ(Run(args), 0) << err_.str();
    EXPECT_NE(out_.str().find(c.summaryPart), std::string::npos) << out_.str();
}

// In Copy input mode with --warm-up 5, all five frames run. The slow veil plugin stops after its
// first frame. --warm-up 0 and a source plugin both get no warm-up at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, RenderWarmUpTest,
    ::testing::Values(
        WarmUpCase{"InputShownUnchanged", VRK_FAKE_PLUGIN, {"--param", "Mode=Copy input", "--warm-up", "5"},
                   " fps) after 5 warm-up frames, 2 PNGs"},
        WarmUpCase{"SlowPluginDrawingAtOnce", VRK_PLUGIN_VRKSLOWVEIL, {},
                   " fps) after 1 warm-up frame (the plugin drew on its first), 2 PNGs"},
        WarmUpCase{"NoneAskedFor", VRK_FAKE_PLUGIN, {"--param", "Mode=Copy input", "--warm-up", "0"},
                   " fps) with no warm-up, 2 PNGs"},
        WarmUpCase{"Source", VRK_PLUGIN_VRKTESTSOURCE, {}, " fps) with no warm-up, 2 PNGs"}),
    [](const ::testing::TestParamInfo<WarmUpCase>& info) { return std::string(info.param.name); });

// A Blend leak on every one of 3 frames is reported once, as a single line with its count and
// frame range, and the render exits 1.
TEST_F(CommandsTest, LeakIsListedOnceWithItsFrames) {
    EXPECT_EQ(Run({"render", VRK_FAKE_PLUGIN, "--frames", "3", "--size", "16x16", "--out", dir_.string(), "--param",
                   "Leak=Blend"}),
              1);
    EXPECT_NE(err_.str().find("GL state violation: process (17): blend enabled (expected disabled) (3 times, frames 1..3)\n"),
              std::string::npos)
        << err_.str();
}

TEST_F(CommandsTest, InfoShowsIdentityAndTable) {
    ASSERT_EQ(Run({"info", VRK_FAKE_PLUGIN}), 0) << err_.str();
    const std::string out = out_.str();
    // The fragments check both the identity fields, aligned to one column, and the parameter
    // table. Name and display name are separate columns: Fill_Red and Fill Red.
    for (const char* part : {"id:          VTST\n", "name:        Vrk Test Fake\n", "type:        effect (0), driven with 1 input\n",
                             "API version: 2.1\n", "version:     1.2\n", "set time:    supported\n",
                             "parameters:  3\n", "Fill Red", "0..1", "0=\"Copy input\", 1=\"Fill\", 2=\"Clock\"",
                             "\n#     name      display name  group    type ", "\n1     Fill_Red  Fill Red      Picture  standard",
                             "\n2     Leak      Leak          Testing  option "})
        EXPECT_NE(out.find(part), std::string::npos) << "missing " << part << " in\n" << out;
}

// bench prints two timings, the plugin's and the host's copy of the input, each as a mean over the
// 3 frames asked for.
TEST_F(CommandsTest, BenchPrintsPluginAndHostCopyTimes) {
    ASSERT_EQ(Run({"bench", VRK_FAKE_PLUGIN, "--size", "64x32", "--frames", "3"}), 0) << err_.str();
    const std::string out = out_.str();
    EXPECT_NE(out.find("plugin Vrk Test Fake (effect, 1 input) at 64x32: "), std::string::npos) << out;
    EXPECT_NE(out.find("host copy of the input at 64x32: "), std::string::npos) << out;
    EXPECT_NE(out.find("ms per frame (mean of 3)"), std::string::npos) << out;
}

}  // namespace
}  // namespace vrk::headless::cli
