// The frame: stabilisation, the analysis fields, history, pre and state passes, the effect's
// main pass at the render scale, the blit (or the debris layer), with the host's framebuffer
// and viewport in force whenever a hook runs or the main pass draws straight to the host.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>

#include "ffgl/ffglex/FFGLProgramCache.h"
#include "ffgl/ffglex/FFGLScopedBindings.h"
#include "ffgl/ffglex/FFGLTextureInfo.h"
#include "framework/FXBase.h"
#include "pipeline/FrameMath.h"
#include "pipeline/PassSupport.h"
#include "pipeline/PassTimers.h"

using namespace pipeline;

namespace {

// Sampler names for the four echo inputs, in the order RunMain binds them to kUnitEcho0 + 0 to +
// 3. That loop always sets all four, so this array must keep four entries.
constexpr const char* kEchoNames[] = {"echoTex0", "echoTex1", "echoTex2", "echoTex3"};
// Every unit an effect program may read; each is emptied after the effect's passes.
constexpr GLuint kEffectUnits[] = {kUnitInput, kUnitMask,   kUnitMotion,    kUnitPre,       kUnitPhys,      kUnitReveal,
                                   kUnitState, kUnitEcho0, kUnitEcho0 + 1, kUnitEcho0 + 2, kUnitEcho0 + 3, kUnitInertia,
                                   kUnitEffectColour};

// Two seconds at 60 fps.
constexpr int kEffectColourIdleFrames = 120;

// Draws into the target, cleared first, or into the host's framebuffer when there is none.
template <typename Draw>
void DrawInto(const RenderTarget* target, Draw&& draw) {
    // With no target, the draw goes to whatever framebuffer and viewport are in force, and nothing
    // is cleared. Callers keep these as the host's by calling RestoreViewport after every pass.
    if (!target) {
        draw();
        return;
    }
    // The clear happens inside the scope, after the target is in force, so it empties the target
    // and never the host's framebuffer.
    TargetScope scope(*target);
    ClearTarget(*target);
    draw();
}

}  // namespace

// A snapshot of the host's input and the sizes derived from it. It is filled once at the top of
// RenderFrame and passed const to every pass, so all passes of a frame agree on scale, render size
// and viewport.
struct FXBase::FrameInputs {
    GLuint input = 0;  // the host's input texture
    uint32_t width = 0, height = 0, hardwareWidth = 0, hardwareHeight = 0;  // as the host describes it
    // The fraction of the hardware texture that the image covers. For example, a 1920-wide image
    // in a 2048-wide texture gives maxU = 1920 / 2048 = 0.9375.
    float maxU = 1.0f, maxV = 1.0f;
    // This is the Mask_Source value under person scope; RenderFrame sets 2 when the scope is the
    // full frame.
    float maskMode = 0.0f;
    float lumaKey = 0.12f;
    GLint viewport[4] = {0, 0, 0, 0};  // the host's
    float scale = 1.0f;
    RenderSize render;
    bool bigOutput = false;
    double now = 0.0;  // host time
    float beatClock = 0.0f;

    // Every pass that binds its own target is followed by this call. It ensures that hooks, and
    // main draws straight to the host, see the host's viewport.
    void RestoreViewport() const { glViewport(viewport[0], viewport[1], viewport[2], viewport[3]); }
};

// Uploads default uniforms first, then the effect's parameter values. The pre, state and relief
// programs always take this path; the main program takes it only when it was not the program
// already framed.
void FXBase::UploadFrameUniforms(ffglex::FFGLShader& program) {
    UploadDefaultUniforms(program);
    ffglqs::UploadParamUniforms(program, GetParams());
}

