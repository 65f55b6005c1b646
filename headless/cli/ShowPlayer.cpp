/*
 * Plays a show, a list of steps, against the driver and an optional second instance. For each
 * step, Play runs the step's action through Act, then draws frames until the step's time or frame
 * count is used up, pacing them to frameSeconds. Each frame uploads the built-in inputs and draws
 * the main and any second instance through DrawFrame. Every plugin call goes through Timed, which
 * reads timer_ to add per-frame process time, count failed calls and keep the longest call in the
 * step's report. Play releases both instances at its end, so one call covers a whole show.
 */
#include "headless/cli/ShowPlayer.h"

#include "headless/BeatClock.h"
#include "headless/cli/BuiltInInputs.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

namespace vrk::headless::cli {
namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

}  // namespace

std::string DescribeShowCall(const ShowCall& call) {
    std::string text = FunctionCodeName(call.call.code);
    if (call.frame > 0) text += " of frame " + std::to_string(call.frame);
    if (call.secondInstance) text += " (second instance)";
    return text;
}

// Takes its vector by value, so it can reorder freely. For an even size, the other middle value is
// the largest of the lower half: {4,1,3,2} puts 3 at index 2, the lower half's largest is 2, and
// the median is 2.5.
double MedianMilliseconds(std::vector<double> milliseconds) {
    if (milliseconds.empty()) return 0.0;
    const auto middle = milliseconds.begin() + static_cast<std::ptrdiff_t>(milliseconds.size() / 2);
    std::nth_element(milliseconds.begin(), middle, milliseconds.end());
    if (milliseconds.size() % 2 == 1) return *middle;
    return (*middle + *std::max_element(milliseconds.begin(), middle)) / 2.0;
}

// Frame calls are named with the step they followed, and parameter sets with their step. Otherwise
// the step's label is used, marked when the longest call ran on the instance the step was not
// about.
std::string DescribeLongestCall(const ShowStepReport& report) {
    const ShowCall& call = report.longest;
    if (call.frame > 0) return DescribeShowCall(call) + " after " + report.step.label;
    if (report.step.action == ShowAction::SetParameters) return DescribeShowCall(call) + " for " + report.step.label;
    const bool otherInstance = call.secondInstance != (report.step.action == ShowAction::SecondInstance);
    return report.step.label + (otherInstance ? " (other instance)" : "");
}

template <typename Call>
bool ShowPlayer::Timed(ShowStepReport& report, uint64_t frame, bool secondInstance, Call call) {
    // Comparing call counts tells whether the plugin was actually reached.
    const uint64_t callsBefore = timer_.Calls();
    const bool ok = call();
    if (!ok) ++report.failedCalls;
    if (timer_.Calls() == callsBefore) return ok;  // the driver refused before calling the plugin
    const ShowCall made{timer_.Last(), frame, secondInstance};
    // Play pushes a 0.0 entry before drawing each frame, so back() is the current frame; frame 0
    // marks calls outside the frame loop.
    if (made.call.code == FF_PROCESS_OPENGL && frame > 0) report.frameMilliseconds.back() += made.call.milliseconds;
    // Code 0 means the step has no longest call yet.
    if (report.longest.call.code == 0 || made.call.milliseconds > report.longest.call.milliseconds)
        report.longest = made;
    return ok;
}

bool ShowPlayer::Act(const ShowStep& step, ShowStepReport& report) {
    PluginCaller& caller = driver_.Caller();
    const FFGLViewportStruct viewport{0, 0, step.width, step.height};
    switch (step.action) {
        case ShowAction::Instantiate:
            // Resizes only when the step's size differs from the current one.
            if ((driver_.Settings().width != step.width || driver_.Settings().height != step.height) &&
                !driver_.Resize(step.width, step.height, &report.error))
                return false;
            return Timed(report, 0, false, [&] { return driver_.Instantiate(&report.error); });
        case ShowAction::SetParameters:
            // A refused setting is recorded but does not end the step; `error` keeps the last
            // refusal.
            for (const ParameterAssignment& setting : step.settings)
                if (!Timed(report, 0, false, [&] { return driver_.SetParameter(setting.index, setting.value); }))
                    report.error = "set parameter (8) refused #" + std::to_string(setting.index);
            return true;
        case ShowAction::Resize:
            if (!Timed(report, 0, false, [&] { return driver_.Resize(step.width, step.height, &report.error); }))
                return false;
            // The second instance is resized with the main one, so both keep drawing at the same
            // size.
            if (second_ != nullptr && !Timed(report, 0, true, [&] { return caller.Resize(second_, viewport); })) {
                report.error = "the second instance refused to resize (code 23 failed)";
                return false;
            }
            return true;
        case ShowAction::SecondInstance:
            // The second instance is created once; repeating the step succeeds without doing
            // anything.
            if (second_ != nullptr) return true;
            Timed(report, 0, true, [&] {
                second_ = caller.Instantiate({0, 0, driver_.Settings().width, driver_.Settings().height});
                return second_ != nullptr;
            });
            if (second_ == nullptr) report.error = "plugin refused a second instance (code 18 failed)";
            return second_ != nullptr;
    }
    return false;
}

