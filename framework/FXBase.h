// The base of every effect: framework parameters appended to the effect's own, the assembly
// of the effect's GLSL into complete programs and the choice among its main variants, the
// hooks that effect layers (such as blob tracking) use, and the frame, which its frame runner
// owns (framework/FrameRunner.h) with the passes in framework/FramePasses.h.
//
// An effect's constructor switches on what it needs (motion analysis, pre, state, history),
// declares its parameters and calls SetupEffect last. Nothing here touches GL before the
// host's GL initialisation, and GL objects are released in ReleaseGL, never in destructors.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ffgl/ffglqs/Effect.h"
#include "framework/EffectHooks.h"
#include "framework/EffectPrograms.h"
#include "framework/FramePasses.h"
#include "framework/FrameRunner.h"
#include "framework/MainVariants.h"
#include "pipeline/FrameParameters.h"

class FXBase : public ffglqs::Effect, public EffectHooks, private EffectPrograms {
public:
    // `debris`: the debris layer the frame draws with; null for the standard one.
    explicit FXBase(std::unique_ptr<DebrisLayer> debris = nullptr);
    ~FXBase() override;

    // The SDK's steps, taken over by the framework: the programs are queued at GL
    // initialisation and built over the first frames, which show the input meanwhile.
    FFUInt32 Init() final { return BuildPrograms(); }
    bool BuildMainProgram() final { return true; }
    bool RendersWhileBuilding() const final { return true; }
    FFUInt32 Render(ProcessOpenGLStruct* frame) final { return RenderFrame(frame); }
    void Clean() final { ReleaseGL(); }

    // Releases every framework program and target; a later GL initialisation starts afresh.
    virtual void ReleaseGL();

    // Setup results and switches, fixed once SetupEffect has returned.
    bool MotionAnalysis() const { return switches_.motionAnalysis; }
    bool FrameworkMotionParams() const { return switches_.motionReveal; }
    bool GenericInertia() const { return switches_.genericInertia; }
    bool BrandFlag() const { return switches_.brand; }
    int32_t AutoDebrisMaterial() const { return switches_.autoDebrisMaterial; }
    const PreSettings& Pre() const { return passes_.pre.Settings(); }
    const StateSettings& State() const { return passes_.state.Settings(); }
    const pipeline::HistorySettings& History() const { return passes_.history.Settings(); }
    const std::string& PreSource() const { return passes_.pre.Source(); }
    const std::string& StateSource() const { return passes_.state.Source(); }
    // The main program's variants (their sources; the general program is GetFragmentCode()).
    const MainVariants& Variants() const { return variants_; }
    // The variant a frame with these parameters draws with, given the inertia source it uses.
    size_t VariantKey(bool inertiaPrefiltered) const;

    // The analysis fields for effect layers (blob read-back, debris): the field size, RGBA16F.
    // Sizes are 0 and names 0 while the field targets do not exist.
    int FieldWidth() const { return Fields().Width(); }
    int FieldHeight() const { return Fields().Height(); }
    GLuint MaskFieldFramebuffer() const { return FieldName(Fields().smooth, false); }
    GLuint MaskFieldTexture() const { return FieldName(Fields().smooth, true); }
    // 0 without motion analysis.
    GLuint MotionFieldFramebuffer() const { return FieldName(Fields().motion, false); }
    GLuint MotionFieldTexture() const { return FieldName(Fields().motion, true); }
    GLuint PhysicsFieldTexture() const { return FieldName(Fields().phys, true); }
    // The pre pass's output of the last frame (the lightning's jag table); 0 before it exists.
    GLuint PreTableTexture() const { return passes_.pre.TableTexture(); }