FFUInt32 FXBase::RenderFrame(ProcessOpenGLStruct* frame) {
    // Only the first input texture is read. A frame without one fails outright instead of showing
    // anything.
    if (!frame || frame->numInputTextures == 0 || !frame->inputTextures || !frame->inputTextures[0]) return FF_FAIL;
    const FFGLTextureStruct& input = *frame->inputTextures[0];

    FrameInputs f;
    f.input = input.Handle;
    f.width = input.Width;
    f.height = input.Height;
    f.hardwareWidth = input.HardwareWidth;
    f.hardwareHeight = input.HardwareHeight;
    const ffglex::MaxUV maxUV = ffglex::GetMaxUV(input);
    f.maxU = maxUV.x;
    f.maxV = maxUV.y;

    // A Scope value of 0.5 or more means person scope. Below that, the mask mode is forced to 2
    // whatever Mask_Source says.
    const bool personScope = ParamValue("Scope", 1.0f) >= 0.5f;
    f.maskMode = personScope ? ParamValue("Mask_Source", 0.0f) : 2.0f;
    f.lumaKey = ParamValue("Luma_Key", 0.12f);

    // The viewport is read before any pass changes it. Its width and height fix the render scale
    // and size, and it is what RestoreViewport puts back.
    glGetIntegerv(GL_VIEWPORT, f.viewport);
    const int vpW = f.viewport[2], vpH = f.viewport[3];
    f.scale = RenderScaleFor(vpW, vpH);
    f.render = RenderSizeFor(vpW, vpH, f.scale);
    f.bigOutput = BigOutput(f.render);
    f.now = GetHostTime();

    const float edgeSmooth = ParamValue("Edge_Smooth", 0.8f);
    // Reveal needs all three conditions: framework motion parameters, Motion_Mode above 0.5, and
    // Motion above 0.001.
    const bool reveal =
        frameworkMotionParams_ && ParamValue("Motion_Mode", 0.0f) > 0.5f && ParamValue("Motion", 1.0f) > 0.001f;
    // Reveal forces stabilisation even for full-frame scope, because the reveal texture comes from
    // the stabilisation pass (see BindReveal).
    const bool stabilise = (personScope && edgeSmooth > 0.001f) || reveal;
    // When the material yields no row, there is no debris, whatever the Debris amount.
    const std::optional<int> debrisRow = debris::MaterialRowFor(ParamValue("Material", 0.0f), autoDebrisMaterial_);
    const float debrisAmount = ParamValue("Debris", 0.0f);
    const bool debrisWanted = debrisRow && debrisAmount > 0.001f;
    // One bounded build step per frame; a half-built set would draw wrong pictures (bolts
    // swept sideways without the jag table), so the input is shown until the set is built.
    bool settled = FrameProgramsSettled(f, stabilise, debrisWanted);
    // After the build step, a set that was not yet settled is asked again. A program finished by
    // that step then counts in this same frame.
    if (ffglex::StepProgramBuilds() && !settled) settled = FrameProgramsSettled(f, stabilise, debrisWanted);
    // This choice assumes the inertia prefilter runs for every big output. RunMain chooses again
    // once it knows whether the inertia target is ready.
    ffglex::FFGLShader& mainProgram = VariantProgram(genericInertia_ && f.bigOutput);
    const ffglex::FFGLShader* relief = ReliefFor(mainProgram);
    // While anything is unbuilt, no field or pass runs. The host gets its input drawn unchanged,
    // and the frame still reports success.
    if (!settled || !mainProgram.IsReady() || (relief && !relief->IsReady())) {
        DrawInputUnchanged(f);
        return FF_SUCCESS;
    }

    // Fields are sized from GetViewport(), not from the viewport read above. When Ensure recreates
    // them, the frame step is forgotten so that its timing starts over with the new targets.
    const Size fieldSize = FieldSize(GetViewport().width, GetViewport().height);
    const FieldTargets::Result fields = fields_.Ensure(fieldSize.width, fieldSize.height, motionAnalysis_, genericInertia_);
    // Unlike a pending program build, a failure to make the field targets fails the whole frame.
    if (fields == FieldTargets::Result::Failed) return FF_FAIL;
    if (fields == FieldTargets::Result::Made) frameStep_.Forget();
    perfLog_.FrameBegin();
    // The report is reset each frame, so flags such as stabilised and inertiaPrefiltered never
    // carry over from an earlier frame.
    report_ = {};

    BeginPassTimer(kPassStab);
    // The previous frame's step: this frame's is measured only after the motion pass.
    const float amin = float(1.0 - SmoothingKeep(edgeSmooth, frameStep_.dt));
    GLuint working = f.input;
    if (stabilise) {
        // The returned texture is what every later pass reads as its input. It can be the host's
        // input itself, in which case report_.stabilised stays false.
        working = RunStabilisation(f, amin, reveal);
        f.RestoreViewport();
    } else {
        stabilisation_.Stop();
    }

    BeginPassTimer(kPassFields);
    // When Edge_Smooth is at most 0.001, the mask passes get 1 instead of amin.
    RunFields(f, working, edgeSmooth > 0.001f ? amin : 1.0f);
    f.RestoreViewport();
    // The hook runs with the host's viewport restored, after the mask, motion and physics fields
    // are current for this frame.
    OnFieldsReady();

    BeginPassTimer(kPassHist);
    if (history_.count > 0) {
        RunHistory(f, working);
        f.RestoreViewport();
    }

    BeginPassTimer(kPassPre);
    // The beat clock is advanced every frame, even without a pre pass, because BindEffectInputs
    // hands it to the state, main and relief programs as well.
    f.beatClock = barClock_.Update(GetBarPhase());
    if (pre_.on) {
        RunPre(f, working);
        f.RestoreViewport();
    }

    BeginPassTimer(kPassState);
    if (state_.on) {
        RunState(f, working);
        f.RestoreViewport();
    }

    BeginPassTimer(kPassMain);
    const RenderTarget* target = nullptr;
    MainTarget where = MainTarget::Host;
    // Debris takes precedence over scaling. Scaling applies only below 0.999 and only when its
    // program and target exist; otherwise target stays null and the main pass draws straight to
    // the host. For example, scale 0.5 without debris gives Scaled and a blit below.
    if (debrisWanted && debris_.EnsureDebris(f.render.width, f.render.height, *debrisRow) && debris_.Target()) {
        target = debris_.Target();
        where = MainTarget::Debris;
    } else if (f.scale < 0.999f && scaled_.EnsureProgram() && scaled_.Acquire(f.render.width, f.render.height)) {
        target = scaled_.Target();
        where = MainTarget::Scaled;
    }
    RunMain(f, working, target);
    f.RestoreViewport();

    BeginPassTimer(kPassBlit);
    // Only the scaled path blits here; the debris path puts its picture on the host in Render.
    if (where == MainTarget::Scaled) scaled_.Blit(quad);

    BeginPassTimer(kPassDebris);
    if (where == MainTarget::Debris) {
        debris::DebrisInputs in;
        in.fieldTex = MaskFieldTexture();
        in.motionTex = motionAnalysis_ ? MotionFieldTexture() : 0;
        in.physTex = PhysicsFieldTexture();
        // This is this frame's step, measured in RunFields.
        in.dt = frameStep_.dt;
        in.amount = debrisAmount;
        in.collide = ParamValue("Collide", 1.0f);
        in.ground = ParamValue("Ground", 1.0f);
        in.inertia = ParamValue("Inertia", 1.0f);
        in.row = *debrisRow;
        // The debris layer gets the host's viewport as read at the start of the frame.
        std::copy(std::begin(f.viewport), std::end(f.viewport), in.viewport);
        debris_.Render(quad, in);
    }

    EndFrameTimers();
    // Negative viewport sizes are clamped to 0 before the cast to unsigned.
    perfLog_.FrameEnd(uint32_t(std::max(0, vpW)), uint32_t(std::max(0, vpH)), f.scale);

    report_.renderScale = f.scale;
    report_.render = f.render;
    report_.field = {fields_.Width(), fields_.Height()};
    report_.dt = frameStep_.dt;
    report_.beatClock = f.beatClock;
    report_.bigOutput = f.bigOutput;
    report_.mainTarget = where;
    report_.stabilisedSize = {stabilisation_.Width(), stabilisation_.Height()};
    report_.pre = preTarget_.RecordedSize();
    report_.state = stateMemory_.RecordedSize();
    report_.history = historyCapture_.RecordedSize();
    return FF_SUCCESS;
}

