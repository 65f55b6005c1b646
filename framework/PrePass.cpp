#include "framework/PrePass.h"

#include "pipeline/PassSupport.h"

using namespace pipeline;

bool PrePass::QueuePrograms(const FrameSwitches&) {
    if (row_.On() && !row_.Create()) return false;
    return !settings_.on || programs_.QueueEffectProgram(program_, source_);
}

// The main program reads the table, so an effect whose pre program failed cannot draw its
// picture: the frames show the input, as when its main program fails.
bool PrePass::Settled(const FrameContext&) { return !settings_.on || (pipeline::Settled(program_) && !program_.Failed()); }

void PrePass::Run(FrameContext& frame) {
    // The main program reads the row block whenever it exists; a frame that cannot draw the
    // table leaves zeros in it, never the constants of an earlier frame.
    frame.outputs.preRow = &row_;
    if (!settings_.on) return;
    const Size size = PreSize(frame.render, settings_.scale, settings_.pixelBudget, settings_.fixedWidth,
                              settings_.fixedHeight);
    const bool made = target_.Ensure(size, settings_.fixedWidth > 0);
    frame.report->pre = target_.RecordedSize();
    // The main program reads the table whenever it exists, drawn this frame or not.
    if (target_.Target().IsReady()) {
        frame.outputs.preTable = target_.Target().GetTextureID();
        frame.outputs.preSize = target_.RecordedSize();
    }
    if (!made || !program_.IsReady()) {
        row_.Clear();
        return;
    }
    {
        TargetScope scope(target_.Target());
        ffglex::ScopedShaderBinding bind(program_.GetGLID());
        samplers_.Point(program_);
        programs_.UploadFrameUniforms(program_);
        program_.Set("resolution", float(frame.render.width), float(frame.render.height));
        hooks_.OnMainUniforms(program_);
        BindFrameInputs(program_, frame);
        frame.quad->Draw();
        row_.CopyFrom(size.width, size.height);
    }
    UnbindEffectInputs();
}

void PrePass::Release() {
    program_.FreeGLResources();
    samplers_.Forget();
    target_.Release();
    row_.Release();
}
