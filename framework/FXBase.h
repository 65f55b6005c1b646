// The base of every effect: framework parameters appended to the effect's own, the assembly
// of the effect's GLSL into complete programs, the framework's GPU passes and the hooks that
// effect layers (such as blob tracking) use.
//
// An effect's constructor switches on what it needs (motion analysis, pre, state, history),
// declares its parameters and calls SetupEffect last. Nothing here touches GL before the
// host's GL initialisation, and GL objects are released in ReleaseGL, never in destructors.
#pragma once

#include <string>
#include <string_view>

#include "debris/DebrisLayer.h"
#include "diagnostics/PerfLog.h"
#include "ffgl/ffglex/FFGLShader.h"
#include "ffgl/ffglqs/Effect.h"
#include "framework/EffectSettings.h"
#include "framework/MainVariants.h"
#include "pipeline/EffectPassTargets.h"
#include "pipeline/FieldTargets.h"
#include "pipeline/FrameReport.h"
#include "pipeline/HistoryCapture.h"
#include "pipeline/MaskField.h"
#include "pipeline/MotionField.h"
#include "pipeline/Physics.h"
#include "pipeline/PreRowBlock.h"
#include "pipeline/ScaledOutput.h"
#include "pipeline/Stabilisation.h"
#include "pipeline/UnchangedInput.h"

class FXBase : public ffglqs::Effect {
public:
    FXBase();
    ~FXBase() override = default;

    // The SDK's steps, taken over by the framework.
    FFUInt32 Init() final { return BuildPrograms(); }
    bool BuildMainProgram() final { return true; }  // queued with the others by BuildPrograms
    bool RendersWhileBuilding() const final { return true; }
    FFUInt32 Render(ProcessOpenGLStruct* frame) final { return RenderFrame(frame); }
    void Clean() final { ReleaseGL(); }

    // Hooks for effect layers; empty here.
    // The layer's uniforms for an effect program about to draw: the main program in use this
    // frame, and before it the pre and state programs, so every pass of a frame sees the same
    // values.
    virtual void OnMainUniforms(ffglex::FFGLShader& program) {}
    virtual void OnMainDrawn() {}
    virtual void OnFieldsReady() {}
    virtual void OnBrandBegin(GLuint program) {}
    virtual void OnBrandEnd() {}

    // Releases every framework program and target; a later GL initialisation starts afresh.
    virtual void ReleaseGL();

    // Setup results and switches, fixed once SetupEffect has returned.
    bool MotionAnalysis() const { return motionAnalysis_; }
    bool FrameworkMotionParams() const { return frameworkMotionParams_; }
    bool GenericInertia() const { return genericInertia_; }
    bool BrandFlag() const { return brand_; }
    int32_t AutoDebrisMaterial() const { return autoDebrisMaterial_; }
    const PreSettings& Pre() const { return pre_; }
    const StateSettings& State() const { return state_; }
    const HistorySettings& History() const { return history_; }
    const std::string& PreSource() const { return preSource_; }
    const std::string& StateSource() const { return stateSource_; }
    // The main program's variants (their sources; the general program is GetFragmentCode()).
    const MainVariants& Variants() const { return variants_; }
    // The variant a frame with these parameters draws with, given the inertia source it uses.
    size_t VariantKey(bool inertiaPrefiltered) const;
    // Studio_3D passes the wrapper's own test for the relief (> 0.001; a NaN fails it).
    bool ReliefOn() const;

    // The value of a parameter by exact name, or `fallback` when the instance has none or
    // holds a value no host should send (NaN, infinity): it would poison the fields' and the
    // tracker's memory of earlier frames.
    float ParamValue(std::string_view name, float fallback) const;
    bool HasParam(std::string_view name) const { return FindParam(name) != nullptr; }