void ShowPlayer::DrawFrame(ShowStepReport& report, uint64_t frame, double seconds, bool second) {
    const float bpm = static_cast<float>(options_.bpm);
    const float barPhase = BarPhaseAt(seconds, options_.bpm);
    if (!second) {
        if (sendTime_) Timed(report, frame, false, [&] { return driver_.SetTime(seconds); });
        Timed(report, frame, false, [&] { return driver_.SetBeatInfo(bpm, barPhase); });
        Timed(report, frame, false, [&] { return driver_.ProcessFrame(); });
        return;
    }
    PluginCaller& caller = driver_.Caller();
    if (sendTime_) Timed(report, frame, true, [&] { return caller.SetTime(second_, seconds); });
    Timed(report, frame, true, [&] { return caller.SetBeatInfo(second_, bpm, barPhase); });
    // The process call is built by hand: the main driver's input textures, at most two, and its
    // output, which is cleared first.
    FFGLTextureStruct textures[2]{};
    FFGLTextureStruct* list[2] = {&textures[0], &textures[1]};
    const uint32_t inputs = std::min(driver_.InputCount(), 2u);
    for (uint32_t i = 0; i < inputs; ++i) textures[i] = driver_.Input(i).Description();
    ProcessOpenGLStruct process{inputs, list, driver_.Output().Name()};
    driver_.Output().Clear(0.0f, 0.0f, 0.0f, 0.0f);
    Timed(report, frame, true, [&] { return caller.Process(second_, process); });
}

std::vector<ShowStepReport> ShowPlayer::Play(const std::vector<ShowStep>& steps, const StepDone& done) {
    std::vector<ShowStepReport> reports;
    // The capability is read once per show.
    sendTime_ = driver_.HasCapability(FF_CAP_SET_TIME);
    const Clock::time_point showStart = Clock::now();
    const auto frameInterval =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options_.frameSeconds));
    std::unique_ptr<BuiltInInputs> inputs;  // the built-in pictures at the host's current size
    uint32_t inputsWidth = 0, inputsHeight = 0;
    Clock::time_point lastFrameStart = showStart;
    uint64_t frame = 0;
    for (const ShowStep& step : steps) {
        ShowStepReport report;
        report.step = step;
        const Clock::time_point actionStart = Clock::now();
        report.startMilliseconds = MillisecondsBetween(showStart, actionStart);
        report.actionOk = Act(step, report);
        // A failed action ends the show; its report is still passed to `done` and returned.
        if (!report.actionOk) {
            report.milliseconds = MillisecondsBetween(actionStart, Clock::now());
            if (done) done(report);
            reports.push_back(std::move(report));
            break;
        }
        const uint32_t width = driver_.Settings().width, height = driver_.Settings().height;
        // Built-in inputs are rebuilt only when a step has changed the host's size.
        if (!inputs || inputsWidth != width || inputsHeight != height) {
            inputs = std::make_unique<BuiltInInputs>(width, height, options_.fps);
            inputsWidth = width;
            inputsHeight = height;
        }
        const bool secondIsSubject = step.action == ShowAction::SecondInstance;
        report.compared = options_.compareWithInput && driver_.InputCount() > 0;
        for (uint64_t k = 0;; ++k) {
            const Clock::time_point now = Clock::now();
            Clock::time_point frameStart = now;
            // A frame starts one interval after the last one if that point is still ahead; a late
            // frame starts now, with no catching up.
            if (options_.frameSeconds > 0.0 && frame > 0 && lastFrameStart + frameInterval > now)
                frameStart = lastFrameStart + frameInterval;
            // With secondsPerStep, at least one frame is drawn, and the step ends once a frame
            // would start that long after the action. Otherwise exactly framesPerStep frames are
            // drawn, none if it is 0.
            const bool stepOver =
                options_.secondsPerStep > 0.0
                    ? k > 0 && MillisecondsBetween(actionStart, frameStart) >= options_.secondsPerStep * 1000.0
                    : k >= options_.framesPerStep;
            if (stepOver) break;
            std::this_thread::sleep_until(frameStart);
            lastFrameStart = frameStart;
            ++frame;
            if (report.firstFrame == 0) report.firstFrame = frame;
            ++report.frames;
            report.frameMilliseconds.push_back(0.0);
            // Paced shows use wall time since the show started; unpaced ones use the frame index:
            // frame 31 at 30 fps is 1.0 s.
            const double seconds = options_.frameSeconds > 0.0 ? MillisecondsBetween(showStart, frameStart) / 1000.0
                                                               : static_cast<double>(frame - 1) / options_.fps;
            // The input picture number is rounded from the seconds, so paced shows may skip or
            // repeat pictures.
            inputs->Upload(driver_, static_cast<uint64_t>(std::llround(seconds * options_.fps)));
            for (const bool second : {false, true}) {
                if (second && second_ == nullptr) continue;
                DrawFrame(report, frame, seconds, second);
                // Only the step's subject is compared: the second instance on SecondInstance
                // steps, otherwise the main one.
                if (!report.compared || second != secondIsSubject) continue;
                const Clock::time_point drawn = Clock::now();
                // Resetting on any plain-input frame makes effectFromFrame mark the start of the
                // last unbroken run of effect frames.
                if (probe_.OutputIsPlainInput(driver_)) {
                    report.effectFromFrame.reset();
                } else if (!report.effectFromFrame) {
                    report.effectFromFrame = frame;
                    report.effectFromMilliseconds = MillisecondsBetween(actionStart, drawn);
                }
            }
        }
        report.milliseconds = MillisecondsBetween(actionStart, Clock::now());
        if (done) done(report);
        reports.push_back(std::move(report));
    }
    // Both instances are released, whether the show ended normally or early.
    if (second_ != nullptr) {
        driver_.Caller().Deinstantiate(second_);
        second_ = nullptr;
    }
    if (driver_.IsInstantiated()) driver_.Deinstantiate();
    return reports;
}

}  // namespace vrk::headless::cli
