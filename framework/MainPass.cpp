/*
 * Runs the effect's main program over the frame and sends its picture to the first stage that
 * claims it. Settled picks the frame's program through EffectPrograms and keeps that choice in
 * choice_ for Run. Run can choose again if the relief's input target cannot be made at the draw
 * size, and it shows the unchanged input while the chosen program is not built. A variant that
 * splits the relief draws into colour_ first, and DrawRelief then finishes the picture. Release
 * clears every piece of state that carries over between frames.
 */
#include "framework/MainPass.h"

#include "pipeline/PassSupport.h"
#include "pipeline/PreRowBlock.h"

using namespace pipeline;

namespace {

// Two seconds at 60 fps.
constexpr int kReliefInputIdleFrames = 120;

// Draws into the target, cleared first, or into the host's framebuffer when there is none.
template <typename Draw>
void DrawInto(const RenderTarget* target, Draw&& draw) {
    // With no target it draws into the host's framebuffer as it stands, with no clearing.
    if (!target) {
        draw();
        return;
    }
    TargetScope scope(*target);
    ClearTarget(*target);
    draw();
}

}  // namespace

bool MainPass::QueuePrograms(const FrameSwitches&) { return programs_.QueueMainPrograms(); }

bool MainPass::Settled(const FrameContext& frame) {
    // ChooseMain is given refused_, so at a size where the relief input could not be made it picks
    // a program that does not need it.
    choice_ = programs_.ChooseMain(frame.bigOutput, refused_);
    const bool settled = choice_.relief ? AllSettled(*choice_.program, *choice_.relief) : pipeline::Settled(*choice_.program);
    // Being settled is not enough: both programs must also be ready to draw, or the frame keeps
    // showing its input.
    return settled && choice_.program->IsReady() && (!choice_.relief || choice_.relief->IsReady());
}

bool MainPass::ReliefInputFor(int width, int height) {
    if (colour_.IsReady() && colour_.GetWidth() == width && colour_.GetHeight() == height) return true;
    return programs_.MakeReliefInput(colour_, width, height);
}

