#include "framework/FXBase.h"

#include <algorithm>

#include "debris/Materials.h"
#include "ffgl/ffglex/FFGLTextureInfo.h"
#include "framework/ShaderAssembly.h"
#include "pipeline/FrameMath.h"
#include "pipeline/FrameParameters.h"

FXBase::FXBase(std::unique_ptr<DebrisLayer> debris)
    : Effect(false), passes_(*this, *this, std::move(debris)), runner_(passes_.InFrameOrder()) {
    SetMinInputs(1);
    SetMaxInputs(1);
}

FXBase::~FXBase() = default;

void FXBase::EnablePre(float scale, double pixelBudget, int32_t fixedWidth, int32_t fixedHeight) {
    passes_.pre.Configure({true, scale, pixelBudget, fixedWidth, fixedHeight});
}

void FXBase::EnableState(float scale, int32_t runsPerFrame) { passes_.state.Configure({true, scale, runsPerFrame}); }

void FXBase::EnableHistory(int32_t count, float scale, float defaultInterval) {
    passes_.history.Configure({count, scale, defaultInterval});
}

void FXBase::SetupEffect(const std::string& effectText, bool make3D, int32_t autoDebrisMaterial, int32_t scopeKind) {
    switches_.autoDebrisMaterial = std::clamp(autoDebrisMaterial, 0, 9);
    // The motion test sees only what the effect declared, so it comes before any framework
    // parameter exists.
    switches_.motionReveal = !FindParam(pipeline::kMotionSens.name);
    if (switches_.motionReveal) switches_.motionAnalysis = true;
    switches_.genericInertia = !EffectHandlesInertia(effectText);
    DeclareFrameworkParameters(make3D, scopeKind);
    ApplyDisplayNames();

    MainAssemblyFlags flags;
    flags.genericInertia = switches_.genericInertia;
    flags.make3D = make3D;
    flags.motionReveal = switches_.motionReveal;
    flags.brand = switches_.brand;
    flags.inertia = InertiaSource::ByUniform;
    for (const auto& [define, param] : mainSwitches_) flags.switches.emplace_back(define, true);
    SetFragmentShader(AssembleMainSource(effectText, flags));
    variants_.Setup(effectText, flags);
    if (Pre().on) passes_.pre.SetSource(AssemblePreSource(effectText, flags.switches));
    if (State().on) passes_.state.SetSource(AssembleStateSource(effectText, flags.switches));
}

void FXBase::AddMainSwitch(std::string define, std::string param) {
    mainSwitches_.emplace_back(std::move(define), std::move(param));
}

void FXBase::ApplyDisplayNames() {
    for (FFUInt32 i = 0; i < GetNumParams(); ++i) {
        std::string shown = GetParamInfo(i)->name;
        std::replace(shown.begin(), shown.end(), '_', ' ');
        SetParamDisplayName(i, shown);
    }
}

// A whole program set takes seconds to link on some drivers, and even one compile holds the
// host's output still for tens of milliseconds, so GL initialisation builds nothing: it queues
// the set, the frames build it a step at a time (the program cache) and draw the input
// unchanged until the programs their settings need are built. An error in the effect's source
// is found by the frame that compiles it and reported once; a failed main, pre or state
// program keeps the frames showing the input (each of those passes stays unsettled).
FFUInt32 FXBase::BuildPrograms() { return runner_.QueuePrograms(switches_) ? FF_SUCCESS : FF_FAIL; }

bool FXBase::QueueEffectProgram(ffglex::FFGLShader& program, const std::string& code) {
    return program.Request(VertexShaderCode(), BuildFragmentSource(code));
}

// The variant for the host's output size, then the other variants of its inertia source; the
// rest are queued when a frame first needs one.
bool FXBase::QueueMainPrograms() {
    const int w = int(std::min<uint32_t>(GetViewport().width, 1u << 20));
    const int h = int(std::min<uint32_t>(GetViewport().height, 1u << 20));
    const float renderScale = pipeline::ParamValueOr(*this, pipeline::kRenderScale.name, pipeline::kRenderScale.fallback);
    const pipeline::RenderSize render = pipeline::RenderSizeFor(w, h, pipeline::RenderScale(true, renderScale, w, h));
    const bool bigOutput = pipeline::BigOutput(render, switches_.genericInertia);
    if (!QueueMainProgram(VariantKey(bigOutput)).Requested()) return false;
    for (size_t key = 0; key < variants_.Count(); ++key)
        if (variants_.Prefiltered(key) == bigOutput) QueueMainProgram(key);
    if (variants_.Relief()) QueueRelief();
    return true;
}