// Only the programs this frame will use are checked, given its switches, scale and output size. A
// failed scaled blit program does not hold the frame back, because RenderFrame then draws to the
// host instead.
bool FXBase::FrameProgramsSettled(const FrameInputs& f, bool stabilise, bool debris) {
    // Each is asked, so every one still queued is put first in line.
    bool settled = maskPasses_.ProgramsSettled();
    settled &= physics_.PhysicsSettled();
    if (motionAnalysis_) settled &= motionPass_.ProgramSettled();
    if (stabilise) settled &= stabilisation_.ProgramSettled();
    if (history_.count > 0) settled &= historyCapture_.ProgramSettled();
    if (pre_.on) settled &= pipeline::Settled(preProgram_);
    if (state_.on) settled &= pipeline::Settled(stateProgram_);
    // The inertia programs matter only for big outputs, the only case in which the prefilter runs.
    if (f.bigOutput) settled &= physics_.InertiaSettled();
    // The debris path draws no blit; its own programs join the frame when they are built.
    if (f.scale < 0.999f && !debris) settled &= scaled_.EnsureProgram() || scaled_.ProgramFailed();
    // This is the same choice as in RenderFrame, so the frame waits for the program it will draw
    // with.
    ffglex::FFGLShader& mainProgram = VariantProgram(genericInertia_ && f.bigOutput);
    settled &= pipeline::Settled(mainProgram);
    if (ffglex::FFGLShader* relief = ReliefFor(mainProgram))
        settled &= pipeline::Settled(*relief);
    return settled;
}

