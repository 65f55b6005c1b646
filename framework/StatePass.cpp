#include "framework/StatePass.h"

#include "pipeline/PassSupport.h"

using namespace pipeline;

bool StatePass::QueuePrograms(const FrameSwitches&) {
    return !settings_.on || programs_.QueueEffectProgram(program_, source_);
}

// The main program reads the memory, so an effect whose state program failed cannot draw its
// picture: the frames show the input, as when its main program fails.
bool StatePass::Settled(const FrameContext&) { return !settings_.on || (pipeline::Settled(program_) && !program_.Failed()); }

void StatePass::Run(FrameContext& frame) {
    if (!settings_.on) return;
    const Size size = ViewportFractionSize(frame.host.Width(), frame.host.Height(), settings_.scale);
    const bool exists = memory_.Update(size, frame.now);
    frame.report->state = memory_.RecordedSize();
    if (!exists) return;
    // The main program reads the memory whenever it exists, drawn this frame or not.
    TargetPair& pair = memory_.Pair();
    frame.outputs.state = pair.Latest().GetTextureID();
    frame.outputs.stateSize = memory_.RecordedSize();
    frame.outputs.stateDt = memory_.Dt();
    if (!program_.IsReady()) return;
    {
        ffglex::ScopedShaderBinding bind(program_.GetGLID());
        samplers_.Point(program_);
        programs_.UploadFrameUniforms(program_);
        program_.Set("resolution", float(frame.host.Width()), float(frame.host.Height()));
        hooks_.OnMainUniforms(program_);
        BindFrameInputs(program_, frame);
        BindPreTable(program_, frame);
        program_.Set("stateTexel", 1.0f / float(size.width), 1.0f / float(size.height));
        program_.Set("stateDt", memory_.Dt());
        // Each run reads the previous run's output.
        for (int run = 0; run < settings_.runsPerFrame; ++run) {
            TargetScope scope(pair.Next());
            program_.Set("stateIter", run);
            BindUnit(kUnitState, pair.Latest().GetTextureID());
            frame.quad->Draw();
            pair.Flip();
        }
    }
    frame.outputs.state = pair.Latest().GetTextureID();
    UnbindEffectInputs();
}

void StatePass::Release() {
    program_.FreeGLResources();
    samplers_.Forget();
    memory_.Release();
}