ffglex::FFGLShader& FXBase::QueueMainProgram(size_t key) {
    ffglex::FFGLShader* variant = variants_.At(key);
    ffglex::FFGLShader& program = variant ? *variant : shader;
    if (!program.Requested())
        program.Request(VertexShaderCode(), BuildFragmentSource(variant ? variants_.Source(key) : GetFragmentCode()));
    return program;
}

size_t FXBase::VariantKey(bool inertiaPrefiltered) const {
    MainVariants::Choice choice;
    // The wrapper's comparison as it is written, so every value it sends one way goes here too.
    choice.relief = pipeline::ParamValueOr(*this, pipeline::kStudio3D.name, pipeline::kStudio3D.fallback) > 0.001f;
    choice.prefiltered = inertiaPrefiltered;
    for (size_t i = 0; i < mainSwitches_.size() && i < MainVariants::kMaxSwitches; ++i) {
        // The raw value, as the program's uniform gets it: only a value at most 0.001 is off.
        const ffglqs::Param* p = FindParam(mainSwitches_[i].second);
        if (!(p && p->GetValue() <= 0.001f)) choice.switchesOn |= 1u << i;
    }
    return variants_.KeyOf(choice);
}

ffglex::FFGLShader& FXBase::QueueRelief() {
    ffglex::FFGLShader& relief = *variants_.Relief();
    if (!relief.Requested()) relief.Request(VertexShaderCode(), BuildFragmentSource(variants_.ReliefSource()));
    return relief;
}

ffglex::FFGLShader* FXBase::ReliefFor(const ffglex::FFGLShader& program) {
    return variants_.SplitsRelief(program) ? &QueueRelief() : nullptr;
}

ffglex::FFGLShader& FXBase::VariantProgram(bool inertiaPrefiltered, bool reliefInputRefused) {
    const size_t key = VariantKey(inertiaPrefiltered);
    ffglex::FFGLShader& variant = QueueMainProgram(key);
    // The general program gives the same picture; it is built only when a variant, or the
    // relief program a variant needs, fails, or there is no room for the relief's input.
    const bool failed =
        variant.Failed() || (variants_.SplitsRelief(key) && (reliefInputRefused || QueueRelief().Failed()));
    return failed ? QueueMainProgram(variants_.Count()) : variant;
}

EffectPrograms::MainChoice FXBase::ChooseMain(bool inertiaPrefiltered, bool reliefInputRefused) {
    ffglex::FFGLShader& program = VariantProgram(inertiaPrefiltered, reliefInputRefused);
    return {&program, ReliefFor(program), variants_.KeyOf(program)};
}

bool FXBase::MakeEffectColour(pipeline::RenderTarget& colour, int width, int height) {
    return pipeline::Remake(colour, width, height, GL_RGBA32F);
}

void FXBase::UploadFrameUniforms(ffglex::FFGLShader& program) {
    UploadDefaultUniforms(program);
    ffglqs::UploadParamUniforms(program, GetParams());
}

FFUInt32 FXBase::RenderFrame(ProcessOpenGLStruct* frame) {
    if (!frame || frame->numInputTextures == 0 || !frame->inputTextures || !frame->inputTextures[0]) return FF_FAIL;
    const FFGLTextureStruct& input = *frame->inputTextures[0];
    const ffglex::MaxUV maxUV = ffglex::GetMaxUV(input);
    pipeline::FrameContext f;
    f.input = {input.Handle, input.Width, input.Height, input.HardwareWidth, input.HardwareHeight, maxUV.x, maxUV.y};
    f.host = pipeline::HostView::Current();
    f.params = pipeline::FrameParameters::Read(*this);
    f.switches = switches_;
    f.fieldSize = pipeline::FieldSize(GetViewport().width, GetViewport().height);
    f.now = GetHostTime();
    f.barPhase = GetBarPhase();
    f.quad = &quad;
    f.Decide();
    f.debrisRow = debris::MaterialRowFor(f.params.material, switches_.autoDebrisMaterial);
    f.debrisWanted = f.debrisRow && f.params.debris > 0.001f;
    return runner_.Run(f);
}

void FXBase::ReleaseGL() {
    runner_.Release();
    variants_.Release();
}

GLuint FXBase::FieldName(const pipeline::TargetPair& pair, bool texture) const {
    if (!Fields().Exist() || !pair.Latest().IsReady()) return 0;
    return texture ? pair.Latest().GetTextureID() : pair.Latest().GetGLID();
}