    // The analysis fields for effect layers (blob read-back, debris): the field size, RGBA16F.
    // Sizes are 0 and names 0 while the field targets do not exist.
    int FieldWidth() const { return fields_.Width(); }
    int FieldHeight() const { return fields_.Height(); }
    GLuint MaskFieldFramebuffer() const { return FieldName(fields_.smooth, false); }
    GLuint MaskFieldTexture() const { return FieldName(fields_.smooth, true); }
    // 0 without motion analysis.
    GLuint MotionFieldFramebuffer() const { return FieldName(fields_.motion, false); }
    GLuint MotionFieldTexture() const { return FieldName(fields_.motion, true); }
    GLuint PhysicsFieldTexture() const { return FieldName(fields_.phys, true); }
    // The pre pass's output of the last frame (the lightning's jag table); 0 before it exists.
    GLuint PreTableTexture() const { return preTarget_.Target().GetTextureID(); }

    // What the last frame decided (scale, sizes, clocks, main target).
    const pipeline::FrameReport& LastFrame() const { return report_; }
    const pipeline::ScaledOutput& Scaled() const { return scaled_; }
    // The debris layer, for inspection of its GPU state.
    DebrisLayer& Debris() { return debris_; }
    const DebrisLayer& Debris() const { return debris_; }

protected:
    // Effect-facing switches, for the effect's constructor before SetupEffect.
    void EnableMotionAnalysis() { motionAnalysis_ = true; }
    void EnablePre(float scale = 0.5f, double pixelBudget = 1036800.0, int32_t fixedWidth = 0, int32_t fixedHeight = 0);
    void EnableState(float scale = 1.0f, int32_t runsPerFrame = 1);
    // Row `row` of the pre table, texels 0 to texels - 1, reaches the main program as the
    // uniform block FxPreRow (see pipeline/PreRowBlock.h).
    void EnablePreRow(int32_t row, int32_t texels) { preRow_.Configure(row, texels); }
    void EnableHistory(int32_t count, float scale = 0.5f, float defaultInterval = 0.1f);
    // A part of the effect's main that a frame can compile out: the effect guards it with
    // `#if define` (a name beginning with "FX_"), and its own runtime test must leave it
    // without effect whenever the parameter's value is at most 0.001 (a NaN keeps it in). The
    // pre and state passes see the define as 1.
    void AddMainSwitch(std::string define, std::string param);

    // Called once, last in the effect's constructor. scopeKind: 0 person by alpha, 1 person
    // by luma key, 2 full frame.
    void SetupEffect(const std::string& effectText, bool make3D, int32_t autoDebrisMaterial, int32_t scopeKind);

    FFUInt32 BuildPrograms();
    FFUInt32 RenderFrame(ProcessOpenGLStruct* frame);
    ffglex::FFGLShader& FrameProgram() override;
    // The variant for this frame, or the general program when that variant did not build;
    // queued when nothing asked for it before, so it may not be built yet.
    virtual ffglex::FFGLShader& VariantProgram(bool inertiaPrefiltered);
    // The variant of this key (the general program for a key past the variants), queued.
    ffglex::FFGLShader& QueueMainProgram(size_t key);
    // The program that adds the relief, reveal and logo to what `program` draws, when it is a
    // variant that leaves them out; null otherwise.
    ffglex::FFGLShader* ReliefFor(const ffglex::FFGLShader& program);
    // Makes the target the relief program reads the effect's colour from; false when the GL
    // has no room for it.
    virtual bool MakeEffectColour(pipeline::RenderTarget& colour, int width, int height);

    // Puts the standard and parameter uniforms of this frame on another program that is
    // current (the pre and state passes see what the main program sees).
    void UploadFrameUniforms(ffglex::FFGLShader& program);

private:
    void DeclareFrameworkParameters(bool make3D, int32_t scopeKind);
    void ApplyDisplayNames();
    GLuint FieldName(const pipeline::TargetPair& pair, bool texture) const;

