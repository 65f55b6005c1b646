// Video files, image sequences and single images in and out through the ffmpeg program: frames
// travel as raw RGBA8 over pipes, bottom row first (GL order) on this side. Files hold straight
// alpha, FFGL textures premultiplied: frames are premultiplied as they are read and converted
// back for the kind of file as they are written.
#pragma once

#include "headless/ChildProcess.h"
#include "headless/PremultipliedPixels.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vrk::headless {

// What ffprobe says of the first video stream.
struct MediaInfo {
    uint32_t width = 0;
    uint32_t height = 0;
    double fps = 0.0;     // 0 when the input has no rate (a single image)
    uint64_t frames = 0;  // frames in the stream
    uint64_t announcedFrames = 0;  // what the container's header says; 0 when it says nothing
    bool hasAlpha = false;
    bool still = false;  // exactly one frame: repeated for as long as the clip runs
    std::string pixelFormat;
};

// The ffprobe next to an ffmpeg program ("ffmpeg" -> "ffprobe", "/x/ffmpeg.exe" -> "/x/ffprobe.exe").
std::string ProbeProgramFor(const std::string& ffmpeg);

// A path ffmpeg takes as a file whatever its first character ("-x.mp4" -> "./-x.mp4").
std::string SafeMediaPath(const std::string& path);

// The argument vectors, exposed for tests.
std::vector<std::string> DecodeArguments(const std::string& ffmpeg, const std::string& input, uint32_t width,
                                         uint32_t height, uint64_t maxFrames);

class MediaReader {
public:
    // Probes the input and starts decoding it scaled to width x height (0 x 0: its own size), at
    // most maxFrames frames (0: all). Null and one line in *error on a missing or unreadable
    // file, a file ffmpeg cannot decode, or no ffmpeg.
    static std::unique_ptr<MediaReader> Open(const std::string& ffmpeg, const std::string& input, uint32_t width,
                                             uint32_t height, uint64_t maxFrames, std::string* error);

    const MediaInfo& Info() const { return info_; }
    uint32_t Width() const { return width_; }
    uint32_t Height() const { return height_; }
    // The next frame, width * height * 4 bytes premultiplied, bottom row first. False at the end
    // of the stream.
    bool ReadFrame(uint8_t* rgbaBottomUp);
    // Stops the decoder. False with one line in *error only when no frame decoded at all: damaged
    // or cut-short footage renders what decodes. Stopping before the decoder's end is ours, not
    // the decoder's failure.
    bool Finish(std::string* error);
    // After Finish: what went wrong with the input on the way, or empty ("clip.avi: 3 damaged
    // frames (2 concealed, 1 dropped); decoded 21 of the 270 frames the file announces").
    std::string DamageReport() const;

    // What the decoder says on its standard error, counted line by line as it arrives.
    struct DecoderLog {
        void Take(const std::string& line);
        std::mutex mutex;
        uint64_t concealed = 0;  // frames decoded with errors the decoder hid
        uint64_t dropped = 0;    // pictures that did not decode at all
        std::string firstError;  // the cause, when nothing decodes; without ffmpeg's tags
        std::string lastError;
    };

private:
    MediaReader() = default;
    std::string input_;
    MediaInfo info_;
    uint32_t width_ = 0, height_ = 0;
    std::unique_ptr<ChildProcess> decoder_;
    uint64_t wanted_ = 0;  // the caller's limit; 0: the whole input
    uint64_t framesRead_ = 0;
    bool ended_ = false;          // the decoder's output reached its end
    std::string stoppedEarly_;    // the decoder failed after some frames: why
    std::shared_ptr<DecoderLog> log_ = std::make_shared<DecoderLog>();  // shared with the stderr thread
};

enum class OutputKind { PngSequence, Mp4, Gif, AnimatedPng };
inline bool OutputKindHasAlpha(OutputKind kind) { return kind != OutputKind::Mp4; }

// By the extension: .mp4/.mov/.mkv H.264, .gif, .apng; anything else is a folder of PNGs.
OutputKind OutputKindFor(const std::string& path);
const char* OutputKindName(OutputKind kind);

std::vector<std::string> EncodeArguments(const std::string& ffmpeg, const std::string& output, OutputKind kind,
                                         uint32_t width, uint32_t height, double fps);

class MediaWriter {
public:
    // Starts ffmpeg encoding into `output` (a video kind, not a PNG sequence). Frames go in over
    // `background` when one is given or the kind has no alpha (then over black), else straight.
    static std::unique_ptr<MediaWriter> Open(const std::string& ffmpeg, const std::string& output, OutputKind kind,
                                             uint32_t width, uint32_t height, double fps,
                                             std::optional<Rgb8> background, std::string* error);
    ~MediaWriter();  // a writer neither finished nor aborted is aborted

    // A premultiplied frame, bottom row first.
    bool WriteFrame(const uint8_t* rgbaBottomUp, std::string* error);
    // Ends the stream and waits for ffmpeg; on failure the partial file is removed.
    bool Finish(std::string* error);
    // Stops ffmpeg and removes the partial file.
    void Abort();

private:
    MediaWriter() = default;
    std::string FailureText() const;
    std::string output_;
    size_t frameBytes_ = 0;
    bool hasAlpha_ = false;
    std::optional<Rgb8> background_;
    std::vector<uint8_t> converted_;
    std::unique_ptr<ChildProcess> encoder_;
    bool done_ = false;
};

}  // namespace vrk::headless
