/*
 * Drives ffmpeg and ffprobe as child processes for reading and writing media. MediaReader::Open
 * checks the input, probes its first video stream with ffprobe, then starts ffmpeg decoding raw
 * RGBA to its stdout. ReadFrame is called until it returns false, then Finish, after which
 * DamageReport sums up the decoder's log. Log lines reach DecoderLog::Take through a callback and
 * are counted under its mutex, which Finish and DamageReport lock to read them. MediaWriter pipes
 * frames into ffmpeg's stdin. It must end with Finish or Abort (the destructor aborts otherwise),
 * and the output file is removed on failure.
 */
#include "headless/MediaFiles.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>

namespace vrk::headless {
namespace {

namespace fs = std::filesystem;

// Used whenever ChildProcess::Start reports that the program could not be found.
std::string NotInstalled(const std::string& ffmpeg) {
    return "ffmpeg not found: cannot start " + ffmpeg + " (install the ffmpeg package or put ffmpeg on PATH)";
}

// Six significant digits: 30000/1001 prints as "29.97", and 25 as "25".
std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

// "30000/1001" or "25" -> frames per second; 0 when absent or degenerate.
double ParseRate(const std::string& text) {
    // Without a slash, substr(0, npos) takes the whole text and the denominator is 1. Text such as
    // "0/0" or "abc" parses to 0, which is returned as 0.
    const size_t slash = text.find('/');
    const double num = std::strtod(text.substr(0, slash).c_str(), nullptr);
    const double den = slash == std::string::npos ? 1.0 : std::strtod(text.substr(slash + 1).c_str(), nullptr);
    return num > 0.0 && den > 0.0 ? num / den : 0.0;
}

bool PixelFormatHasAlpha(const std::string& format) {
    // Matches at the start only: "yuva420p" has alpha, "yuv420p" does not.
    for (const char* prefix : {"rgba", "bgra", "argb", "abgr", "yuva", "ya", "gbrap", "pal8"})
        if (format.rfind(prefix, 0) == 0) return true;
    return false;
}

// An ffmpeg line without its "[png @ 0x55d0...] " source and "[error] " level tags.
std::string Untagged(std::string line) {
    // Strips one leading tag per pass. "[h264 @ 0x1] [error] bad data" loses its source tag, then
    // its level tag, leaving "bad data". A bracketed start that is neither kind of tag, such as
    // "[a b] c", is kept whole.
    for (;;) {
        if (line.size() < 2 || line[0] != '[') return line;
        const size_t close = line.find("] ");
        // A source tag has " @ " inside its brackets; a level tag has no space before its closing
        // "] ". find returning npos fails both tests.
        const bool source = close != std::string::npos && line.find(" @ ") < close;
        const bool level = close != std::string::npos && line.find(' ') > close;
        if (!source && !level) return line;
        line.erase(0, close + 2);
    }
}

// ffmpeg's last complaint.
std::string Complaint(const std::string& errorText) { return Untagged(LastLine(errorText)); }

std::string Plural(uint64_t count, const char* noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

// ffmpeg's image-sequence patterns ("shot_%04d.png") name no single file to look at.
bool IsSequencePattern(const std::string& path) { return path.find('%') != std::string::npos; }

// Image-sequence patterns pass unchecked and are left for ffmpeg to judge. The error_code overload
// keeps fs::status from throwing, and opening the file proves it can be read, with errno naming
// why not.
bool CheckReadable(const std::string& input, std::string* error) {
    if (input.empty()) {
        *error = "no input file given";
        return false;
    }
    if (IsSequencePattern(input)) return true;
    std::error_code ec;
    const fs::file_status status = fs::status(input, ec);
    if (!fs::exists(status)) {
        *error = "input file not found: " + input;
        return false;
    }
    if (fs::is_directory(status)) {
        *error = "cannot read input " + input + ": it is a folder";
        return false;
    }
    std::ifstream probe(input, std::ios::binary);
    if (!probe) {
        *error = "cannot read input " + input + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// Fills info only from the first video stream. -count_packets makes ffprobe read the whole file to
// count packets, which become the frame count, while nb_frames is the container's own figure and
// parses to 0 when absent. A missing width or height counts as a failure, even when ffprobe exits
// with 0.
bool Probe(const std::string& ffmpeg, const std::string& input, MediaInfo* info, std::string* error) {
    const std::string ffprobe = ProbeProgramFor(ffmpeg);
    bool notFound = false;
    std::unique_ptr<ChildProcess> probe =
        ChildProcess::Start({ffprobe, "-v", "error", "-select_streams", "v:0", "-count_packets", "-show_entries",
                             "stream=width,height,pix_fmt,r_frame_rate,nb_read_packets,nb_frames", "-of",
                             "default=noprint_wrappers=1", SafeMediaPath(input)},
                            ChildProcess::Pipes::StdoutOnly, error, &notFound);
    if (!probe) {
        if (notFound) *error = NotInstalled(ffmpeg);
        return false;
    }
    const std::string text = probe->ReadAll();
    const int status = probe->Wait();
    std::map<std::string, std::string> fields;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // Drops the carriage return that Windows line endings leave.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (const size_t eq = line.find('='); eq != std::string::npos) fields[line.substr(0, eq)] = line.substr(eq + 1);
    }
    info->width = static_cast<uint32_t>(std::strtoul(fields["width"].c_str(), nullptr, 10));
    info->height = static_cast<uint32_t>(std::strtoul(fields["height"].c_str(), nullptr, 10));
    if (status != 0 || info->width == 0 || info->height == 0) {
        const std::string why = Complaint(probe->ErrorText());
        *error = "ffmpeg cannot decode " + input + (why.empty() ? ": no video stream" : ": " + why);
        return false;
    }
    info->pixelFormat = fields["pix_fmt"];
    info->hasAlpha = PixelFormatHasAlpha(info->pixelFormat);
    info->frames = std::strtoull(fields["nb_read_packets"].c_str(), nullptr, 10);
    info->announcedFrames = std::strtoull(fields["nb_frames"].c_str(), nullptr, 10);
    // Exactly one packet makes a still, which gets fps 0.
    info->still = info->frames == 1;
    info->fps = info->still ? 0.0 : ParseRate(fields["r_frame_rate"]);
    return true;
}

}  // namespace

// Keeps the folder and extension: "/usr/bin/ffmpeg" gives "/usr/bin/ffprobe", "C:\\ff\\ffmpeg.exe"
// gives "C:\\ff\\ffprobe.exe", and a bare "ffmpeg" gives "ffprobe", which is then looked up on
// PATH like ffmpeg.
std::string ProbeProgramFor(const std::string& ffmpeg) {
    fs::path path(ffmpeg);
    const std::string extension = path.extension().string();
    path.replace_filename("ffprobe" + extension);
    return path.string();
}

// "-clip.mp4" becomes "./-clip.mp4", so ffmpeg cannot read it as an option.
std::string SafeMediaPath(const std::string& path) { return !path.empty() && path[0] == '-' ? "./" + path : path; }

// A maxFrames of 0 means no frame limit, and a zero width or height means the stream's own size.
// Frames leave as tightly packed RGBA on stdout, with the audio dropped.
std::vector<std::string> DecodeArguments(const std::string& ffmpeg, const std::string& input, uint32_t width,
                                         uint32_t height, uint64_t maxFrames) {
    // Damage is concealed and decoding goes on, as in a player; warnings are on so that every
    // frame ffmpeg finds corrupt is named ("corrupt decoded frame"), and tagged with their level.
    std::vector<std::string> args{ffmpeg,      "-nostdin",      "-hide_banner", "-nostats",
                                  "-loglevel", "level+warning", "-i",           SafeMediaPath(input)};
    if (maxFrames > 0) args.insert(args.end(), {"-frames:v", std::to_string(maxFrames)});
    if (width > 0 && height > 0)
        args.insert(args.end(), {"-vf", "scale=" + std::to_string(width) + ":" + std::to_string(height)});
    // Every decoded frame exactly once: the raw muxer would otherwise repeat or drop frames to
    // keep a constant rate across gaps in the timestamps.
    args.insert(args.end(), {"-an", "-fps_mode", "passthrough", "-f", "rawvideo", "-pix_fmt", "rgba", "pipe:1"});
    return args;
}

std::unique_ptr<MediaReader> MediaReader::Open(const std::string& ffmpeg, const std::string& input, uint32_t width,
                                               uint32_t height, uint64_t maxFrames, std::string* error) {
    // Order matters: file checks give clearer errors than ffprobe, and the probe supplies the size
    // that ReadFrame's frame size depends on.
    if (!CheckReadable(input, error)) return nullptr;
    std::unique_ptr<MediaReader> reader(new MediaReader());
    reader->input_ = input;
    if (!Probe(ffmpeg, input, &reader->info_, error)) return nullptr;
    const bool scaled = width > 0 && height > 0;
    reader->width_ = scaled ? width : reader->info_.width;
    reader->height_ = scaled ? height : reader->info_.height;
    // Exactly the frames wanted, so that the decoder ends by itself: a still once (the caller
    // repeats it), else as many as asked for or as the stream holds.
    reader->wanted_ = maxFrames;
    // Example: a 300-frame clip with maxFrames 100 asks for 100; with maxFrames 0 it asks for all
    // 300; a still asks for 1 whatever maxFrames is.
    const uint64_t frames = reader->info_.still ? 1 : maxFrames > 0 ? maxFrames : reader->info_.frames;
    bool notFound = false;
    reader->decoder_ = ChildProcess::Start(
        DecodeArguments(ffmpeg, input, scaled ? width : 0, scaled ? height : 0, frames), ChildProcess::Pipes::StdoutOnly,
        error, &notFound, [log = reader->log_](const std::string& line) { log->Take(line); });
    if (!reader->decoder_) {
        if (notFound) *error = NotInstalled(ffmpeg);
        return nullptr;
    }
    return reader;
}

bool MediaReader::ReadFrame(uint8_t* rgbaBottomUp) {
    const size_t rowBytes = size_t{width_} * 4;
    // ended_ is sticky: once a short read ends the stream, later calls return false without
    // touching the decoder.
    if (ended_ || !decoder_->ReadExactly(rgbaBottomUp, rowBytes * height_)) {
        ended_ = true;
        return false;
    }
    PremultiplyRgba8(rgbaBottomUp, size_t{width_} * height_);
    // ffmpeg sends the top row first.
    for (uint32_t y = 0; y < height_ / 2; ++y) {
        uint8_t* top = rgbaBottomUp + rowBytes * y;
        uint8_t* bottom = rgbaBottomUp + rowBytes * (height_ - 1 - y);
        std::swap_ranges(top, top + rowBytes, bottom);
    }
    ++framesRead_;
    return true;
}

void MediaReader::DecoderLog::Take(const std::string& line) {
    // Every line is counted, but only error, fatal and panic lines, which the "level+" log setting
    // tags, are kept as messages. The first such line and the latest one are both retained.
    const bool concealedFrame = line.find("corrupt decoded frame") != std::string::npos;
    const bool droppedFrame = line.find("Error while decoding stream") != std::string::npos;
    const bool isError = line.find("[error] ") != std::string::npos || line.find("[fatal] ") != std::string::npos ||
                         line.find("[panic] ") != std::string::npos;
    std::lock_guard lock(mutex);
    concealed += concealedFrame ? 1 : 0;
    dropped += droppedFrame ? 1 : 0;
    if (!isError) return;
    lastError = Untagged(line);
    if (firstError.empty()) firstError = lastError;
}

bool MediaReader::Finish(std::string* error) {
    // The decoder was asked for the frames wanted, so its output should end here.
    if (!ended_) {
        uint8_t more = 0;
        // One extra byte tells whether the decoder has more output. If it does, the decoder is
        // stopped by closing the pipe.
        ended_ = !decoder_->ReadExactly(&more, 1);
    }
    // Closing our end before the decoder's output ended makes ffmpeg fail on a broken pipe: that
    // failure is our own doing and says nothing about the input.
    const bool stoppedByUs = !ended_;
    const int status = decoder_->Wait();
    std::string first, last;
    {
        std::lock_guard lock(log_->mutex);
        first = log_->firstError;
        last = log_->lastError;
    }
    // No frames at all is a failure. Later failures only set stoppedEarly_, and Finish still
    // returns true.
    if (framesRead_ == 0) {
        // Falls back to ffmpeg's last stderr line when no tagged error was logged.
        if (first.empty()) first = Complaint(decoder_->ErrorText());
        *error = "ffmpeg cannot decode " + input_ + (first.empty() ? ": no frames" : ": " + first);
        return false;
    }
    if (status != 0 && !stoppedByUs) stoppedEarly_ = last.empty() ? "ffmpeg failed" : last;
    return true;
}

std::string MediaReader::DamageReport() const {
    std::vector<std::string> parts;
    uint64_t concealed = 0, dropped = 0;
    {
        std::lock_guard lock(log_->mutex);
        concealed = log_->concealed;
        dropped = log_->dropped;
    }
    if (concealed + dropped > 0)
        parts.push_back(Plural(concealed + dropped, "damaged frame") + " (" + std::to_string(concealed) + " concealed, " +
                        std::to_string(dropped) + " dropped)");
    if (!stoppedEarly_.empty())
        parts.push_back("decoding stopped after " + Plural(framesRead_, "frame") + ": " + stoppedEarly_);
    // Prefers the container's count; without it, uses the packets ffprobe counted.
    const uint64_t announced = info_.announcedFrames > 0 ? info_.announcedFrames : info_.frames;
    const bool inputEnded = ended_ && stoppedEarly_.empty() && !info_.still;
    // A shortfall is reported only when decoding ended by itself without an error, on a non-still
    // input, and before reaching any frame limit the caller set.
    if (inputEnded && announced > framesRead_ && (wanted_ == 0 || wanted_ > framesRead_))
        parts.push_back("decoded " + std::to_string(framesRead_) + " of the " + std::to_string(announced) +
                        " frames the file announces");
    // An empty string means nothing to report.
    if (parts.empty()) return {};
    std::string report = input_ + ": " + parts[0];
    for (size_t i = 1; i < parts.size(); ++i) report += "; " + parts[i];
    return report;
}

OutputKind OutputKindFor(const std::string& path) {
    // Compared in lower case, so ".MOV" gives Mp4. Any other extension, ".png" or none included,
    // gives a PNG sequence.
    std::string extension = fs::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == ".mp4" || extension == ".mov" || extension == ".mkv") return OutputKind::Mp4;
    if (extension == ".gif") return OutputKind::Gif;
    if (extension == ".apng") return OutputKind::AnimatedPng;
    return OutputKind::PngSequence;
}

const char* OutputKindName(OutputKind kind) {
    switch (kind) {
        case OutputKind::PngSequence:
            return "PNG sequence";
        case OutputKind::Mp4:
            return "H.264 video";
        case OutputKind::Gif:
            return "animated GIF";
        case OutputKind::AnimatedPng:
            return "animated PNG";
    }
    return "?";
}

std::vector<std::string> EncodeArguments(const std::string& ffmpeg, const std::string& output, OutputKind kind,
                                         uint32_t width, uint32_t height, double fps) {
    // Reads packed RGBA frames of the given size from stdin at the given rate, and overwrites any
    // existing output because of -y.
    std::vector<std::string> args{ffmpeg,
                                  "-nostdin",
                                  "-v",
                                  "error",
                                  "-y",
                                  "-f",
                                  "rawvideo",
                                  "-pix_fmt",
                                  "rgba",
                                  "-s",
                                  std::to_string(width) + "x" + std::to_string(height),
                                  "-r",
                                  Number(fps),
                                  "-i",
                                  "pipe:0"};
    // Frames arrive bottom row first.
    switch (kind) {
        case OutputKind::Mp4:
            // 4:2:0 needs even sides: odd ones get a one-pixel black edge.
            args.insert(args.end(), {"-vf", "vflip,pad=ceil(iw/2)*2:ceil(ih/2)*2", "-c:v", "libx264", "-preset",
                                     "veryfast", "-crf", "18", "-pix_fmt", "yuv420p", "-movflags", "+faststart"});
            break;
        case OutputKind::Gif:
            // One split feeds palettegen and paletteuse, so each GIF gets its own palette with one
            // entry kept for transparency; "-loop 0" loops forever.
            args.insert(args.end(), {"-vf", "vflip,split[a][b];[a]palettegen=reserve_transparent=1[p];[b][p]paletteuse",
                                     "-loop", "0", "-f", "gif"});
            break;
        case OutputKind::AnimatedPng:
            // "-plays 0" makes the animation repeat without end.
            args.insert(args.end(), {"-vf", "vflip", "-plays", "0", "-f", "apng"});
            break;
        case OutputKind::PngSequence:
            break;
    }
    args.push_back(SafeMediaPath(output));
    return args;
}

std::unique_ptr<MediaWriter> MediaWriter::Open(const std::string& ffmpeg, const std::string& output, OutputKind kind,
                                               uint32_t width, uint32_t height, double fps,
                                               std::optional<Rgb8> background, std::string* error) {
    std::unique_ptr<MediaWriter> writer(new MediaWriter());
    writer->output_ = output;
    writer->frameBytes_ = size_t{width} * height * 4;
    writer->hasAlpha_ = OutputKindHasAlpha(kind);
    writer->background_ = background;
    // Each frame is converted in this buffer, allocated once, so the caller's frame is never
    // modified.
    writer->converted_.resize(writer->frameBytes_);
    bool notFound = false;
    writer->encoder_ = ChildProcess::Start(EncodeArguments(ffmpeg, output, kind, width, height, fps),
                                           ChildProcess::Pipes::StdinOnly, error, &notFound);
    if (!writer->encoder_) {
        if (notFound) *error = NotInstalled(ffmpeg);
        return nullptr;
    }
    return writer;
}

MediaWriter::~MediaWriter() {
    // A writer dropped without Finish leaves no partial file behind.
    if (!done_) Abort();
}

std::string MediaWriter::FailureText() const {
    const std::string why = Complaint(encoder_->ErrorText());
    return "ffmpeg cannot write " + output_ + (why.empty() ? "" : ": " + why);
}

bool MediaWriter::WriteFrame(const uint8_t* rgbaBottomUp, std::string* error) {
    // PrepareForFile works in place, so it gets the copy and not the caller's data.
    std::copy(rgbaBottomUp, rgbaBottomUp + frameBytes_, converted_.begin());
    PrepareForFile(converted_.data(), frameBytes_ / 4, hasAlpha_, background_);
    if (encoder_->WriteAll(converted_.data(), frameBytes_)) return true;
    // Waits for the encoder to exit first, so that its error text is complete before FailureText
    // reads it.
    encoder_->Wait();
    *error = FailureText();
    return false;
}

bool MediaWriter::Finish(std::string* error) {
    done_ = true;
    // Closing stdin tells ffmpeg that the stream has ended; only then can Wait return.
    encoder_->CloseInput();
    if (encoder_->Wait() == 0) return true;
    *error = FailureText();
    std::error_code ec;
    // An encoder failure removes the incomplete file; the error_code overload keeps a failed
    // removal from throwing.
    fs::remove(output_, ec);
    return false;
}

void MediaWriter::Abort() {
    done_ = true;
    // done_ is set first, so the destructor does not abort a second time.
    encoder_->Abort();
    std::error_code ec;
    fs::remove(output_, ec);
}

}  // namespace vrk::headless
