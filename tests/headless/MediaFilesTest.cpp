// The pieces of media handling that need no GL: child processes started from an argument vector,
// ffmpeg's argument vectors, output kinds, ramps and contact sheets.
#include "headless/ChildErrorStream.h"
#include "headless/ChildProcess.h"
#include "headless/MediaFiles.h"
#include "headless/cli/ContactSheet.h"
#include "headless/cli/RampPlan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace vrk::headless {
namespace {

#if !defined(_WIN32)
// Tests the media plumbing that runs without GL. It covers starting child processes from an
// argument vector with no shell, splitting their error output into whole lines, and counting
// decoder damage from ffmpeg log lines. It also covers building ffmpeg argument vectors that
// cannot mistake a path for an option, and choosing an output kind from a path. In the cli
// namespace it covers how ramps interpolate, snap to options and resolve names and labels, and how
// a contact sheet picks its frames and sizes its grid. The process tests that rely on POSIX
// programs run only outside Windows.
TEST(ChildProcessTest, ArgumentsArriveVerbatimWithoutAShell) {
    const std::string marker = (std::filesystem::temp_directory_path() / "vrk_child_marker").string();
    // Any marker left by an earlier run is removed first, so if it exists afterwards, the
    // substitution inside the argument must have run.
    std::filesystem::remove(marker);
    std::string error;
    // Spaces, quotes and substitutions are data to printf, never commands.
    auto child = ChildProcess::Start({"printf", "%s|", "a b", "$(touch " + marker + ")", "`id`;'\"", "-x"},
                                     ChildProcess::Pipes::StdoutOnly, &error);
    ASSERT_TRUE(child) << error;
    // printf reuses its "%s|" format for each remaining argument, so every argument comes back
    // followed by "|" with its spaces, quotes and backticks intact.
    EXPECT_EQ(child->ReadAll(), "a b|$(touch " + marker + ")|`id`;'\"|-x|");
    EXPECT_EQ(child->Wait(), 0);
    // The "$(touch ...)" argument was printed as text, never executed.
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(ChildProcessTest, ExitCodeErrorTextAndMissingProgram) {
    std::string error;
    auto failing = ChildProcess::Start({"ls", "/nonexistent/vrk"}, ChildProcess::Pipes::StdoutOnly, &error);
    ASSERT_TRUE(failing) << error;
    EXPECT_NE(failing->Wait(), 0);
    // ErrorText collects the child's stderr. LastLine takes its last non-blank line, which here is
    // ls's complaint naming the path.
    EXPECT_NE(LastLine(failing->ErrorText()).find("/nonexistent/vrk"), std::string::npos);

    bool notFound = false;
    // A program that cannot be started makes Start return an empty result, set notFound and put
    // the path in error, so callers can tell "not installed" apart from other failures.
    EXPECT_FALSE(ChildProcess::Start({"/nonexistent/vrk-ffmpeg"}, ChildProcess::Pipes::StdoutOnly, &error, &notFound));
    EXPECT_TRUE(notFound);
    EXPECT_NE(error.find("/nonexistent/vrk-ffmpeg"), std::string::npos);
}

TEST(ChildProcessTest, WritingToAChildThatExitedFailsInsteadOfKillingUs) {
    std::string error;
    auto child = ChildProcess::Start({"true"}, ChildProcess::Pipes::StdinOnly, &error);
    ASSERT_TRUE(child) << error;
    // Up to 8 MiB is written in 1 MiB frames to a child that never reads and exits at once. The
    // pipe fills and closes, so some write must report false while the test process keeps running.
    const std::vector<uint8_t> frame(1 << 20, 7);  // more than a pipe holds
    bool wrote = true;
    for (int i = 0; i < 8 && wrote; ++i) wrote = child->WriteAll(frame.data(), frame.size());
    EXPECT_FALSE(wrote);
    // The child itself still exited cleanly; only the write failed.
    EXPECT_EQ(child->Wait(), 0);
}
#endif

TEST(ChildProcessTest, ErrorLinesArriveWholeHoweverTheyAreSplit) {
    std::vector<std::string> lines;
    ChildErrorStream stream;
    stream.Observe([&](const std::string& line) { lines.push_back(line); });
    // Chunks split one line in the middle of a word and mix "\n", "\r" and "\r\n" endings. Each
    // line must be delivered once and whole.
    for (const char* chunk : {"[h264 @ 0x1] [error] err", "or while decoding MB 2 6\n", "\nframe=1\rsecond\r\n", "last"})
        stream.Append(chunk, std::strlen(chunk));
    // The blank line between the two "\n" is not reported. "\r\n" after "second" ends one line,
    // not two.
    EXPECT_EQ(lines, (std::vector<std::string>{"[h264 @ 0x1] [error] error while decoding MB 2 6", "frame=1", "second"}));
    stream.End();
    // "last" has no line ending, so it is only delivered when End flushes the partial line.
    EXPECT_EQ(lines.back(), "last");
    // The tail stays bounded while every line is still seen.
    const std::string many(100000, 'x');
    stream.Append(many.data(), many.size());
    // After one 100000-character line, Tail keeps less than the whole, so memory for the tail
    // stays bounded whatever the child writes.
    EXPECT_LT(stream.Tail().size(), many.size());
}

TEST(MediaReaderTest, DecoderLinesCountDamagedFrames) {
    MediaReader::DecoderLog log;
    for (const char* line : {
             "[avi @ 0x55b0] [warning] Packet corrupt (stream = 0, dts = 20).",
             "[mpeg4 @ 0x55b0] [error] ac-tex damaged at 7 11",
             "[warning] cut.avi: corrupt decoded frame in stream 0",
             "[png @ 0x55f3] [error] Invalid PNG signature 0x62726F6B656E0A.",
             "[error] Error while decoding stream #0:0: Invalid data found when processing input",
             "[warning] cut.avi: corrupt decoded frame in stream 0",
             "[warning] -vsync is deprecated. Use -fps_mode",
         })
        log.Take(line);
    // Of the seven lines, Take counts two as concealed frames and one as dropped. The deprecation
    // warning counts as neither.
    EXPECT_EQ(log.concealed, 2u);
    EXPECT_EQ(log.dropped, 1u);
    // The bracketed context and level prefixes are stripped. firstError keeps the earliest error
    // message and lastError the latest, so the PNG error in between is neither.
    EXPECT_EQ(log.firstError, "ac-tex damaged at 7 11");
    EXPECT_EQ(log.lastError, "Error while decoding stream #0:0: Invalid data found when processing input");
}

TEST(ChildProcessTest, LastLineSkipsBlankEndsAndProgressReturns) {
    EXPECT_EQ(LastLine(""), "");
    // Trailing empty and whitespace-only lines are skipped.
    EXPECT_EQ(LastLine("one\ntwo\n\n  \n"), "two");
    // A carriage return also ends a line, and the chosen line is trimmed of surrounding spaces.
    EXPECT_EQ(LastLine("frame=1\rframe=2\r  done  "), "done");
}

TEST(MediaArgumentsTest, PathsStartingWithADashStayFiles) {
    // A relative path starting with '-' gets "./" so ffmpeg reads it as a file, not an option.
    // Plain and absolute paths pass unchanged.
    EXPECT_EQ(SafeMediaPath("-clip.mp4"), "./-clip.mp4");
    EXPECT_EQ(SafeMediaPath("clip.mp4"), "clip.mp4");
    EXPECT_EQ(SafeMediaPath("/tmp/-clip.mp4"), "/tmp/-clip.mp4");

    // The input path here is literally "-i". The vector still has its own "-i" flag, and the path
    // follows it as "./-i".
    const std::vector<std::string> decode = DecodeArguments("ffmpeg", "-i", 32, 16, 5);
    const auto input = std::find(decode.begin(), decode.end(), "-i");
    ASSERT_NE(input, decode.end());
    EXPECT_EQ(*(input + 1), "./-i");
    for (const char* part : {"-frames:v", "5", "scale=32:16", "rgba", "pipe:1", "passthrough"})
        EXPECT_NE(std::find(decode.begin(), decode.end(), part), decode.end()) << part;
    // Damage is concealed as players do, not a reason to stop.
    EXPECT_EQ(std::find(decode.begin(), decode.end(), "-xerror"), decode.end());
    // Zero width, height and frame count mean no scaling filter and no frame limit: the whole file
    // at its own size.
    const std::vector<std::string> whole = DecodeArguments("ffmpeg", "in.png", 0, 0, 0);
    EXPECT_EQ(std::find(whole.begin(), whole.end(), "-frames:v"), whole.end());
    EXPECT_EQ(std::find(whole.begin(), whole.end(), "-vf"), whole.end());

    // The output path is the last argument and gets the same "./" protection.
    EXPECT_EQ(EncodeArguments("ffmpeg", "-out.mp4", OutputKind::Mp4, 64, 36, 30).back(), "./-out.mp4");
}

TEST(MediaArgumentsTest, ProgramsAndOutputKinds) {
    // The probe program is found by replacing the ffmpeg name in the last path component, keeping
    // its folder and ".exe".
    EXPECT_EQ(ProbeProgramFor("ffmpeg"), "ffprobe");
    EXPECT_EQ(ProbeProgramFor("/opt/ff/bin/ffmpeg"), "/opt/ff/bin/ffprobe");
    EXPECT_EQ(ProbeProgramFor("C:/ff/ffmpeg.exe"), "C:/ff/ffprobe.exe");
    const struct {
        const char* path;
        OutputKind kind;
    } kinds[] = {{"out", OutputKind::PngSequence},
                 {"shots/run.1", OutputKind::PngSequence},
                 {"a.mp4", OutputKind::Mp4},
                 {"A.MOV", OutputKind::Mp4},
                 {"a.mkv", OutputKind::Mp4},
                 {"preview.gif", OutputKind::Gif},
                 {"preview.apng", OutputKind::AnimatedPng}};
    // Paths without a known extension, including "run.1", become PNG sequence folders. Extensions
    // are matched case-insensitively, so "A.MOV" is Mp4.
    for (const auto& k : kinds) EXPECT_EQ(OutputKindFor(k.path), k.kind) << k.path;
}

}  // namespace

namespace cli {
namespace {

TEST(RampTest, StraightLineEndingExactlyOnTheLastFrame) {
    // Fields are a parameter index, the from and to values, and an empty option list, which makes
    // the ramp a straight line. Frame k of n gets from + (to - from) * k / (n - 1): k = 2 of 5
    // gives 0.2 + 0.8 * 2 / 4 = 0.6.
    const Ramp ramp{0, 0.2f, 1.0f, {}};
    EXPECT_FLOAT_EQ(RampValueAt(ramp, 0, 5), 0.2f);
    EXPECT_FLOAT_EQ(RampValueAt(ramp, 2, 5), 0.6f);
    // The last frame is compared exactly, not approximately: the ramp must end on its end value.
    EXPECT_EQ(RampValueAt(ramp, 4, 5), 1.0f);
    EXPECT_EQ(RampValueAt(ramp, 0, 1), 1.0f);  // a one-frame clip shows the end value
    const Ramp down{0, 1.0f, 0.0f, {}};
    // Falling ramps work the same way: 1 + (0 - 1) * 1 / 2 = 0.5.
    EXPECT_FLOAT_EQ(RampValueAt(down, 1, 3), 0.5f);
}

TEST(RampTest, OptionRampsSnapToOptions) {
    const Ramp ramp{0, 0.0f, 3.0f, {0.0f, 1.0f, 2.0f, 3.0f}};
    std::vector<float> seen;
    for (uint64_t k = 0; k < 7; ++k) seen.push_back(RampValueAt(ramp, k, 7));
    // Over 7 frames the line passes 0, 0.5, 1, 1.5, 2, 2.5 and 3. Each half rounds down to the
    // option below it.
    EXPECT_EQ(seen, (std::vector<float>{0, 0, 1, 1, 2, 2, 3}));  // halfway stays on the lower option
}

TEST(RampTest, ResolvesNamesNumbersAndLabels) {
    ParameterInfo length;
    length.index = 0;
    length.name = "Length";
    length.type = 10;
    ParameterInfo material;
    material.index = 1;
    material.name = "Material";
    material.type = 11;
    material.options = {{"Glass", 0.0f}, {"Ice", 1.0f}, {"Steel", 2.0f}};
    const std::vector<ParameterInfo> table{length, material};
    std::string error;
    // Each spec is an empty first field, a parameter name, and from and to texts. Numbers are
    // parsed for plain parameters, and labels are looked up in the options.
    const auto ramps = ResolveRamps(table, {{"", "Length", "0.2", "1"}, {"", "Material", "Glass", "Steel"}}, &error);
    ASSERT_TRUE(ramps) << error;
    EXPECT_EQ((*ramps)[1].index, 1u);
    // "Steel" resolves to its option value 2. The ramp carries all three option values as its
    // steps.
    EXPECT_EQ((*ramps)[1].to, 2.0f);
    EXPECT_EQ((*ramps)[1].steps.size(), 3u);

    // An unknown name, an unknown label and unparseable text each fail with a message naming the
    // offending text.
    EXPECT_FALSE(ResolveRamps(table, {{"", "Speed", "0", "1"}}, &error));
    EXPECT_EQ(error, "unknown parameter \"Speed\"");
    EXPECT_FALSE(ResolveRamps(table, {{"", "Material", "Glass", "Wood"}}, &error));
    EXPECT_NE(error.find("no option \"Wood\""), std::string::npos) << error;
    EXPECT_FALSE(ResolveRamps(table, {{"", "Length", "a", "1"}}, &error));
    EXPECT_NE(error.find("bad number \"a\""), std::string::npos) << error;
}

TEST(ContactSheetTest, FrameChoiceAndTiling) {
    // Without a list, six frames are spread from the first to the last. Clips shorter than six
    // frames give each frame once, and a given list is kept as given, in its order.
    EXPECT_EQ(SheetFrameNumbers({}, 60), (std::vector<uint32_t>{1, 13, 25, 36, 48, 60}));
    EXPECT_EQ(SheetFrameNumbers({}, 2), (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(SheetFrameNumbers({}, 1), (std::vector<uint32_t>{1}));
    EXPECT_EQ(SheetFrameNumbers({5, 2}, 60), (std::vector<uint32_t>{5, 2}));

    // Two tiles of 2x1 in two columns, a third on the second row: 4x2, first row on top.
    ContactSheet sheet(2, 1, 3, 2);
    // 2 columns of 2-wide tiles make 4, and 3 tiles in 2 columns need 2 rows of height 1.
    EXPECT_EQ(sheet.Width(), 4u);
    EXPECT_EQ(sheet.Height(), 2u);
    // Zero columns means three: 3 * 2 = 6.
    EXPECT_EQ(ContactSheet(2, 1, 7, 0).Width(), 6u);  // three across by default
}

}  // namespace
}  // namespace cli
}  // namespace vrk::headless
