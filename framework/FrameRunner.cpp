#include "framework/FrameRunner.h"

#include <algorithm>

#include "ffgl/ffglex/FFGLProgramCache.h"
#include "pipeline/PassTimers.h"

using namespace pipeline;

namespace {

// What a pass may leave changed and the frame puts back: the host's framebuffers and viewport,
// so that they are in force at every hook, and when the main pass draws straight to the host.
class HostViewScope {
public:
    explicit HostViewScope(const HostView& view) : view_(view) {}
    ~HostViewScope() { view_.Restore(); }
    HostViewScope(const HostViewScope&) = delete;
    HostViewScope& operator=(const HostViewScope&) = delete;

private:
    const HostView& view_;
};

}  // namespace

FrameRunner::FrameRunner(std::vector<Entry> passes) : passes_(std::move(passes)) {
    std::stable_sort(passes_.begin(), passes_.end(), [](const Entry& a, const Entry& b) { return a.interval < b.interval; });
}

bool FrameRunner::QueuePrograms(const FrameSwitches& switches) {
    if (!unchanged_.Queue()) return false;
    for (const Entry& e : passes_)
        if (!e.pass->QueuePrograms(switches)) return false;
    return true;
}

// Each pass is asked, so every program still queued is put first in line.
bool FrameRunner::Settled(const FrameContext& frame) {
    bool settled = true;
    for (const Entry& e : passes_) settled = e.pass->Settled(frame) && settled;
    return settled;
}

FFUInt32 FrameRunner::Run(FrameContext& frame) {
    frame.fields = &fields_;
    frame.report = &report_;
    frame.unchanged = &unchanged_;
    frame.working = frame.input.texture;
    // One bounded build step per frame; a half-built set would draw wrong pictures (bolts
    // swept sideways without the jag table), so the input is shown until the set is built.
    bool settled = Settled(frame);
    if (ffglex::StepProgramBuilds() && !settled) settled = Settled(frame);
    if (!settled) {
        report_ = {};
        report_.inputUnchanged = true;
        return unchanged_.Draw(*frame.quad, frame.input.texture, frame.input.maxU, frame.input.maxV) ? FF_SUCCESS
                                                                                                    : FF_FAIL;
    }

    const FieldTargets::Result made = fields_.Ensure(frame.fieldSize.width, frame.fieldSize.height,
                                                     frame.switches.motionAnalysis, frame.switches.genericInertia);
    if (made == FieldTargets::Result::Failed) return FF_FAIL;
    if (made == FieldTargets::Result::Made) step_.Forget();
    perfLog_.FrameBegin();
    report_ = {};
    frame.previousDt = step_.dt;
    step_.Measure(frame.now);
    frame.dt = step_.dt;
    frame.beatClock = bars_.Update(frame.barPhase);

    auto next = passes_.begin();
    for (int interval = 0; interval < kPassIntervals; ++interval) {
        BeginPassTimer(interval);
        for (; next != passes_.end() && next->interval == interval; ++next) {
            HostViewScope scope(frame.host);
            next->pass->Run(frame);
        }
    }
    EndFrameTimers();
    perfLog_.FrameEnd(uint32_t(std::max(0, frame.host.Width())), uint32_t(std::max(0, frame.host.Height())), frame.scale);

    report_.renderScale = frame.scale;
    report_.render = frame.render;
    report_.field = {fields_.Width(), fields_.Height()};
    report_.dt = frame.dt;
    report_.beatClock = frame.beatClock;
    report_.bigOutput = frame.bigOutput;
    report_.mainTarget = frame.where;
    return FF_SUCCESS;
}

void FrameRunner::Release() {
    unchanged_.Release();
    for (const Entry& e : passes_) e.pass->Release();
    fields_.Release();
    perfLog_.Release();
    ReleasePassTimers();
}