void MainPass::Run(FrameContext& frame) {
    // The outputs are asked in order of preference, and the first whose Claim returns a target
    // takes the picture; if none claims, frame.where and frame.mainTarget stay as they came.
    for (MainOutput* output : outputs_) {
        if (const RenderTarget* target = output->Claim(frame)) {
            frame.where = output->Kind();
            frame.mainTarget = target;
            break;
        }
    }
    const RenderTarget* target = frame.mainTarget;
    const int drawWidth = target ? target->GetWidth() : frame.host.Width();
    const int drawHeight = target ? target->GetHeight() : frame.host.Height();
    // A refusal holds only for its own size: after a refusal at 3840 x 2160, a frame at 1920 x
    // 1080 clears it and tries the relief variant again.
    if (refused_ && (drawWidth != refusedWidth_ || drawHeight != refusedHeight_)) {
        refused_ = false;
        choice_ = programs_.ChooseMain(frame.bigOutput, refused_);
    }
    // When the relief input cannot be made at this size, the size is recorded and the program is
    // chosen again with the refusal in force.
    if (choice_.relief && !ReliefInputFor(drawWidth, drawHeight)) {
        refused_ = true;
        refusedWidth_ = drawWidth;
        refusedHeight_ = drawHeight;
        choice_ = programs_.ChooseMain(frame.bigOutput, refused_);
    }
    // Only when the relief's input could not be made does the frame want another program than
    // the one it waited for: it shows its input while that is built.
    ffglex::FFGLShader& program = *choice_.program;
    ffglex::FFGLShader* relief = choice_.relief;
    // The input goes to the same destination, and a target is cleared first, so the stage after
    // this pass still gets a picture.
    if (!program.IsReady() || (relief && !relief->IsReady())) {
        DrawInto(target, [&] { frame.unchanged->Draw(*frame.quad, frame.input.texture, frame.input.maxU, frame.input.maxV); });
        return;
    }
    if (relief) {
        framesWithoutRelief_ = 0;
    } else if (colour_.IsReady() && ++framesWithoutRelief_ >= kReliefInputIdleFrames) {
        colour_.Release();
        framesWithoutRelief_ = 0;
    }

    ffglex::ScopedShaderBinding bind(program.GetGLID());
    mainSamplers_.Point(program);
    programs_.UploadFrameUniforms(program);
    frame.report->mainVariant = choice_.variant;
    BindFrameInputs(program, frame);
    if (target) program.Set("resolution", float(target->GetWidth()), float(target->GetHeight()));
    if (frame.switches.genericInertia) {
        // fxInertiaPre is 1 only when the inertia field exists this frame, and its texture is
        // bound only then.
        program.Set("fxInertiaPre", frame.outputs.inertia ? 1.0f : 0.0f);
        if (frame.outputs.inertia) BindUnit(kUnitInertia, frame.outputs.inertia);
        // All 0 without a gate this frame, which makes every pixel take its taps.
        const InertiaGateGrid& gate = frame.outputs.inertiaGateGrid;
        program.Set("fxInertiaGateGrid", gate.cellsPerUvX, gate.cellsPerUvY, gate.widestAspect);
        if (frame.outputs.inertiaGate) BindUnit(kUnitInertiaGate, frame.outputs.inertiaGate);
    }
    BindReveal(frame);
    BindHistory(program, frame);
    BindState(program, frame);
    BindPreTable(program, frame);
    if (frame.outputs.preRow) frame.outputs.preRow->Bind();
    // Unit 0 is made active again after the input bindings.
    glActiveTexture(GL_TEXTURE0);

    if (relief) {
        {
            // Every pixel of the effect's colour is drawn, so it needs no clearing.
            TargetScope scope(colour_);
            // The main program draws only the colour half here; its uniform and drawn hooks run,
            // but the logo is left to the relief program, which draws last.
            DrawWithHooks(frame, program, true, false);
        }
        DrawRelief(frame, *relief);
    } else {
        DrawInto(target, [&] { DrawWithHooks(frame, program, true, frame.switches.brand); });
    }
    if (frame.outputs.preRow) frame.outputs.preRow->Unbind();
    UnbindEffectInputs();
}

void MainPass::DrawRelief(FrameContext& frame, ffglex::FFGLShader& relief) {
    const RenderTarget* target = frame.mainTarget;
    ffglex::ScopedShaderBinding bind(relief.GetGLID());
    reliefSamplers_.Point(relief);
    programs_.UploadFrameUniforms(relief);
    BindFrameInputs(relief, frame);
    if (target) relief.Set("resolution", float(target->GetWidth()), float(target->GetHeight()));
    BindReveal(frame);
    // The colour that colour_ received just before is bound on its own unit for the relief program
    // to read.
    BindUnit(kUnitEffectColour, colour_.GetTextureID());
    glActiveTexture(GL_TEXTURE0);
    // mainProgram is false because the layers' uniform and drawn hooks already ran for the main
    // program; only the logo hook may wrap this draw.
    DrawInto(target, [&] { DrawWithHooks(frame, relief, false, frame.switches.brand); });
}

void MainPass::DrawWithHooks(FrameContext& frame, ffglex::FFGLShader& program, bool mainProgram, bool logo) {
    if (logo) hooks_.OnBrandBegin(program.GetGLID());
    if (mainProgram) hooks_.OnMainUniforms(program);
    frame.quad->Draw();
    if (mainProgram) hooks_.OnMainDrawn();
    if (logo) hooks_.OnBrandEnd();
}

// Dropping the refusal, the idle count, the choice and the sampler pointing puts the pass back in
// the state of a new one.
void MainPass::Release() {
    colour_.Release();
    refused_ = false;
    framesWithoutRelief_ = 0;
    choice_ = {};
    mainSamplers_.Forget();
    reliefSamplers_.Forget();
}
