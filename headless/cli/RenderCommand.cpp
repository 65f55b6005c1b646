// vrkhost render: a clip through the plugin, frame by frame, as a VJ host plays it. The clip is
// a file decoded by ffmpeg or the built-in one; the result is a PNG sequence or a video file.
#include <GL/glew.h>

#include "headless/BeatClock.h"
#include "headless/ColourBars.h"
#include "headless/MediaFiles.h"
#include "headless/PngWriter.h"
#include "headless/SyntheticClip.h"
#include "headless/cli/Commands.h"
#include "headless/cli/ContactSheet.h"
#include "headless/cli/HostSession.h"
#include "headless/cli/ProgressLine.h"
#include "headless/cli/RampPlan.h"
#include "headless/cli/RenderWarmUp.h"
#include "headless/cli/SessionSteps.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace vrk::headless::cli {
namespace {

namespace fs = std::filesystem;

// Used only when neither the command line nor a moving input sets the frame count.
constexpr uint32_t kDefaultFrames = 60;

// Names are 4-digit, zero-padded and 1-based: frame 1 is frame_0001.png, and numbers past 9999
// just grow wider.
std::string FrameFileName(uint64_t frame) {
    char name[32];
    std::snprintf(name, sizeof name, "frame_%04llu.png", static_cast<unsigned long long>(frame));
    return name;
}

// Everything written so far, removed again unless the render completes.
class PartialOutputs {
public:
    // Unless Keep was called, aborts the video writer first and then deletes every registered
    // file, ignoring errors on files that were never created.
    ~PartialOutputs() {
        if (kept_) return;
        if (writer_) writer_->Abort();
        std::error_code ec;
        for (const fs::path& path : files_) fs::remove(path, ec);
    }
    void Add(fs::path path) { files_.push_back(std::move(path)); }
    void SetWriter(MediaWriter* writer) { writer_ = writer; }
    void Keep() { kept_ = true; }

private:
    std::vector<fs::path> files_;
    MediaWriter* writer_ = nullptr;
    bool kept_ = false;
};

}  // namespace