void FXBase::DrawInputUnchanged(const FrameInputs& f) {
    // The report is reset and flagged, so LastFrame shows a frame that drew only its input.
    unchanged_.Draw(quad, f.input, f.maxU, f.maxV);
    report_ = {};
    report_.inputUnchanged = true;
}

GLuint FXBase::RunStabilisation(const FrameInputs& f, float amin, bool reveal) {
    StabilisationInputs in;
    in.input = f.input;
    // The stabilised size depends on the image and hardware sizes as well as the render scale and
    // size.
    const Size size = StabilisedSize(f.width, f.height, f.hardwareWidth, f.hardwareHeight, f.scale, f.render);
    in.width = size.width;
    in.height = size.height;
    in.maxU = f.maxU;
    in.maxV = f.maxV;
    in.amin = amin;
    in.reveal = reveal;
    if (reveal) {
        // Motion_Sens from 0 to 1 maps the threshold from 0.14 down to 0.03. For example, 0.6
        // gives 0.14 - 0.066 = 0.074.
        in.revealThr = 0.14f - 0.11f * ParamValue("Motion_Sens", 0.6f);
        in.revealDecay = float(MotionDecayPerFrame(ParamValue("Motion_Decay", 0.92f), frameStep_.dt));
    }
    const GLuint working = stabilisation_.Run(quad, in);
    report_.stabilised = working != f.input;
    return working;
}

void FXBase::RunFields(const FrameInputs& f, GLuint working, float amin) {
    maskPasses_.Run(quad, fields_, {working, f.maxU, f.maxV, f.maskMode, f.lumaKey, amin});
    if (motionAnalysis_) {
        // Decay is converted with the previous frame's step, because frameStep_ is measured only
        // after this pass.
        const float decay = float(MotionDecayPerFrame(ParamValue("Motion_Decay", 0.9f), frameStep_.dt));
        motionPass_.Run(quad, fields_, {working, f.maxU, f.maxV, ParamValue("Motion_Sens", 0.5f), decay});
    }
    // The step is measured here, so physics, history, debris and the report all use this frame's
    // dt.
    frameStep_.Measure(f.now);
    const float inertia = ParamValue("Inertia", 1.0f);
    physics_.Run(quad, fields_, frameStep_.dt, inertia);
    // The prefilter needs a big output, a positive Inertia and a ready inertia target. The aspect
    // is height over width, with width floored at 1; for example, 1920×1080 gives 0.5625.
    if (f.bigOutput && inertia > 0.0f && fields_.inertia.IsReady()) {
        physics_.RunInertiaPrefilter(quad, fields_, float(f.viewport[3]) / float(std::max(f.viewport[2], 1)));
        report_.inertiaPrefiltered = true;
    }
}

