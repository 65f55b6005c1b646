/*
 * Keeps a ring of past input pictures. Run builds the capture inputs from the frame, Capture
 * redraws one target per elapsed interval or every target on a reset, and Run then hands the main
 * pass the targets ordered newest first through EchoSlot, with their ages. write_, captureTime_
 * and lastCapture_ carry the ring's position and timing between frames.
 */
#include "pipeline/HistoryCapture.h"

#include <algorithm>

#include "glsl/pass_history_copy.h"
#include "pipeline/PassSupport.h"

namespace pipeline {

void HistoryPass::Configure(const HistorySettings& settings) {
    settings_ = settings;
    // The count is clamped once here, so later code sees a count from 0 to 4.
    settings_.count = std::clamp(settings.count, 0, kMaxHistory);
}

bool HistoryPass::QueuePrograms(const FrameSwitches&) {
    return settings_.count == 0 || QueueQuadProgram(copy_, vrk::glsl::pass_history_copy);
}

bool HistoryPass::Settled(const FrameContext&) { return settings_.count == 0 || pipeline::Settled(copy_); }

void HistoryPass::Run(FrameContext& frame) {
    if (settings_.count == 0) return;
    HistoryInputs in;
    in.input = frame.working;
    in.maxU = frame.input.maxU;
    in.maxV = frame.input.maxV;
    in.count = settings_.count;
    in.size = ViewportFractionSize(frame.host.Width(), frame.host.Height(), settings_.scale);
    in.now = frame.now;
    // A Delay below 0.02 s is raised to 0.02, which caps captures at 50 per second.
    in.interval = frame.params.delay ? std::max(*frame.params.delay, 0.02f) : settings_.defaultInterval;
    Capture(*frame.quad, in);
    frame.report->history = size_;
    // Until the targets exist, no history outputs are set.
    if (!Ready()) return;
    PassOutputs& out = frame.outputs;
    out.historyCount = settings_.count;
    // All four echoes are filled even when fewer targets exist, and EchoSlot repeats the oldest
    // for the rest.
    for (int i = 0; i < kMaxHistory; ++i) {
        const int slot = EchoSlot(i, write_, settings_.count);
        out.history[i] = Texture(slot);
        out.historyAge[i] = Age(slot, frame.now);
        frame.report->echoSlots[i] = slot;
        frame.report->echoAge[i] = out.historyAge[i];
    }
}

void HistoryPass::Release() {
    copy_.FreeGLResources();
    for (RenderTarget& t : targets_) t.Release();
    size_ = {};
    write_ = 0;
    captured_ = false;
}

float HistoryPass::Age(int slot, double now) const {
    const double age = now - captureTime_[slot];
    return age > 0.0 ? float(age) : 0.0f;
}

void HistoryPass::Capture(const ffglex::FFGLScreenQuad& quad, const HistoryInputs& in) {
    // n is at least 1, even for a count of 0.
    const int n = in.count < 1 ? 1 : in.count > kMaxHistory ? kMaxHistory : in.count;
    bool reset = false;
    // A size change or a lost first target rebuilds the ring. If any initialisation fails, size_
    // stays empty, so Ready is false and nothing is drawn.
    if (!(in.size == size_) || !targets_[0].IsReady()) {
        for (RenderTarget& t : targets_) t.Release();
        bool all = true;
        for (int i = 0; i < n && all; ++i) all = targets_[i].Initialise(in.size.width, in.size.height, GL_RGBA8);
        size_ = all ? in.size : Size{};
        reset = true;
    }
    const double sinceLast = in.now - lastCapture_;
    // A capture that has not happened yet, a time that ran backwards or is NaN, or a gap over 1.5
    // s refills the whole ring.
    if (!captured_ || !(sinceLast >= 0.0) || sinceLast > 1.5) reset = true;
    if (size_.width == 0 || !copy_.IsReady()) return;
    if (!reset && sinceLast < in.interval) return;

    {
        ffglex::ScopedShaderBinding program(copy_.GetGLID());
        copy_.Set("inputTexture", int(kUnitInput));
        copy_.Set("maxUV", in.maxU, in.maxV);
        BindUnit(kUnitInput, in.input);
        // A reset writes the current picture into all n targets so that no echo shows stale
        // content; otherwise only write_ is drawn.
        const int first = reset ? 0 : write_;
        const int last = reset ? n - 1 : write_;
        for (int i = first; i <= last; ++i) {
            TargetScope scope(targets_[i]);
            quad.Draw();
            captureTime_[i] = in.now;
        }
    }
    UnbindUnits({kUnitInput});
    // After a normal capture write_ advances, so write_ - 1 is the target just written, as
    // EchoSlot expects.
    write_ = reset ? 0 : (write_ + 1) % n;
    captured_ = true;
    lastCapture_ = in.now;
}

}  // namespace pipeline