// Opens the input and the session, warms up, instantiates, applies the settings and ramps, opens
// the outputs, renders the frames and then prints the summary. Returns 0 on success and 1 through
// `fail`. Once the plugin has been called, failures go through failAfterCalls so its log and
// violations are printed too.
int RunRender(const CommandLine& line, std::ostream& out, std::ostream& err, Terminal terminal) {
    const auto fail = [&](const std::string& message) {
        err << "error: " << message << "\n";
        return 1;
    };
    std::string error;

    // The input decides size, rate and length unless the command line does.
    std::unique_ptr<MediaReader> reader;
    uint32_t width = line.width, height = line.height;
    double fps = line.fps;
    uint32_t frames = line.FramesOr(kDefaultFrames);
    if (!line.inputPath.empty()) {
        // A size is passed only when the command line gave one, so the reader scales to it;
        // otherwise 0 lets the input keep its own size.
        reader = MediaReader::Open(line.ffmpegProgram, line.inputPath, line.sizeGiven ? line.width : 0,
                                   line.sizeGiven ? line.height : 0, line.frames.value_or(0), &error);
        if (!reader) return fail(error);
        width = reader->Width();
        height = reader->Height();
        if (!line.fpsGiven && reader->Info().fps > 0.0) fps = reader->Info().fps;
        // For a moving input, the count is the smaller of the requested frames and the input's
        // own; with no --frames, UINT32_MAX means the whole input. For example, --frames 100 on a
        // 40-frame file gives 40. A still keeps the given or default count.
        if (!reader->Info().still && reader->Info().frames > 0)
            frames = static_cast<uint32_t>(std::min<uint64_t>(line.FramesOr(UINT32_MAX), reader->Info().frames));
    }
    // Sheet numbers are 1-based, so a number equal to `frames` is the last frame; only numbers
    // past it are refused.
    const std::vector<uint32_t> sheetFrames = SheetFrameNumbers(line.sheetFrames, frames);
    for (uint32_t number : sheetFrames)
        if (number > frames)
            return fail("contact sheet frame " + std::to_string(number) + " is past the clip's " +
                        std::to_string(frames) + " frames");

    const OutputKind kind = OutputKindFor(line.outputDir);
    HostSettings settings;
    settings.width = width;
    settings.height = height;
    std::unique_ptr<HostSession> session = HostSession::Open(line.pluginPath, settings, &error);
    if (!session) return fail(error);
    HostDriver& driver = session->Driver();
    // What the plugin logged and the leaks seen before a failure still explain it.
    const auto failAfterCalls = [&](const std::string& message) {
        for (const std::string& logged : PluginLogReport(driver)) err << logged << "\n";
        ReportViolations(driver.Violations(), err);
        return fail(message);
    };
    // The name is empty when the plugin gives no identity.
    const std::string pluginName = driver.Identity().value_or(PluginIdentity{}).name;
    // Time is sent only to plugins that declare they accept it.
    const bool sendTime = driver.HasCapability(FF_CAP_SET_TIME);
    WarmUpRun warmUp;
    // The warm-up uses and releases its own instance before the clip's instance exists, so the
    // clip starts on a fresh instance.
    if (!WarmUp(driver, line, &warmUp, &error)) return failAfterCalls(error);
    // Tools that trace GL calls (the GPU view) leave out what came before this mark.
    if (glDebugMessageInsert)
        glDebugMessageInsert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_MARKER, 0, GL_DEBUG_SEVERITY_NOTIFICATION, -1,
                             "vrkhost: the clip starts");
    if (!driver.Instantiate(&error)) return failAfterCalls(error);
    const std::vector<ParameterInfo> table = driver.Parameters();
    if (!ApplyParameterSettings(driver, table, line.parameters, &error)) return failAfterCalls(error);
    const std::optional<std::vector<Ramp>> ramps = ResolveRamps(table, line.ramps, &error);
    if (!ramps) return failAfterCalls(error);
    // A mixer's second input: --input2 at the first input's size, or the colour bars.
    const bool mixer = driver.InputCount() == 2;
    std::unique_ptr<MediaReader> reader2;
    bool reader2Ended = false;
    if (mixer && !line.secondInputPath.empty()) {
        reader2 = MediaReader::Open(line.ffmpegProgram, line.secondInputPath, width, height, frames, &error);
        if (!reader2) return failAfterCalls(error);
    } else if (!line.secondInputPath.empty()) {
        err << "note: --input2 is not used: " << pluginName << " is no mixer (" << DrivenAsText(driver.PluginType())
            << ")\n";
    }
    if (driver.InputCount() == 0 && reader)
        err << "note: " << pluginName << " is a source: " << line.inputPath << " sets only size, rate and length\n";
    const ColourBars bars(width, height, fps);
    // RGBA, 4 bytes per pixel; the buffer stays empty for non-mixers.
    std::vector<uint8_t> picture2(mixer ? size_t{width} * height * 4 : 0);

    // Files appear only once everything before them has worked.
    std::unique_ptr<MediaWriter> writer;  // outlives `partial`, which may abort it
    // Every file registered with `partial` is deleted on any return before Keep, and the writer is
    // aborted.
    PartialOutputs partial;
    if (kind == OutputKind::PngSequence) {
        std::error_code ec;
        // An existing folder is not an error; only a failure to create one is.
        fs::create_directories(line.outputDir, ec);
        if (ec) return failAfterCalls("cannot create output folder " + line.outputDir + ": " + ec.message());
    } else {
        writer =
            MediaWriter::Open(line.ffmpegProgram, line.outputDir, kind, width, height, fps, line.background, &error);
        if (!writer) return failAfterCalls(error);
        partial.SetWriter(writer.get());
    }
    std::unique_ptr<ContactSheet> sheet;
    if (!line.sheetPath.empty())
        sheet = std::make_unique<ContactSheet>(width, height, sheetFrames.size(), line.sheetColumns);

    // The built-in moving picture that feeds an effect when no input file is given.
    const SyntheticClip clip(width, height, fps);
    std::vector<uint8_t> picture(size_t{width} * height * 4);
    // The progress line counts frames and stays silent unless the terminal shows progress.
    ProgressLine progress(out, terminal.showProgress, frames);
    // Clears the progress line first, so the error text starts on a clean line.
    const auto failDuringFrames = [&](const std::string& message) {
        progress.Finish();
        return failAfterCalls(message);
    };
    const auto start = std::chrono::steady_clock::now();
    uint32_t saved = 0, done = 0;
    for (uint32_t k = 0; k < frames; ++k) {
        // Numbers the frames for tools that trace GL calls (1 is the clip's first); a debug
        // marker costs nothing when no one listens and changes no pixel.
        if (glDebugMessageInsert) {
            char frameMark[40];
            std::snprintf(frameMark, sizeof frameMark, "vrkhost: frame %u", k + 1);
            glDebugMessageInsert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_MARKER, 0, GL_DEBUG_SEVERITY_NOTIFICATION,
                                 -1, frameMark);
        }
        // Without an input file, only plugins that take input get the built-in clip drawn; a
        // source's picture is not drawn.
        if (!reader) {
            if (driver.InputCount() > 0) clip.RenderFrame(k, picture.data());
        } else if (!(reader->Info().still && k > 0) && !reader->ReadFrame(picture.data())) {
            if (!reader->Finish(&error)) return failDuringFrames(error);
            break;  // shorter than ffprobe counted: the render ends with the input
        }
        driver.UploadInput(picture.data());
        // A mixer without --input2 gets a fresh colour-bar frame every frame.
        if (mixer && !reader2) {
            bars.RenderFrame(k, picture2.data());
        } else if (mixer && !reader2Ended && !(reader2->Info().still && k > 0) && !reader2->ReadFrame(picture2.data())) {
            if (!reader2->Finish(&error)) return failDuringFrames(error);
            reader2Ended = true;  // a shorter second input holds its last frame
        }
        driver.UploadInput(1, picture2.data());
        // Clip time comes from the frame index, not the wall clock, so every run sends the same
        // times: frame 30 at 25 fps is 1.2 s.
        const double seconds = static_cast<double>(k) / fps;
        if (sendTime) driver.SetTime(seconds);
        driver.SetBeatInfo(static_cast<float>(line.bpm), BarPhaseAt(seconds, line.bpm));
        // Ramps are set on every frame before it is processed, with the 0-based frame index.
        for (const Ramp& ramp : *ramps)
            if (!driver.SetParameter(ramp.index, RampValueAt(ramp, k, frames)))
                return failDuringFrames("plugin refused a ramp value on frame " + std::to_string(k + 1) +
                                        " (set parameter, code 8, failed)");
        if (!driver.ProcessFrame())
            return failDuringFrames("plugin failed to process frame " + std::to_string(k + 1) + " (code 17 failed)");
        // Done before the next frame, whether or not it is read back: a plugin that picks up an
        // asynchronous read-back once its fence has signalled then picks it up at the same frame
        // in every run.
        glFinish();
        // Sheet numbers are 1-based, hence k + 1.
        const bool onSheet = sheet && std::find(sheetFrames.begin(), sheetFrames.end(), k + 1) != sheetFrames.end();
        // Saves every `every`-th frame counting from the first: with 2, k = 0, 2, 4 are saved as
        // frame_0001, frame_0003, frame_0005.
        const bool savePng = kind == OutputKind::PngSequence && k % line.every == 0;
        if (writer || savePng || onSheet) {
            // The output is read back only when a video, PNG or sheet needs its pixels.
            std::vector<uint8_t> result = driver.Output().ReadRgba8();
            if (writer && !writer->WriteFrame(result.data(), &error)) return failDuringFrames(error);
            // The video writer has already taken the raw pixels; PrepareForFile then changes the
            // buffer in place, only for the PNG and the sheet.
            if (savePng || onSheet) PrepareForFile(result.data(), result.size() / 4, true, line.background);
            if (savePng) {
                const fs::path path = fs::path(line.outputDir) / FrameFileName(k + 1);
                partial.Add(path);
                if (!WritePngRgba8(path.string(), width, height, result.data(), &error)) return failDuringFrames(error);
                ++saved;
            }
            // A frame listed more than once in the sheet fills each of its slots.
            for (size_t slot = 0; onSheet && slot < sheetFrames.size(); ++slot)
                if (sheetFrames[slot] == k + 1) sheet->Place(slot, result.data());
        }
        // `done` counts processed frames, which is fewer than `frames` when the input ends early.
        ++done;
        progress.Update(k + 1);
    }
    // If the input ended early it was already finished inside the loop, so Finish is called here
    // only after a full run.
    if (reader && done == frames && !reader->Finish(&error)) return failDuringFrames(error);
    if (writer && !writer->Finish(&error)) return failDuringFrames(error);
    if (sheet) {
        // The sheet is registered before it is written, so a half-written sheet is deleted on
        // failure.
        partial.Add(line.sheetPath);
        if (!sheet->Write(line.sheetPath, &error)) return failDuringFrames(error);
    }
    // Covers the frame loop and the finishing of the outputs, but not setup or warm-up.
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    progress.Finish();
    // From here the outputs stay, even if violations below make the command return 1.
    partial.Keep();
    // Closing the session comes after Keep and before the report.
    session->Close();

    std::string source = "from " + (reader ? line.inputPath : std::string("the built-in clip"));
    if (mixer) source += " and " + (reader2 ? line.secondInputPath : std::string("the colour bars"));
    // For a source, the input and mixer text is replaced.
    if (driver.InputCount() == 0) source = "a source: no input";
    std::string written = kind == OutputKind::PngSequence ? std::to_string(saved) + " PNGs in " + line.outputDir
                                                          : std::string(OutputKindName(kind)) + " " + line.outputDir;
    if (sheet) written += ", contact sheet " + line.sheetPath;
    char summary[256];
    std::snprintf(summary, sizeof summary, "rendered %u frames at %ux%u through %s (%s) in %.2f s (%.1f fps) %s, ",
                  done, width, height, pluginName.c_str(), DrivenAsText(driver.PluginType()).c_str(), elapsed,
                  elapsed > 0.0 ? done / elapsed : 0.0, WarmUpText(warmUp).c_str());
    out << summary << written << " (" << source << ")\n";
    if (reader && !reader->DamageReport().empty()) err << "note: " << reader->DamageReport() << "\n";
    for (const std::string& logged : PluginLogReport(driver)) err << logged << "\n";
    // Violations still fail the command, but only after the outputs are kept and the summary is
    // printed.
    if (const size_t count = ReportViolations(driver.Violations(), err); count > 0)
        return fail("plugin left GL state changed or broke a call convention " + std::to_string(count) + " time(s)");
    return 0;
}

}  // namespace vrk::headless::cli
