// vrkhost render with real media end to end: clips made here by ffmpeg (and our PNG writer)
// through the test plugin into every output kind, and every way input can be bad.
#include "CommandFixture.h"
#include "headless/ChildProcess.h"
#include "headless/MediaFiles.h"
#include "headless/PngReader.h"
#include "headless/PngWriter.h"

#include <array>
#include <cstdlib>
#include <iterator>
#include <fstream>

namespace vrk::headless::cli {
namespace {

namespace fs = std::filesystem;

// Runs a program to completion; its standard output, or nullopt when it failed.
std::optional<std::string> RunProgram(const std::vector<std::string>& argv) {
    // Runs vrkhost's render command end to end on real media through the test plugin. The inputs
    // are made here by ffmpeg and the PNG writer: test-pattern videos, noisy AVIs, image
    // sequences, still images and damaged copies. The results are checked through ffprobe, through
    // ffmpeg's decode of a first frame, or by reading output PNGs back. The tests cover every
    // output kind, size, frame and ramp options, contact sheets, straight-alpha round trips,
    // compositing over a background, and decoding damage that is concealed or dropped. They also
    // cover bad input, where each failure must give one error line, a set exit status and no
    // output files. The fixture skips every test when ffmpeg cannot run.
    std::string error;
    auto child = ChildProcess::Start(argv, ChildProcess::Pipes::StdoutOnly, &error);
    // A program that cannot start and one that exits non-zero both give nullopt, so callers see
    // only full success or nothing.
    if (!child) return std::nullopt;
    std::string text = child->ReadAll();
    if (child->Wait() != 0) return std::nullopt;
    return text;
}

struct VideoFacts {
    uint32_t width = 0, height = 0, frames = 0;
};

VideoFacts Probe(const std::string& path) {
    VideoFacts facts;
    const std::optional<std::string> text =
        RunProgram({"ffprobe", "-v", "error", "-select_streams", "v:0", "-count_packets", "-show_entries",
                    "stream=width,height,nb_read_packets", "-of", "csv=p=0", path});
    // ffprobe prints "width,height,packets" for the first video stream. If it fails or prints
    // something else, the facts stay 0 and later comparisons fail.
    if (text) std::sscanf(text->c_str(), "%u,%u,%u", &facts.width, &facts.height, &facts.frames);
    return facts;
}

size_t CountFiles(const fs::path& dir) {
    // A missing output folder counts as zero files rather than throwing from the iterator.
    if (!fs::is_directory(dir)) return 0;
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

RgbaImage ReadPng(const fs::path& path) {
    RgbaImage image;
    std::string error;
    // A read failure is recorded without stopping the test, and the image is returned whatever its
    // state.
    EXPECT_TRUE(ReadPngRgba8(path.string(), &image, &error)) << error;
    return image;
}

class MediaRenderTest : public CommandFixture {
protected:
    void SetUp() override {
        CommandFixture::SetUp();
        if (IsSkipped()) return;
        // Both the base fixture's skip and a missing ffmpeg end SetUp early, so no test runs
        // without the tools it calls.
        if (!RunProgram({"ffmpeg", "-version"})) GTEST_SKIP() << "ffmpeg is not installed";
    }

    // A test-pattern video, `frames` frames of width x height.
    std::string MakeVideo(const std::string& name, uint32_t width, uint32_t height, uint32_t frames) {
        const std::string path = Path(name);
        // ffmpeg's testsrc pattern at 10 frames per second, stored as yuv420p.
        EXPECT_TRUE(RunProgram({"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                                "testsrc=size=" + std::to_string(width) + "x" + std::to_string(height) + ":rate=10",
                                "-frames:v", std::to_string(frames), "-pix_fmt", "yuv420p", path}))
            << "could not make " << path;
        return path;
    }

    // A noisy MPEG-4 AVI (big frames, so that cutting it loses many), its index naming every frame.
    std::string MakeAvi(const std::string& name, uint32_t frames) {
        const std::string path = Path(name);
        // Noise that changes every frame and high quality make frames large, so cutting the file
        // in half loses many of its 40 frames.
        EXPECT_TRUE(RunProgram({"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                                "testsrc2=size=64x48:rate=10,noise=alls=60:allf=t", "-frames:v", std::to_string(frames),
                                "-c:v", "mpeg4", "-q:v", "2", path}))
            << "could not make " << path;
        return path;
    }

    // The first `bytes` of a file, as a copy cut short leaves it.
    std::string CutShort(const std::string& from, const std::string& name, size_t bytes) {
        std::ifstream in(from, std::ios::binary);
        std::string data(bytes, '\0');
        in.read(data.data(), static_cast<std::streamsize>(bytes));
        // If the file is shorter than bytes, the copy keeps only what was read, not trailing
        // zeros.
        data.resize(static_cast<size_t>(in.gcount()));
        std::ofstream(Path(name), std::ios::binary) << data;
        return Path(name);
    }

    // The first frame of a video file through ffmpeg, as a straight RGBA PNG.
    RgbaImage FirstFrame(const std::string& video) {
        // -y overwrites a PNG left by an earlier call for the same video.
        const std::string png = video + ".first.png";
        EXPECT_TRUE(RunProgram({"ffmpeg", "-v", "error", "-y", "-i", video, "-frames:v", "1", "-pix_fmt", "rgba", png}));
        return ReadPng(png);
    }

    // A picture whose alpha and colour change along both axes, bottom row first.
    static std::vector<uint8_t> Pattern(uint32_t width, uint32_t height, uint32_t seed) {
        std::vector<uint8_t> pixels(size_t{width} * height * 4);
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x) {
                uint8_t* p = &pixels[(size_t{y} * width + x) * 4];
                p[0] = static_cast<uint8_t>(x * 16 + seed);
                p[1] = static_cast<uint8_t>(y * 32);
                p[2] = static_cast<uint8_t>(seed * 40);
                // For the sizes used here alpha stays positive: at 12x6 the corner (11, 5) gives
                // 255 - 150 - 11 = 94.
                p[3] = static_cast<uint8_t>(255 - y * 30 - x);
            }
        return pixels;
    }
};

struct OutputCase {
    const char* name;
    const char* output;  // file name in the test folder; "frames" is a PNG folder
};

void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.name; }

class OutputKindTest : public MediaRenderTest, public ::testing::WithParamInterface<OutputCase> {};

TEST_P(OutputKindTest, EveryInputFrameArrivesAtTheInputSize) {
    const std::string input = MakeVideo("in.mp4", 48, 32, 5);
    const std::string output = Path(GetParam().output);
    // "Copy input" mode makes the plugin pass each input frame through, so frame count and size
    // come from the input.
    ASSERT_EQ(Run({"render", VRK_FAKE_PLUGIN, input, "--out", output, "--param", "Mode=Copy input"}), 0) << err_.str();
    EXPECT_NE(out_.str().find("rendered 5 frames at 48x32 through Vrk Test Fake"), std::string::npos) << out_.str();
    // A PNG sequence output is a folder whose frames are numbered from 1 with four digits. The
    // other kinds are files checked with ffprobe.
    if (fs::is_directory(output)) {
        EXPECT_EQ(CountFiles(output), 5u);
        const RgbaImage last = ReadPng(fs::path(output) / "frame_0005.png");
        EXPECT_EQ(last.width, 48u);
        EXPECT_EQ(last.height, 32u);
    } else {
        const VideoFacts facts = Probe(output);
        EXPECT_EQ(facts.width, 48u);
        EXPECT_EQ(facts.height, 32u);
        EXPECT_EQ(facts.frames, 5u);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, OutputKindTest,
                         ::testing::Values(OutputCase{"PngSequence", "frames"}, OutputCase{"Mp4", "out.mp4"},
                                           OutputCase{"Gif", "preview.gif"}, OutputCase{"AnimatedPng", "preview.apng"}),
                         [](const ::testing::TestParamInfo<OutputCase>& info) { return std::string(info.param.name); });

TEST_F(MediaRenderTest, SizeAndFrameOptionsOverrideTheInput) {
    const std::string input = MakeVideo("in.mp4", 64, 36, 6);
    // --size scales the frames and --frames keeps only the first 3 of the 6.
    ASSERT_EQ(Run({"render", VRK_FAKE_PLUGIN, input, "--size", "32x18", "--frames", "3", "--out", Path("frames")}), 0)
        << err_.str();
    EXPECT_EQ(CountFiles(dir_ / "frames"), 3u);
    EXPECT_EQ(ReadPng(dir_ / "frames" / "frame_0003.png").width, 32u);
    // Odd sizes still make an H.264 file (padded to even sides).
    ASSERT_EQ(Run({"render", VRK_FAKE_PLUGIN, input, "--size", "33x17", "--out", Path("odd.mp4")}), 0) << err_.str();
    // The odd-sized MP4 still holds all 6 frames.
    EXPECT_EQ(Probe(Path("odd.mp4")).frames, 6u);
}

TEST_F(MediaRenderTest, ImageSequencePassesAlphaAndOrientationThrough) {
    std::string error;
    for (uint32_t i = 1; i <= 3; ++i) {
        char name[32];
        // Names in_001.png to in_003.png match the "%03d" pattern passed as input below.
        std::snprintf(name, sizeof name, "in_%03u.png", i);
        ASSERT_TRUE(WritePngRgba8(Path(name), 12, 6, Pattern(12, 6, i).data(), &error)) << error;
    }
    ASSERT_EQ(
        Run({"render", VRK_FAKE_PLUGIN, Path("in_%03d.png"), "--out", Path("frames"), "--param", "Mode=Copy input"}), 0)
        << err_.str();
    ASSERT_EQ(CountFiles(dir_ / "frames"), 3u);
    const RgbaImage third = ReadPng(dir_ / "frames" / "frame_0003.png");
    const std::vector<uint8_t> expected = Pattern(12, 6, 3);
    ASSERT_EQ(third.rgbaBottomUp.size(), expected.size());
    int worst = 0;
    for (size_t i = 0; i < expected.size(); ++i)
        worst = std::max(worst, std::abs(int{third.rgbaBottomUp[i]} - int{expected[i]}));
    EXPECT_LE(worst, 1) << "the copy differs from the input frame";
}

TEST_F(MediaRenderTest, SingleImageRepeatsForTheFrameCountAndDashedNamesWork) {
    std::string error;
    ASSERT_TRUE(WritePngRgba8(Path("-still.png"), 8, 4, Pattern(8, 4, 1).data(), &error)) << error;
    const fs::path previous = fs::current_path();
    fs::current_path(dir_);  // relative names starting with '-' must reach ffmpeg as files
    const int status =
        Run({"render", VRK_FAKE_PLUGIN, "--input", "-still.png", "--frames", "4", "--out", "-preview.gif"});
    // The working folder is restored before the status is checked, so a failed assertion cannot
    // leave later tests running in the test folder.
    fs::current_path(previous);
    ASSERT_EQ(status, 0) << err_.str();
    EXPECT_EQ(Probe(Path("-preview.gif")).frames, 4u);
}

TEST_F(MediaRenderTest, RampReachesItsEndValueOnTheLastFrame) {
    const std::string input = MakeVideo("in.mp4", 16, 8, 5);
    ASSERT_EQ(Run({"render", VRK_FAKE_PLUGIN, input, "--out", Path("frames"), "--param", "Mode=Fill", "--ramp",
                   "Fill Red=0.2:1.0"}),
              0)
        << err_.str();
    const int reds[] = {51, 102, 153, 204, 255};  // 0.2, 0.4, ... 1.0 of 255
    for (int k = 1; k <= 5; ++k) {
        // Frame names are built as "frame_000" plus k, which holds for k up to 9.
        const RgbaImage frame = ReadPng(dir_ / "frames" / ("frame_000" + std::to_string(k) + ".png"));
        ASSERT_FALSE(frame.rgbaBottomUp.empty());
        EXPECT_NEAR(frame.rgbaBottomUp[0], reds[k - 1], 1) << "frame " << k;
    }
    // The last frame must be exactly 255, not just within 1.
    EXPECT_EQ(ReadPng(dir_ / "frames" / "frame_0005.png").rgbaBottomUp[0], 255);
}

TEST_F(MediaRenderTest, ContactSheetTilesTheChosenFramesInOrder) {
    const std::string input = MakeVideo("in.mp4", 16, 8, 5);
    ASSERT_EQ(Run({"render", VRK_FAKE_PLUGIN, input, "--out", Path("out.mp4"), "--param", "Mode=Clock", "--fps", "10",
                   "--sheet", Path("sheet.png"), "--sheet-frames", "5,1,3", "--sheet-columns", "2"}),
              0)
        << err_.str();
    const RgbaImage sheet = ReadPng(dir_ / "sheet.png");
    // Frames 5, 1 and 3 as 16x8 tiles in 2 columns make a 32x16 sheet.
    ASSERT_EQ(sheet.width, 32u);
    ASSERT_EQ(sheet.height, 16u);
    // Clock mode paints red = time / 10 s; frame k is at (k - 1) / 10 s. Tiles: 5 and 1 on top, 3 below.
    const auto redAt = [&](uint32_t x, uint32_t yFromTop) {
        // Converts a row counted from the top into the bottom-up row of rgbaBottomUp: row 4 from
        // the top of a 16-high sheet is row 11.
        return int{sheet.rgbaBottomUp[(size_t{sheet.height - 1 - yFromTop} * sheet.width + x) * 4]};
    };
    EXPECT_NEAR(redAt(4, 4), 10, 1);  // frame 5: 0.4 s
    EXPECT_NEAR(redAt(20, 4), 0, 1);  // frame 1: 0 s
    EXPECT_NEAR(redAt(4, 12), 5, 1);  // frame 3: 0.2 s
    // Row 0 of rgbaBottomUp is the sheet's bottom row. At x = 20 it lies in the fourth, empty
    // slot, whose alpha must be 0.
    EXPECT_EQ(sheet.rgbaBottomUp[(size_t{0} * sheet.width + 20) * 4 + 3], 0) << "the empty slot stays transparent";
}

// Straight pixels of an input file, what they become in a file with alpha after an exact copy
// through premultiplied textures: the glow pixel (51, 42, 17, 30) premultiplies to (6, 5, 2, 30)
// and comes back as (51, 43, 17, 30) (5 * 255 / 30 = 42.5, rounded up).
struct AlphaPixel {
    std::array<uint8_t, 4> in, out;
};
// Eight pixels, laid out in a 4x2 picture by AlphaPixelsPicture. Fully transparent pixels come
// back as all zeros, and low alphas lose colour precision, as in (90, 60, 30, 3) becoming (85, 85,
// 0, 3).
constexpr AlphaPixel kAlphaPixels[] = {
    {{51, 42, 17, 30}, {51, 43, 17, 30}},     {{200, 100, 50, 128}, {199, 100, 50, 128}},
    {{10, 250, 90, 200}, {10, 250, 91, 200}}, {{12, 34, 56, 255}, {12, 34, 56, 255}},
    {{200, 100, 50, 0}, {0, 0, 0, 0}},        {{255, 255, 255, 1}, {255, 255, 255, 1}},
    {{90, 60, 30, 3}, {85, 85, 0, 3}},        {{0, 0, 0, 0}, {0, 0, 0, 0}},
};

std::vector<uint8_t> AlphaPixelsPicture() {
    std::vector<uint8_t> picture;
    // The in values are concatenated in table order, so pixel i of the picture is kAlphaPixels[i].
    for (const AlphaPixel& p : kAlphaPixels) picture.insert(picture.end(), p.in.begin(), p.in.end());
    return picture;
}

class StraightAlphaTest : public MediaRenderTest, public ::testing::WithParamInterface<OutputCase> {};

TEST_P(StraightAlphaTest, SemiTransparentPixelsComeBackStraight) {
    std::string error;
    // A 4x2 still image is rendered as two frames.
    ASSERT_TRUE(WritePngRgba8(Path("alpha.png"), 4, 2, AlphaPixelsPicture().data(), &error)) << error;
    const std::string output = Path(GetParam().output);
    ASSERT_EQ(Run({"render", VRK_FAKE_PLUGIN, Path("alpha.png"), "--frames", "2", "--out", output, "--param",
                   "Mode=Copy input"}),
              0)
        << err_.str();
    // A PNG folder is checked on its second frame. Animated PNG is checked through ffmpeg's first
    // frame, decoded to straight RGBA.
    const RgbaImage back = fs::is_directory(output) ? ReadPng(fs::path(output) / "frame_0002.png") : FirstFrame(output);
    ASSERT_EQ(back.rgbaBottomUp.size(), 4u * 2u * 4u);
    for (size_t i = 0; i < std::size(kAlphaPixels); ++i) {
        const uint8_t* got = &back.rgbaBottomUp[i * 4];
        EXPECT_EQ((std::array<uint8_t, 4>{got[0], got[1], got[2], got[3]}), kAlphaPixels[i].out) << "pixel " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, StraightAlphaTest,
                         ::testing::Values(OutputCase{"PngSequence", "frames"}, OutputCase{"AnimatedPng", "a.apng"}),
                         [](const ::testing::TestParamInfo<OutputCase>& info) { return std::string(info.param.name); });

// Files without alpha get the premultiplied frame over black, or over --background.
TEST_F(MediaRenderTest, FramesWithoutAlphaAreCompositedOverTheBackground) {
    std::vector<uint8_t> half(16 * 16 * 4);
    // Every pixel is the same half-transparent colour, so the centre pixel stands for all of them.
    for (size_t i = 0; i < half.size(); i += 4) std::copy_n(std::array<uint8_t, 4>{200, 100, 50, 128}.data(), 4, &half[i]);
    std::string error;
    ASSERT_TRUE(WritePngRgba8(Path("half.png"), 16, 16, half.data(), &error)) << error;
    // c * a + background * (1 - a), with a = 128 / 255.
    const auto over = [](double c, double background) { return c * 128.0 / 255.0 + background * 127.0 / 255.0; };
    const struct {
        const char* output;
        std::vector<std::string> options;
        double background;
        int tolerance;  // H.264 is lossy; PNGs are exact up to rounding
    } cases[] = {{"black.mp4", {}, 0.0, 4},
                 {"white.mp4", {"--background", "white"}, 255.0, 4},
                 {"white", {"--background", "#FFFFFF"}, 255.0, 1}};
    for (const auto& c : cases) {
        std::vector<std::string> args{"render",  VRK_FAKE_PLUGIN, Path("half.png"),  "--frames",
                                      "2",       "--out",         Path(c.output), "--param",
                                      "Mode=Copy input"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        ASSERT_EQ(Run(args), 0) << err_.str();
        const RgbaImage frame =
            fs::is_directory(Path(c.output)) ? ReadPng(dir_ / c.output / "frame_0001.png") : FirstFrame(Path(c.output));
        ASSERT_EQ(frame.rgbaBottomUp.size(), half.size()) << c.output;
        const uint8_t* centre = &frame.rgbaBottomUp[(8 * 16 + 8) * 4];
        EXPECT_NEAR(centre[0], over(200, c.background), c.tolerance) << c.output;
        EXPECT_NEAR(centre[1], over(100, c.background), c.tolerance) << c.output;
        EXPECT_NEAR(centre[2], over(50, c.background), c.tolerance) << c.output;
        // Outputs without alpha are opaque after compositing.
        EXPECT_EQ(centre[3], 255) << c.output;
    }
}

// Footage damaged or cut short renders what decodes and says what was lost.
TEST_F(MediaRenderTest, CutShortAviRendersTheFramesThatArrived) {
    const std::string whole = MakeAvi("whole.avi", 40);
    // Keeping half of the 40-frame AVI leaves some whole frames and loses the rest.
    const std::string cut = CutShort(whole, "cut.avi", fs::file_size(whole) / 2);
    ASSERT_EQ(Run({"render", VRK_FAKE_PLUGIN, cut, "--out", Path("frames")}), 0) << err_.str();
    const size_t rendered = CountFiles(dir_ / "frames");
    // The count must fall strictly between the 5-frame lower bound and the 40 the file announces.
    // The render still exits 0 and reports the same count.
    EXPECT_GT(rendered, 5u);
    EXPECT_LT(rendered, 40u);
    EXPECT_NE(out_.str().find("rendered " + std::to_string(rendered) + " frames"), std::string::npos) << out_.str();
    EXPECT_NE(err_.str().find("note: " + cut + ": "), std::string::npos) << err_.str();
    // The note on stderr names the file and compares the decoded count with the 40 frames the
    // header announces.
    EXPECT_NE(err_.str().find("decoded " + std::to_string(rendered) + " of the 40 frames the file announces"),
              std::string::npos)
        << err_.str();
}

// ffmpeg fails with a broken pipe when the reader closes early: that is not the input's fault.
TEST_F(MediaRenderTest, StoppingBeforeTheDecoderEndsIsNoDecodingError) {
    const std::string input = MakeVideo("long.mp4", 160, 120, 20);  // far more than a pipe holds
    std::string error;
    std::unique_ptr<MediaReader> reader = MediaReader::Open("ffmpeg", input, 0, 0, 0, &error);
    ASSERT_TRUE(reader) << error;
    // Each frame is 160 * 120 * 4 = 76800 bytes, so 20 frames are about 1.5 MB. Stopping after 3
    // leaves ffmpeg blocked on a full pipe when Finish closes it.
    std::vector<uint8_t> frame(size_t{160} * 120 * 4);
    for (int k = 0; k < 3; ++k) ASSERT_TRUE(reader->ReadFrame(frame.data()));
    // Finish succeeds and the damage report stays empty, because the broken pipe is the reader's
    // doing, not damage in the file.
    EXPECT_TRUE(reader->Finish(&error)) << error;
    EXPECT_EQ(reader->DamageReport(), "");
}

TEST_F(MediaRenderTest, CorruptedBytesAreConcealedAndCounted) {
    const std::string clean = MakeVideo("clean.mp4", 64, 48, 30);
    std::string data;
    {
        std::ifstream in(clean, std::ios::binary);
        data.assign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // Scramble short runs in the middle third, among the frames and away from the headers.
    for (size_t at = data.size() / 3; at < data.size() * 2 / 3; at += data.size() / 20)
        for (size_t k = 0; k < 40 && at + k < data.size(); ++k) data[at + k] = static_cast<char>(data[at + k] ^ 0xA5);
    std::ofstream(Path("damaged.mp4"), std::ios::binary) << data;
    // Damage is concealed or dropped, not fatal: the render exits 0 and writes at least one frame.
    ASSERT_EQ(Run({"render", VRK_FAKE_PLUGIN, Path("damaged.mp4"), "--out", Path("frames")}), 0) << err_.str();
    EXPECT_GT(CountFiles(dir_ / "frames"), 0u);
    EXPECT_NE(err_.str().find("note: " + Path("damaged.mp4") + ": "), std::string::npos) << err_.str();
    EXPECT_NE(err_.str().find(" damaged frame"), std::string::npos) << err_.str();
}

TEST_F(MediaRenderTest, BrokenPictureInASequenceIsDroppedAndCounted) {
    std::string error;
    for (uint32_t i = 1; i <= 4; ++i)
        ASSERT_TRUE(WritePngRgba8(Path("seq_00" + std::to_string(i) + ".png"), 8, 4, Pattern(8, 4, i).data(), &error));
    // Frame 3 of four is overwritten with text, so it fails to decode while the others stay valid.
    std::ofstream(Path("seq_003.png"), std::ios::trunc) << "broken";
    ASSERT_EQ(Run({"render", VRK_FAKE_PLUGIN, Path("seq_%03d.png"), "--out", Path("frames")}), 0) << err_.str();
    EXPECT_EQ(CountFiles(dir_ / "frames"), 3u);
    // The broken picture is dropped, not concealed, which leaves 3 frames out of 4.
    EXPECT_NE(err_.str().find(": 1 damaged frame (0 concealed, 1 dropped)"), std::string::npos) << err_.str();
}

struct BadInputCase {
    const char* name;
    std::vector<std::string> args;  // after "render PLUGIN"; "@" is replaced by the test folder
    int status;
    const char* errorStart;  // the last stderr line starts with this ("@" replaced too)
};

void PrintTo(const BadInputCase& c, std::ostream* os) { *os << c.name; }

class BadInputTest : public MediaRenderTest, public ::testing::WithParamInterface<BadInputCase> {};

TEST_P(BadInputTest, OneLineNonZeroExitAndNoOutputLeft) {
    // Every case builds the same inputs, so each case only names which one it reads.
    MakeVideo("in.mp4", 16, 8, 3);
    std::ofstream(Path("junk.mp4")) << "this is no video\n";
    // An AVI cut inside its first frame: the header promises frames and none decodes.
    const std::string avi = MakeAvi("whole.avi", 4);
    // Finds the byte offset of the "movi" tag in the AVI, where its frame data begins.
    const size_t movi = [&] {
        std::ifstream in(avi, std::ios::binary);
        const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return data.find("movi");
    }();
    ASSERT_NE(movi, std::string::npos);
    // Cutting 60 bytes past that tag keeps the header, with its promise of 4 frames, but ends
    // inside the first frame.
    CutShort(avi, "stub.avi", movi + 60);
    // A folder with a video's extension, to check that input naming a folder is rejected.
    fs::create_directories(dir_ / "folder.mp4");

    const auto expand = [&](std::string text) {
        // Replaces every '@' with the test folder's path.
        for (size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, dir_.string());
        return text;
    };
    std::vector<std::string> args{"render", VRK_FAKE_PLUGIN};
    for (const std::string& a : GetParam().args) args.push_back(expand(a));
    // Each case asks for both a video and a contact sheet, so the checks below can confirm that
    // failure leaves neither file behind.
    args.insert(args.end(), {"--out", Path("result.mp4"), "--sheet", Path("sheet.png")});
    EXPECT_EQ(Run(args), GetParam().status);
    // rfind at position 0 returning 0 means the last error line starts with the expected text.
    EXPECT_EQ(LastErrorLine().rfind(expand(GetParam().errorStart), 0), 0u) << err_.str();
    // One line of vrkhost's own; the test plugin's log lines (its instances) come before it.
    std::string own;
    std::istringstream lines(err_.str());
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("plugin log (", 0) != 0) own += line + "\n";
    // Only lines that do not start with "plugin log (" count as vrkhost's own. Its first newline
    // must be its last character, which means one line.
    EXPECT_EQ(own.find('\n'), own.size() - 1) << "one line:\n" << err_.str();
    EXPECT_FALSE(fs::exists(dir_ / "result.mp4"));
    EXPECT_FALSE(fs::exists(dir_ / "sheet.png"));
}

// Status 2 is expected where the option text itself cannot be parsed (a zero size or a ramp
// without "to"), and 1 for every other failure. "@/in.mp4" has 3 frames, so sheet frame 9 is past
// its end.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadInputTest,
    ::testing::Values(
        BadInputCase{"MissingFile", {"@/none.mp4"}, 1, "error: input file not found: @/none.mp4"},
        BadInputCase{"Folder", {"@/folder.mp4"}, 1, "error: cannot read input @/folder.mp4: it is a folder"},
        BadInputCase{"NotDecodable", {"@/junk.mp4"}, 1, "error: ffmpeg cannot decode @/junk.mp4: "},
        BadInputCase{"NoFrameDecodes", {"@/stub.avi"}, 1, "error: ffmpeg cannot decode @/stub.avi: "},
        BadInputCase{"NoFfmpeg",
                     {"@/in.mp4", "--ffmpeg", "/nonexistent/ffmpeg"},
                     1,
                     "error: ffmpeg not found: cannot start /nonexistent/ffmpeg (install the ffmpeg package"},
        BadInputCase{"ZeroSize", {"@/in.mp4", "--size", "0x8"}, 2, "error: bad value \"0x8\" for --size"},
        BadInputCase{"AboveGLLimit", {"@/in.mp4", "--size", "16384x8"}, 1, "error: input texture "},
        BadInputCase{"UnknownParameter", {"@/in.mp4", "--param", "Speed=1"}, 1, "error: unknown parameter \"Speed\""},
        BadInputCase{"UnknownLabel",
                     {"@/in.mp4", "--ramp", "Mode=Fill:Invert"},
                     1,
                     "error: parameter \"Mode\" has no option \"Invert\""},
        BadInputCase{"RampWithoutEnd",
                     {"@/in.mp4", "--ramp", "Fill_Red=0.2"},
                     2,
                     "error: bad value \"Fill_Red=0.2\" for --ramp (expected Name=from:to)"},
        BadInputCase{"RampEndNotANumber",
                     {"@/in.mp4", "--ramp", "Fill_Red=0.2:max"},
                     1,
                     "error: bad number \"max\" for parameter \"Fill_Red\""},
        BadInputCase{"SheetFramePastTheEnd",
                     {"@/in.mp4", "--sheet-frames", "1,9"},
                     1,
                     "error: contact sheet frame 9 is past the clip's 3 frames"}),
    [](const ::testing::TestParamInfo<BadInputCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vrk::headless::cli
