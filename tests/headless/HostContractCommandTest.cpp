// vrkhost's commands with plugins built like third-party ones (tests/plugins) and with our own:
// GL's default state against the perturbed one, names that fill their buffers, sources and
// mixers, and a check report that arrives line by line.
#include "CommandFixture.h"
#include "headless/PngReader.h"
#include "headless/PngWriter.h"

#include <set>

namespace vrk::headless::cli {
namespace {

using HostContractCommandTest = CommandFixture;

// One third-party plugin run through "check", with or without --strict, and the exit code and
// report fragments it must give.
struct CheckCase {
    const char* name;
    const char* plugin;
    bool strict;
    int exitCode;
    // Matched as substrings anywhere in the report, so a fragment can span a line break, as the
    // "Levels" case does.
    std::vector<const char*> lines;  // parts of lines the report must have
};

// Lets gtest print a failing case by its name.
void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

class ThirdPartyCheckTest : public CommandFixture, public ::testing::WithParamInterface<CheckCase> {};

// Each case runs four measured cycles at 32x16 with one frame each. A zero exit must also come
// with no FAIL line at all, and every run must end with the summary that matches its exit code.
TEST_P(ThirdPartyCheckTest, IsJudgedByTheHostContract) {
    const CheckCase& c = GetParam();
    std::vector<std::string> args{"check", c.plugin, "--size", "32x16", "--frames", "1", "--cycles", "4"};
    if (c.strict) args.push_back("--strict");
    EXPECT_EQ(Run(args), c.exitCode) << out_.str() << err_.str();
    const std::string out = out_.str();
    for (const char* part : c.lines) EXPECT_NE(out.find(part), std::string::npos) << "missing " << part << " in\n" << out;
    if (c.exitCode == 0) {
        EXPECT_EQ(out.find("\n  FAIL  "), std::string::npos) << out;
    }
    EXPECT_NE(out.find(c.exitCode == 0 ? "\nconforms\n" : "\ndoes not conform: "), std::string::npos) << out;
}

// The defaults-restoring plugin passes normally but fails with --strict. Its two failures are the
// same blend source and depth func lines that GLStateSnapshotTest expects from a reset to GL's
// defaults.
INSTANTIATE_TEST_SUITE_P(
    Plugins, ThirdPartyCheckTest,
    ::testing::Values(
        CheckCase{"RestoresDefaults", VRK_PLUGIN_VRKTESTDEFAULTS, false, 0,
                  {"GL's default state handed over", "ok    no call left GL state changed"}},
        CheckCase{"RestoresDefaultsStrict", VRK_PLUGIN_VRKTESTDEFAULTS, true, 1,
                  {"(--strict)",
                   "FAIL  GL state violation: process (17): blend source colour factor GL_ONE (expected GL_SRC_ALPHA)",
                   "FAIL  GL state violation: process (17): depth func GL_LESS (expected GL_LEQUAL)"}},
        CheckCase{"Source", VRK_PLUGIN_VRKTESTSOURCE, false, 0,
                  {"ok    type 1 (source)", "driven as source, no input each frame",
                   "ok    process (17) of 3 frames with set time (20) and beat info (38), source, no input",
                   "ok    every cycle's calls succeeded"}},
        CheckCase{"Mixer", VRK_PLUGIN_VRKTESTMIXER, false, 0,
                  {"ok    type 2 (mixer)", "input status (16) input 1 -> 0x00000001",
                   "ok    process (17) of 3 frames with set time (20) and beat info (38), mixer, 2 inputs",
                   "ok    process (17) after resize"}},
        CheckCase{"NamesFillTheirBuffers", VRK_PLUGIN_VRKLONGSTRINGS, false, 0,
                  {"ok    name \"Vrk Long Strings\"",
                   "  note: display name (51): text for #1 fills all 256 bytes without a terminating zero",
                   "  note: parameter group (50): text for #1 fills all 256 bytes without a terminating zero",
                   "  parameter group (50) of #0 -> \"Levels\"\n"}},
        CheckCase{"WritesPastMaxToWrite", VRK_PLUGIN_VRKSTRINGOVERRUN, false, 1,
                  {"FAIL  call convention broken: display name (51): wrote past maxToWrite (256 bytes) for #1",
                   "FAIL  call convention broken: parameter group (50): wrote past maxToWrite (256 bytes) for #1"}}),
    [](const ::testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

// The plugin this project ships conforms to both, and short cycles keep it quick.
TEST_F(HostContractCommandTest, OurPluginConformsWithDefaultAndPerturbedState) {
    // The same plugin is checked first against GL's default state and then with --strict against
    // the perturbed one; both must exit 0.
    for (const bool strict : {false, true}) {
        std::vector<std::string> args{"check", VRK_PLUGIN_VRKLIGHTNING, "--size", "48x32", "--frames", "1",
                                      "--cycles", "1"};
        if (strict) args.push_back("--strict");
        EXPECT_EQ(Run(args), 0) << (strict ? "--strict\n" : "") << out_.str() << err_.str();
        // With --cycles 1 the report must say one measured cycle after one warm-up cycle.
        EXPECT_NE(out_.str().find("1 instantiate / process / deinstantiate cycles, after 1 to warm up"),
                  std::string::npos)
            << out_.str();
        // Its own show, its settings found by name and label.
        for (const char* step : {"\n  instantiate (18) at 48x32, then ",
                                 "\n  Material=Sparks, Debris=1, then ",
                                 "\n  Studio_3D=1, Volume_3D=1, then ",
                                 "\n  resize (23) to 96x64, then ",
                                 "\n  second instance (18) next to the first, then "})
            EXPECT_NE(out_.str().find(step), std::string::npos) << "missing " << step << " in\n" << out_.str();
    }
}

// Records where the stream was flushed, so a test can tell a line written at once from one left
// waiting in a buffer.
class FlushRecorder : public std::stringbuf {
public:
    // Each entry is the length of the text written so far at the moment of a flush.
    std::set<size_t> flushedAt;

protected:
    // An ostream flush (std::flush or std::endl) ends up here through pubsync; returning 0 reports
    // success.
    int sync() override {
        flushedAt.insert(str().size());
        return 0;
    }
};

// Runs the check on a stream whose buffer records every flush, with the terminal flag set. Every
// line must be flushed the moment its newline is written, and the cycle counter must be shown and
// then overwritten in place.
TEST_F(HostContractCommandTest, CheckFlushesEachLineAndShowsCyclesOnATerminal) {
    std::string error;
    const std::optional<CommandLine> line =
        ParseCommandLine({"check", VRK_FAKE_PLUGIN, "--size", "32x16", "--frames", "1", "--cycles", "4"}, &error);
    ASSERT_TRUE(line) << error;
    FlushRecorder buffer;
    std::ostream out(&buffer);
    std::ostringstream err;
    ASSERT_EQ(RunCheck(*line, out, err, Terminal{true}), 0) << buffer.str() << err.str();
    const std::string text = buffer.str();
    // A newline at index end needs a flush recorded at end + 1, just past it. For "ab\ncd\n" the
    // flushes must be at 3 and 6.
    for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', end + 1))
        ASSERT_TRUE(buffer.flushedAt.count(end + 1)) << "not flushed after: " << text.substr(0, end);
    // Three warm-up cycles and four measured, then the line is cleared for the next rule.
    EXPECT_NE(text.find("] cycle 7/7"), std::string::npos) << text;
    // The carriage return returns to the start of the cycle counter's line, so the result line
    // writes over it.
    EXPECT_NE(text.find("\r  ok    every cycle's calls succeeded\n"), std::string::npos) << text;
}

// The mixer must be described by type and input count. The long-strings plugin must have its two
// 256-byte texts reported as notes, and "ZZ" must appear nowhere in the output.
TEST_F(HostContractCommandTest, InfoShowsTheTypeAndNoFillBytes) {
    ASSERT_EQ(Run({"info", VRK_PLUGIN_VRKTESTMIXER}), 0) << err_.str();
    EXPECT_NE(out_.str().find("type:        mixer (2), driven with 2 inputs\n"), std::string::npos) << out_.str();

    ASSERT_EQ(Run({"info", VRK_PLUGIN_VRKLONGSTRINGS}), 0) << err_.str();
    const std::string out = out_.str();
    EXPECT_NE(out.find("name:        Vrk Long Strings\n"), std::string::npos) << out;
    EXPECT_NE(out.find("note: display name (51): text for #1 fills all 256 bytes"), std::string::npos) << out;
    EXPECT_NE(out.find("note: parameter group (50): text for #1 fills all 256 bytes"), std::string::npos) << out;
    EXPECT_EQ(out.find("ZZ"), std::string::npos) << out;
}

// Both commands must name the plugin together with its type and how it was driven: the mixer with
// two inputs taken from the built-in clip and the colour bars, the source with no input.
TEST_F(HostContractCommandTest, RenderAndBenchSayWhichTypeTheyDrove) {
    ASSERT_EQ(Run({"render", VRK_PLUGIN_VRKTESTMIXER, "--frames", "3", "--size", "32x16", "--out", dir_.string()}), 0)
        << err_.str();
    EXPECT_NE(out_.str().find(" through Vrk Test Mixer (mixer, 2 inputs) in "), std::string::npos) << out_.str();
    EXPECT_NE(out_.str().find("(from the built-in clip and the colour bars)"), std::string::npos) << out_.str();

    ASSERT_EQ(Run({"bench", VRK_PLUGIN_VRKTESTSOURCE, "--frames", "2", "--size", "32x16"}), 0) << err_.str();
    EXPECT_NE(out_.str().find("plugin Vrk Test Source (source, no input) at 32x16: "), std::string::npos)
        << out_.str();
}

// Red=1, Green=0 and Blue=0.2 become the bytes 255, 0 and 51 (0.2 * 255), with alpha 255, and
// every pixel of frame_0002.png must equal them.
TEST_F(HostContractCommandTest, SourceRendersItsOwnPicture) {
    ASSERT_EQ(Run({"render", VRK_PLUGIN_VRKTESTSOURCE, "--frames", "2", "--size", "8x4", "--out", dir_.string(),
                   "--param", "Red=1", "--param", "Green=0", "--param", "Blue=0.2"}),
              0)
        << err_.str();
    EXPECT_NE(out_.str().find("(a source: no input)"), std::string::npos) << out_.str();
    RgbaImage image;
    std::string error;
    ASSERT_TRUE(ReadPngRgba8((dir_ / "frame_0002.png").string(), &image, &error)) << error;
    for (size_t i = 0; i < image.rgbaBottomUp.size(); i += 4)
        ASSERT_EQ(std::vector<uint8_t>(image.rgbaBottomUp.begin() + i, image.rgbaBottomUp.begin() + i + 4),
                  (std::vector<uint8_t>{255, 0, 51, 255}))
            << "pixel " << i / 4;
}

// With Mix=1 the output must be the second input alone: all 32 pixels (8 by 4) of the PNG written
// here must come back as teal.
TEST_F(HostContractCommandTest, MixerTakesItsSecondInputFromAFile) {
    // An opaque still: the same bytes whatever the file boundary does with alpha.
    const std::vector<uint8_t> teal{0, 128, 128, 255};
    std::vector<uint8_t> picture;
    for (int i = 0; i < 8 * 4; ++i) picture.insert(picture.end(), teal.begin(), teal.end());
    std::string error;
    ASSERT_TRUE(WritePngRgba8(Path("second.png"), 8, 4, picture.data(), &error)) << error;
    const int status = Run({"render", VRK_PLUGIN_VRKTESTMIXER, "--frames", "2", "--size", "8x4", "--out",
                            (dir_ / "out").string(), "--input2", Path("second.png"), "--param", "Mix=1"});
    // A failure whose error text mentions ffmpeg skips the test, with that text as the reason,
    // instead of failing it.
    if (status != 0 && err_.str().find("ffmpeg") != std::string::npos) GTEST_SKIP() << err_.str();
    ASSERT_EQ(status, 0) << err_.str();
    EXPECT_NE(out_.str().find("(from the built-in clip and " + Path("second.png") + ")"), std::string::npos)
        << out_.str();
    RgbaImage image;
    ASSERT_TRUE(ReadPngRgba8((dir_ / "out" / "frame_0002.png").string(), &image, &error)) << error;
    for (size_t i = 0; i < image.rgbaBottomUp.size(); i += 4)
        ASSERT_EQ(std::vector<uint8_t>(image.rgbaBottomUp.begin() + i, image.rgbaBottomUp.begin() + i + 4), teal)
            << "pixel " << i / 4;
}

}  // namespace
}  // namespace vrk::headless::cli
