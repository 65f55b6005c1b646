// The frame's one owner. It holds the ordered pass list, each entry under the timed interval
// it runs in (pipeline/PassTimers.h), and runs one frame through it: the readiness gate (the
// input is shown unchanged until every program the frame needs is built), the analysis fields,
// the frame step and the bar clock, a scope around each pass that puts the host's framebuffers
// and viewport back, the pass timers and the performance log around the whole, and the report.
//
// The list is data: the framework gives its passes, a test may give its own. Adding a pass is
// a file of its own and one entry.
#pragma once

#include <vector>

#include "diagnostics/PerfLog.h"
#include "ffgl/FFGLAbi.h"
#include "pipeline/FieldTargets.h"
#include "pipeline/FrameContext.h"
#include "pipeline/FrameReport.h"
#include "pipeline/Pass.h"
#include "pipeline/UnchangedInput.h"

class FrameRunner {
public:
    struct Entry {
        int interval;  // kPassStab ... kPassDebris
        pipeline::Pass* pass;
    };

    // In frame order: intervals never go back.
    explicit FrameRunner(std::vector<Entry> passes);

    // GL initialisation: every program is queued, the one that shows the input among them, and
    // none is built. False at the first pass that cannot queue.
    bool QueuePrograms(const pipeline::FrameSwitches& switches);
    // One host frame. The context comes with the host's input and view, the parameters and the
    // decisions made; the runner adds the clocks, the fields and the report. Fails without
    // drawing when the field targets cannot be made, or when the input is to be shown and its
    // program cannot be built.
    FFUInt32 Run(pipeline::FrameContext& frame);
    // GL clean-up of every pass, the fields and the timing.
    void Release();

    const pipeline::FrameReport& LastFrame() const { return report_; }
    const pipeline::FieldTargets& Fields() const { return fields_; }

private:
    bool Settled(const pipeline::FrameContext& frame);

    std::vector<Entry> passes_;
    pipeline::UnchangedInput unchanged_;
    pipeline::FieldTargets fields_;
    pipeline::FrameStep step_;
    pipeline::BarClock bars_;
    pipeline::FrameReport report_;
    PerfLog perfLog_;
};
