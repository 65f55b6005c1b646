/*
 * Collects CPU and GPU frame times for one plugin instance and appends one summary line per window
 * to perf.log. FrameBegin asks the shared switch whether logging is on, starts a fresh window when
 * it turns on, and stamps the frame's GPU start. FrameEnd stamps the GPU end, adds the CPU time
 * and writes the line once the window is over. GPU times come from a ring of four start/end query
 * pairs that are read only when already available. Release must run in the GL clean-up so that the
 * queries are deleted in their own context.
 */
#include "diagnostics/PerfLog.h"

#include <algorithm>
#include <climits>
#include <iterator>

#include "diagnostics/PerfLine.h"
#include "ffgl/FFGLPluginInfo.h"
#include "platform/FileAccess.h"
#include "platform/MonotonicClock.h"

using namespace vrk::diagnostics;

namespace {
// How often FrameBegin consults the shared switch, in Now() seconds; between checks a logging
// instance keeps logging and an idle one returns at once.
constexpr double kCheckInterval = 3.0;
// Window length: FrameEnd writes a line once Now() is 5 s past the window's start, then opens the
// next window.
constexpr double kWriteInterval = 5.0;
}  // namespace

PerfLog::PerfLog() : PerfLog(Setup{}) {}

// Empty Setup members fall back here for the switch and the queries; steadySeconds and localTime
// stay empty and are resolved on each call in Now and FrameEnd, and an empty name is resolved in
// Name.
PerfLog::PerfLog(Setup setup)
    : switch_(setup.perfSwitch ? setup.perfSwitch : &PerfSwitch::Process()),
      steadySeconds_(std::move(setup.steadySeconds)),
      localTime_(std::move(setup.localTime)),
      queries_(setup.queries ? std::move(setup.queries) : ffglex::MakeGLTimerQueries()),
      name_(std::move(setup.name)) {}

// The query names belong to a GL context: Release, called from the GL clean-up, frees them.
PerfLog::~PerfLog() = default;

double PerfLog::Now() const {
    if (steadySeconds_) return steadySeconds_();
    // Nanoseconds to seconds, e.g. 2 500 000 000 ns gives 2.5.
    return double(vrk::platform::MonotonicNanoseconds()) * 1e-9;
}

std::string PerfLog::Name() const {
    if (!name_.empty()) return name_;
    const CFFGLPluginInfo* info = CurrentPluginInfo();
    if (!info) return {};
    const auto& name = info->GetPluginInfo()->PluginName;  // 16 bytes, not always terminated
    // Stops at the first zero byte, so a 13-character name followed by a zero yields those 13; a
    // name filling all 16 bytes has no zero, find returns the end, and all 16 are used.
    return std::string(std::begin(name), std::find(std::begin(name), std::end(name), '\0'));
}

void PerfLog::StartWindow(double now) {
    // Called when logging turns on and after each written line, so each line covers only its own
    // window.
    nextWrite_ = now + kWriteInterval;
    windowStart_ = now;
    cpuSum_ = cpuMax_ = gpuSum_ = gpuMax_ = 0.0;
    frames_ = gpuSamples_ = 0;
}

void PerfLog::CollectFinishedSlots() {
    for (int i = 0; i < kSlots; ++i) {
        // Only pairs whose end result can be read without waiting are collected; the others stay
        // pending for a later frame.
        if (!pending_[i] || !queries_->Available(names_[2 * i + 1])) continue;
        // The end timestamp is available, so the earlier start one is too.
        const uint64_t t0 = queries_->Result(names_[2 * i]);
        // Example: t0 = 1 000 000 ns and t1 = 3 500 000 ns give 2.5 ms.
        const uint64_t t1 = queries_->Result(names_[2 * i + 1]);
        pending_[i] = false;
        // A pair whose end is not after its start is freed but not counted, instead of wrapping
        // into a huge unsigned difference.
        if (t0 < t1) {
            const double ms = double(t1 - t0) / 1e6;
            gpuSum_ += ms;
            ++gpuSamples_;
            gpuMax_ = std::max(gpuMax_, ms);
        }
    }
}

void PerfLog::FrameBegin() {
    const double now = Now();
    // nextCheck_ starts at 0, so the first frame always checks.
    if (now >= nextCheck_) {
        nextCheck_ = now + kCheckInterval;
        // The switch keeps its own 3 s throttle; this call only gives it the chance to re-read.
        switch_->RefreshIfDue(now);
        folder_ = switch_->LogFolder();
        if (!switch_->On()) {
            // Turning off leaves the queries and the pending slots as they are; the counters
            // restart through StartWindow when logging turns on again.
            on_ = false;
            return;
        }
        // Only the change from off to on opens a new window; staying on keeps accumulating.
        if (!on_) StartWindow(now);
        on_ = true;
    } else if (!on_) {
        return;
    }
    frameStart_ = now;
    // Query names are made on the first logging frame, inside the host's GL context, so an
    // instance that never logs never touches GL for this.
    if (!queriesCreated_) {
        queries_->Create(names_, 2 * kSlots);
        queriesCreated_ = true;
        std::fill(std::begin(pending_), std::end(pending_), false);
        slot_ = 0;
    }
    CollectFinishedSlots();
    // If this slot's last pair is still in flight, no start stamp is recorded; FrameEnd then skips
    // the end stamp too and the slot stays where it is.
    if (!pending_[slot_]) queries_->Record(names_[2 * slot_]);
}

void PerfLog::FrameEnd(uint32_t viewportWidth, uint32_t viewportHeight, float renderScale) {
    if (!on_) return;
    const double now = Now();
    // A slot still pending four frames later leaves those frames without a GPU sample.
    if (queriesCreated_ && !pending_[slot_]) {
        queries_->Record(names_[2 * slot_ + 1]);
        pending_[slot_] = true;
        slot_ = (slot_ + 1) % kSlots;
    }
    // Wall time between FrameBegin and FrameEnd, e.g. 0.0165 s gives 16.5 ms.
    const double cpuMs = (now - frameStart_) * 1000.0;
    ++frames_;
    cpuSum_ += cpuMs;
    cpuMax_ = std::max(cpuMax_, cpuMs);
    if (now < nextWrite_) return;

    PerfLineFields f;
    f.localTime = localTime_ ? localTime_() : LocalTimeNow();
    f.name = Name();
    // Clamped so that a width above INT_MAX becomes INT_MAX instead of a negative int.
    f.viewportWidth = int(std::min<uint32_t>(viewportWidth, INT_MAX));
    f.viewportHeight = int(std::min<uint32_t>(viewportHeight, INT_MAX));
    f.renderScale = renderScale;
    f.windowSeconds = now - windowStart_;
    f.frames = frames_;
    f.gpuSamples = gpuSamples_;
    f.gpuSumMs = gpuSum_;
    f.gpuMaxMs = gpuMax_;
    f.cpuSumMs = cpuSum_;
    f.cpuMaxMs = cpuMax_;
    // A folder that is gone or a file that cannot be opened loses this line only.
    vrk::platform::AppendToFile(folder_ + "perf.log", FormatPerfLine(f));
    // The next window starts at the write, so a line's windowSeconds can run past 5 s by up to one
    // frame.
    StartWindow(now);
}

void PerfLog::Release() {
    // Needs the context that made the names; after this the next logging frame creates new ones.
    if (queriesCreated_) queries_->Delete(names_, 2 * kSlots);
    queriesCreated_ = false;
    std::fill(std::begin(names_), std::end(names_), 0u);
    std::fill(std::begin(pending_), std::end(pending_), false);
    slot_ = 0;
}