    // Steps of RenderFrame.
    struct FrameInputs;
    GLuint RunStabilisation(const FrameInputs& f, float amin, bool reveal);
    void RunFields(const FrameInputs& f, GLuint working, float amin);
    void RunHistory(const FrameInputs& f, GLuint working);
    void RunPre(const FrameInputs& f, GLuint working);
    void RunState(const FrameInputs& f, GLuint working);
    void BindEffectInputs(ffglex::FFGLShader& program, const FrameInputs& f, GLuint working);
    void BindPreOutput(ffglex::FFGLShader& program);
    void UnbindEffectInputs();
    void RunMain(const FrameInputs& f, GLuint working, const pipeline::RenderTarget* target);
    void BindReveal(ffglex::FFGLShader& program);
    // The relief program over the effect's colour, into the target (or the host's framebuffer).
    void DrawRelief(const FrameInputs& f, GLuint working, ffglex::FFGLShader& relief,
                    const pipeline::RenderTarget* target);
    ffglex::FFGLShader& QueueReliefProgram();
    float RenderScaleFor(int viewportWidth, int viewportHeight) const;
    bool BigOutput(const pipeline::RenderSize& render) const;
    // Whether every program the frame draws with is built (or known never to be); puts the
    // others first in line for the program cache.
    bool FrameProgramsSettled(const FrameInputs& f, bool stabilise, bool debris);
    void DrawInputUnchanged(const FrameInputs& f);
    // `pointed` remembers the program it was last done for.
    static void PointSamplersAtTheirUnits(ffglex::FFGLShader& program, GLuint& pointed);

    bool motionAnalysis_ = false;
    bool brand_ = false;
    PreSettings pre_;
    StateSettings state_;
    HistorySettings history_;

    int32_t autoDebrisMaterial_ = 0;
    bool frameworkMotionParams_ = false;
    bool genericInertia_ = false;
    std::string preSource_;
    std::string stateSource_;
    std::vector<std::pair<std::string, std::string>> mainSwitches_;  // define, parameter

    // A software renderer runs a uniform branch's body for every pixel, so a part that is off
    // still costs; the main pass draws with the variant that leaves out what the frame does
    // not use. `framed_` is the program the frame's uniforms went to; `lastPrefiltered_` the
    // inertia source of the last frame, this frame's best guess before it knows its size.
    MainVariants variants_;
    ffglex::FFGLShader* framed_ = nullptr;
    bool lastPrefiltered_ = false;
    pipeline::UnchangedInput unchanged_;  // while programs are being built
    // The programs of the main, pre and state passes whose samplers point at their units.
    GLuint samplersMain_ = 0, samplersPre_ = 0, samplersState_ = 0, samplersRelief_ = 0;
    // The effect's colour for the relief program, in full floats, so that the relief sees what
    // one program would have kept in registers: with half floats, which the relief's division
    // by alpha enlarges, 0.6 % of the 8-bit values moved by a step.
    pipeline::RenderTarget effectColour_;
    // The draw size at which that target could not be made: there the general program, which
    // needs none, draws the same picture. Another size tries again.
    bool effectColourRefused_ = false;
    int refusedWidth_ = 0, refusedHeight_ = 0;
    // Frames drawn without the relief since it last drew; the target's memory (33 MB at
    // 1080p) goes back after two seconds of them, not on every switch of Studio_3D.
    int framesWithoutRelief_ = 0;
    ffglex::FFGLShader preProgram_;
    ffglex::FFGLShader stateProgram_;

    // The frame pipeline's GL objects and the state it keeps from frame to frame.
    pipeline::FieldTargets fields_;
    pipeline::MaskFieldPasses maskPasses_;
    pipeline::MotionFieldPass motionPass_;
    pipeline::PhysicsPasses physics_;
    pipeline::StabilisationStage stabilisation_;
    pipeline::HistoryCapture historyCapture_;
    pipeline::PreTarget preTarget_;
    pipeline::PreRowBlock preRow_;
    pipeline::StateMemory stateMemory_;
    pipeline::ScaledOutput scaled_;
    DebrisLayer debris_;
    pipeline::FrameStep frameStep_;
    pipeline::BarClock barClock_;
    pipeline::FrameReport report_;
    PerfLog perfLog_;
};