void FXBase::RunHistory(const FrameInputs& f, GLuint working) {
    HistoryInputs in;
    in.input = working;
    in.maxU = f.maxU;
    in.maxV = f.maxV;
    in.count = history_.count;
    in.size = ViewportFractionSize(f.viewport[2], f.viewport[3], history_.scale);
    in.now = f.now;
    // Delay is floored at 0.02 seconds, so a Delay of 0 still captures at 0.02-second intervals.
    // Effects without a Delay parameter use the interval given to EnableHistory.
    if (HasParam("Delay")) {
        const float delay = ParamValue("Delay", 0.0f);
        in.interval = delay > 0.02f ? delay : 0.02f;
    } else {
        in.interval = history_.defaultInterval;
    }
    historyCapture_.Capture(quad, in);
}

// Shared by the pre, state, main and relief programs. The working texture stands in for the input,
// so a stabilised frame reaches every program the same way. fieldTexel is one over the field size.
void FXBase::BindEffectInputs(ffglex::FFGLShader& program, const FrameInputs& f, GLuint working) {
    program.Set("inputTexture", int(kUnitInput));
    program.Set("maxUV", f.maxU, f.maxV);
    program.Set("maskField", int(kUnitMask));
    program.Set("fieldTexel", 1.0f / float(fields_.Width()), 1.0f / float(fields_.Height()));
    program.Set("beatClock", f.beatClock);
    program.Set("physField", int(kUnitPhys));
    BindUnit(kUnitInput, working);
    BindUnit(kUnitMask, fields_.smooth.Latest().GetTextureID());
    BindUnit(kUnitPhys, fields_.phys.Latest().GetTextureID());
    if (motionAnalysis_) {
        program.Set("motionField", int(kUnitMotion));
        BindUnit(kUnitMotion, fields_.motion.Latest().GetTextureID());
    }
}

void FXBase::BindPreOutput(ffglex::FFGLShader& program) {
    // When the pre pass is off or its target is not ready, preTex is left unset and nothing is
    // bound to kUnitPre.
    if (!pre_.on || !preTarget_.Target().IsReady()) return;
    const Size size = preTarget_.RecordedSize();
    program.Set("preTex", int(kUnitPre));
    program.Set("preTexel", 1.0f / float(size.width), 1.0f / float(size.height));
    BindUnit(kUnitPre, preTarget_.Target().GetTextureID());
}

// Empties every unit an effect program may read, so no texture of this frame stays bound. It
// leaves unit 0 active.
void FXBase::UnbindEffectInputs() {
    for (GLuint unit : kEffectUnits) BindUnit(unit, 0);
    glActiveTexture(GL_TEXTURE0);
}

void FXBase::RunPre(const FrameInputs& f, GLuint working) {
    // When the target cannot be made or the program is not built, the row is cleared. The main
    // program then never reads a stale FxPreRow.
    const Size size = PreSize(f.render, pre_.scale, pre_.pixelBudget, pre_.fixedWidth, pre_.fixedHeight);
    if (!preTarget_.Ensure(size, pre_.fixedWidth > 0) || !preProgram_.IsReady()) {
        preRow_.Clear();
        return;
    }
    {
        TargetScope scope(preTarget_.Target());
        ffglex::ScopedShaderBinding program(preProgram_.GetGLID());
        PointSamplersAtTheirUnits(preProgram_, samplersPre_);
        UploadFrameUniforms(preProgram_);
        preProgram_.Set("resolution", float(f.render.width), float(f.render.height));
        OnMainUniforms(preProgram_);
        BindEffectInputs(preProgram_, f, working);
        quad.Draw();
        // The row is copied inside the scope, while the pre target is still bound.
        preRow_.CopyFrom(size.width, size.height);
    }
    UnbindEffectInputs();
}