    // What the last frame decided (scale, sizes, clocks, main target).
    const pipeline::FrameReport& LastFrame() const { return runner_.LastFrame(); }
    const pipeline::ScaledOutput& Scaled() const { return passes_.scaled; }
    // The debris layer, for inspection of its GPU state.
    DebrisLayer& Debris() { return *passes_.debris; }
    const DebrisLayer& Debris() const { return *passes_.debris; }

protected:
    // Effect-facing switches, for the effect's constructor before SetupEffect.
    void EnableMotionAnalysis() { switches_.motionAnalysis = true; }
    void EnablePre(float scale = 0.5f, double pixelBudget = 1036800.0, int32_t fixedWidth = 0, int32_t fixedHeight = 0);
    void EnableState(float scale = 1.0f, int32_t runsPerFrame = 1);
    // Row `row` of the pre table, texels 0 to texels - 1, reaches the main program as the
    // uniform block FxPreRow (see pipeline/PreRowBlock.h).
    void EnablePreRow(int32_t row, int32_t texels) { passes_.pre.ConfigureRow(row, texels); }
    void EnableHistory(int32_t count, float scale = 0.5f, float defaultInterval = 0.1f);
    // A part of the effect's main that a frame can compile out: the effect guards it with
    // `#if define` (a name beginning with "FX_"), and its own runtime test must leave it
    // without effect whenever the parameter's value is at most 0.001 (a NaN keeps it in). The
    // pre and state passes see the define as 1.
    void AddMainSwitch(std::string define, std::string param);

    // Declares a parameter from its description, with its declared default or another.
    void DeclareParam(const pipeline::FrameParam& p) { DeclareParam(p, p.declared); }
    void DeclareParam(const pipeline::FrameParam& p, float declared);

    // Called once, last in the effect's constructor. scopeKind: 0 person by alpha, 1 person
    // by luma key, 2 full frame.
    void SetupEffect(const std::string& effectText, bool make3D, int32_t autoDebrisMaterial, int32_t scopeKind);

    FFUInt32 BuildPrograms();
    FFUInt32 RenderFrame(ProcessOpenGLStruct* frame);
    // The variant for a frame with this inertia source, or the general program when that
    // variant did not build (or needs the relief's input where it was refused); queued when
    // nothing asked for it before, so it may not be built yet.
    virtual ffglex::FFGLShader& VariantProgram(bool inertiaPrefiltered, bool reliefInputRefused);
    // The variant of this key (the general program for a key past the variants), queued.
    ffglex::FFGLShader& QueueMainProgram(size_t key);
    // Makes the target the relief program reads the effect's colour from; false when the GL
    // has no room for it.
    virtual bool MakeEffectColour(pipeline::RenderTarget& colour, int width, int height);

private:
    // What the effect's own passes ask of it.
    bool QueueEffectProgram(ffglex::FFGLShader& program, const std::string& code) override;
    bool QueueMainPrograms() override;
    MainChoice ChooseMain(bool inertiaPrefiltered, bool reliefInputRefused) override;
    bool MakeReliefInput(pipeline::RenderTarget& colour, int width, int height) override {
        return MakeEffectColour(colour, width, height);
    }
    void UploadFrameUniforms(ffglex::FFGLShader& program) override;

    void DeclareFrameworkParameters(bool make3D, int32_t scopeKind);
    void ApplyDisplayNames();
    // The relief program, queued; ReliefFor only when `program` is a variant that leaves the
    // relief to it.
    ffglex::FFGLShader& QueueRelief();
    ffglex::FFGLShader* ReliefFor(const ffglex::FFGLShader& program);
    const pipeline::FieldTargets& Fields() const { return runner_.Fields(); }
    GLuint FieldName(const pipeline::TargetPair& pair, bool texture) const;

    pipeline::FrameSwitches switches_;
    std::vector<std::pair<std::string, std::string>> mainSwitches_;  // define, parameter
    // A software renderer runs a uniform branch's body for every pixel, so a part that is off
    // still costs; the main pass draws with the variant that leaves out what the frame does
    // not use.
    MainVariants variants_;
    FramePasses passes_;
    FrameRunner runner_;
};
