// Plays a scripted show (ShowScript) on a started HostDriver whose plugMain goes through a
// PlugMainTimer, and reports per step the longest host call, every process call's time and,
// when asked, from which frame the output stopped being the plain input.
//
// The first instance is the driver's own; the second is made and drawn through the driver's
// caller, so its calls are state-checked like the first's. Both draw into the host's one
// framebuffer, each after a clear, as two layers rendered in turn.
#pragma once

#include "headless/HostDriver.h"
#include "headless/PlainInputProbe.h"
#include "headless/PlugMainTimer.h"
#include "headless/cli/ShowScript.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vrk::headless::cli {

struct ShowOptions {
    uint32_t framesPerStep = 5;   // when secondsPerStep is 0
    double secondsPerStep = 0.0;  // > 0: frames until this long after the step's action began
    // > 0: each frame starts this long after the previous one began, or at once when that time
    // has passed (a late frame is not caught up), as a host paced by its output. 0: unpaced.
    double frameSeconds = 0.0;
    double fps = 60.0;  // the time step of unpaced frames and the built-in clip's rate
    double bpm = 120.0;
    bool compareWithInput = false;  // read back every frame of the step's instance (PlainInputProbe)
};

struct ShowCall {
    TimedCall call;
    uint64_t frame = 0;  // the show's frame (from 1) the call drew or prepared; 0 for a step's action
    bool secondInstance = false;
};

// "process (17) of frame 62", "instantiate (18)", "process (17) of frame 250 (second instance)".
std::string DescribeShowCall(const ShowCall& call);

// The median of a step's frame times; 0 for none.
double MedianMilliseconds(std::vector<double> milliseconds);

struct ShowStepReport {
    ShowStep step;
    bool actionOk = true;
    std::string error;  // why the action failed
    ShowCall longest;
    uint64_t firstFrame = 0;  // 0 when the step drew none
    uint64_t frames = 0;
    uint32_t failedCalls = 0;
    // Each frame's process calls (17) together, one per instance drawn, frame by frame.
    std::vector<double> frameMilliseconds;
    double startMilliseconds = 0.0;  // the action's start, since the show's start
    double milliseconds = 0.0;       // the whole step
    // With compareWithInput, for the instance the step acted on: the first frame from which every
    // output of the step differed from the plain input, and when its process call returned, in ms
    // after the action began. Empty when the step's last frame was still the plain input.
    bool compared = false;
    std::optional<uint64_t> effectFromFrame;
    double effectFromMilliseconds = 0.0;
};

// The step's longest call with what led to it: "process (17) of frame 62 after Material=Sparks,
// Debris=1", "set parameter (8) for Material=Sparks, Debris=1", "resize (23) to 1280x720".
std::string DescribeLongestCall(const ShowStepReport& report);

class ShowPlayer {
public:
    // The driver must be started with timer.Entry() as its plugMain and have no instance.
    ShowPlayer(HostDriver& driver, PlugMainTimer& timer, const ShowOptions& options)
        : driver_(driver), timer_(timer), options_(options) {}

    using StepDone = std::function<void(const ShowStepReport&)>;
    // Plays the steps in order, handing each report over as its step ends; stops after an action
    // that fails. Leaves no instance alive.
    std::vector<ShowStepReport> Play(const std::vector<ShowStep>& steps, const StepDone& done = {});

private:
    // Runs one host call and keeps its time in the report; false when the call failed.
    template <typename Call>
    bool Timed(ShowStepReport& report, uint64_t frame, bool secondInstance, Call call);
    bool Act(const ShowStep& step, ShowStepReport& report);
    void DrawFrame(ShowStepReport& report, uint64_t frame, double seconds, bool second);

    HostDriver& driver_;
    PlugMainTimer& timer_;
    ShowOptions options_;
    PlainInputProbe probe_;
    FFInstanceID second_ = nullptr;
    bool sendTime_ = false;
};

}  // namespace vrk::headless::cli