void FXBase::RunState(const FrameInputs& f, GLuint working) {
    // The state size is a fraction of the host's viewport, not of the render size, and its
    // resolution uniform is the viewport's size.
    const Size size = ViewportFractionSize(f.viewport[2], f.viewport[3], state_.scale);
    // When Update refuses or the program is not built, the state is not advanced this frame. The
    // main pass still binds whatever the pair last held.
    if (!stateMemory_.Update(size, f.now) || !stateProgram_.IsReady()) return;
    TargetPair& pair = stateMemory_.Pair();
    {
        ffglex::ScopedShaderBinding program(stateProgram_.GetGLID());
        PointSamplersAtTheirUnits(stateProgram_, samplersState_);
        UploadFrameUniforms(stateProgram_);
        stateProgram_.Set("resolution", float(f.viewport[2]), float(f.viewport[3]));
        OnMainUniforms(stateProgram_);
        BindEffectInputs(stateProgram_, f, working);
        BindPreOutput(stateProgram_);
        stateProgram_.Set("stateTex", int(kUnitState));
        stateProgram_.Set("stateTexel", 1.0f / float(size.width), 1.0f / float(size.height));
        stateProgram_.Set("stateDt", stateMemory_.Dt());
        // Each run reads the previous run's output.
        for (int run = 0; run < state_.runsPerFrame; ++run) {
            // Ping-pong drawing: with two runs, run 0 reads A and writes B, then flips; run 1
            // reads B and writes A. Latest always names the newest output, which the main pass
            // reads.
            TargetScope scope(pair.Next());
            stateProgram_.Set("stateIter", run);
            BindUnit(kUnitState, pair.Latest().GetTextureID());
            quad.Draw();
            pair.Flip();
        }
    }
    UnbindEffectInputs();
}

void FXBase::RunMain(const FrameInputs& f, GLuint working, const RenderTarget* target) {
    // Unlike the choice in RenderFrame, this one also requires the inertia target to be ready.
    const bool prefiltered = genericInertia_ && f.bigOutput && fields_.inertia.IsReady();
    lastPrefiltered_ = prefiltered;
    // The effect's colour for the relief program: a target of the size the main pass draws.
    const int drawWidth = target ? target->GetWidth() : f.viewport[2];
    const int drawHeight = target ? target->GetHeight() : f.viewport[3];
    // A refused size is remembered. Once the draw size changes, the refusal is lifted and the
    // colour target is tried again.
    if (effectColourRefused_ && (drawWidth != refusedWidth_ || drawHeight != refusedHeight_))
        effectColourRefused_ = false;
    ffglex::FFGLShader* chosen = &VariantProgram(prefiltered);
    ffglex::FFGLShader* relief = ReliefFor(*chosen);
    const bool colourFits =
        effectColour_.IsReady() && effectColour_.GetWidth() == drawWidth && effectColour_.GetHeight() == drawHeight;
    // When the colour target cannot be made, the size is recorded and the program chosen again,
    // and the frame draws without relief.
    if (relief && !colourFits && !MakeEffectColour(effectColour_, drawWidth, drawHeight)) {
        effectColourRefused_ = true;
        refusedWidth_ = drawWidth;
        refusedHeight_ = drawHeight;
        chosen = &VariantProgram(prefiltered);
        relief = nullptr;
    }
    // Only when the inertia target or the effect's colour could not be made does the frame
    // want another program than the one it waited for: it shows its input while that is built.
    if (!chosen->IsReady() || (relief && !relief->IsReady())) {
        DrawInto(target, [&] { unchanged_.Draw(quad, f.input, f.maxU, f.maxV); });
        return;
    }
    // The effect's colour target is released after 120 consecutive frames without relief. Any
    // frame with relief resets the count.
    if (relief) {
        framesWithoutRelief_ = 0;
    } else if (effectColour_.IsReady() && ++framesWithoutRelief_ >= kEffectColourIdleFrames) {
        effectColour_.Release();
        framesWithoutRelief_ = 0;
    }
    ffglex::FFGLShader& program = *chosen;
    // The frame's own binding: the host's call binds the main program only when it was built
    // before this frame's build step.
    ffglex::ScopedShaderBinding bind(program.GetGLID());
    PointSamplersAtTheirUnits(program, samplersMain_);
    // The frame's uniforms went to the program chosen before the frame knew its size.
    if (&program != framed_) UploadFrameUniforms(program);
    // The report shows -1 for the general program, otherwise the variant key.
    report_.mainVariant = &program == &shader ? -1 : int(VariantKey(prefiltered));
    BindEffectInputs(program, f, working);
    // Only a target overrides resolution; draws to the host keep the value UploadFrameUniforms
    // set.
    if (target) program.Set("resolution", float(target->GetWidth()), float(target->GetHeight()));
    if (genericInertia_) {
        if (prefiltered) {
            program.Set("inertiaField", int(kUnitInertia));
            // fxInertiaPre is set only for effects with generic inertia: 1 when the prefiltered
            // field is bound, 0 otherwise.
            program.Set("fxInertiaPre", 1.0f);
            BindUnit(kUnitInertia, fields_.inertia.GetTextureID());
        } else {
            program.Set("fxInertiaPre", 0.0f);
        }
    }
    BindReveal(program);
    if (history_.count > 0 && historyCapture_.Ready()) {
        const int n = history_.count;
        // All four echo units are bound even when the count is below 4. EchoSlot picks each slot
        // from the write index and the count.
        for (int i = 0; i < 4; ++i) {
            const int slot = EchoSlot(i, historyCapture_.WriteIndex(), n);
            program.Set(kEchoNames[i], int(kUnitEcho0 + i));
            BindUnit(kUnitEcho0 + GLuint(i), historyCapture_.Texture(slot));
            report_.echoSlots[i] = slot;
            report_.echoAge[i] = historyCapture_.Age(slot, f.now);
        }
        program.Set("echoAge", report_.echoAge[0], report_.echoAge[1], report_.echoAge[2], report_.echoAge[3]);
        program.Set("echoCount", n);
    }
    // The state is bound whenever the pair exists, even on a frame whose state run was skipped. It
    // then holds an earlier frame's state.
    if (state_.on && stateMemory_.Pair().Exists()) {
        const Size size = stateMemory_.RecordedSize();
        program.Set("stateTex", int(kUnitState));
        program.Set("stateTexel", 1.0f / float(size.width), 1.0f / float(size.height));
        program.Set("stateDt", stateMemory_.Dt());
        BindUnit(kUnitState, stateMemory_.Pair().Latest().GetTextureID());
    }
    BindPreOutput(program);
    // Only the main program gets the pre row; it is unbound after the draw.
    preRow_.Bind();
    glActiveTexture(GL_TEXTURE0);

    // The logo is drawn by the program that draws last.
    auto draw = [&](bool logo) {
        if (logo) OnBrandBegin(program.GetGLID());
        OnMainUniforms(program);
        quad.Draw();
        OnMainDrawn();
        if (logo) OnBrandEnd();
    };
    if (relief) {
        // Every pixel of the effect's colour is drawn, so it needs no clearing.
        {
            TargetScope scope(effectColour_);
            draw(false);
        }
        // Restores the host's viewport after the effect-colour target, since the relief may draw
        // straight to the host.
        f.RestoreViewport();
        DrawRelief(f, working, *relief, target);
    } else {
        DrawInto(target, [&] { draw(brand_); });
    }
    preRow_.Unbind();
    UnbindEffectInputs();
}

void FXBase::BindReveal(ffglex::FFGLShader& program) {
    if (!frameworkMotionParams_) return;
    if (const GLuint reveal = stabilisation_.Reveal().LatestTexture()) {
        program.Set("revealField", int(kUnitReveal));
        BindUnit(kUnitReveal, reveal);
    }
}

void FXBase::DrawRelief(const FrameInputs& f, GLuint working, ffglex::FFGLShader& relief, const RenderTarget* target) {
    ffglex::ScopedShaderBinding bind(relief.GetGLID());
    PointSamplersAtTheirUnits(relief, samplersRelief_);
    UploadFrameUniforms(relief);
    BindEffectInputs(relief, f, working);
    if (target) relief.Set("resolution", float(target->GetWidth()), float(target->GetHeight()));
    BindReveal(relief);
    // The relief reads the main pass's output from kUnitEffectColour. It draws into the cleared
    // target, or onto the host when there is no target.
    BindUnit(kUnitEffectColour, effectColour_.GetTextureID());
    glActiveTexture(GL_TEXTURE0);
    DrawInto(target, [&] {
        if (brand_) OnBrandBegin(relief.GetGLID());
        quad.Draw();
        if (brand_) OnBrandEnd();
    });
}
