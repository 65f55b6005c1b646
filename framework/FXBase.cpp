#include "framework/FXBase.h"

#include <algorithm>
#include <cmath>

#include "framework/ShaderAssembly.h"
#include "pipeline/FrameMath.h"
#include "pipeline/PassSupport.h"
#include "pipeline/PassTimers.h"

FXBase::FXBase() : Effect(false) {
    SetMinInputs(1);
    SetMaxInputs(1);
}

float FXBase::ParamValue(std::string_view name, float fallback) const {
    const ffglqs::Param* param = FindParam(name);
    const float value = param ? param->GetValue() : fallback;
    return std::isfinite(value) ? value : fallback;
}

void FXBase::EnablePre(float scale, double pixelBudget, int32_t fixedWidth, int32_t fixedHeight) {
    pre_ = {true, scale, pixelBudget, fixedWidth, fixedHeight};
}

void FXBase::EnableState(float scale, int32_t runsPerFrame) { state_ = {true, scale, runsPerFrame}; }

void FXBase::EnableHistory(int32_t count, float scale, float defaultInterval) {
    history_ = {std::clamp(count, 0, 4), scale, defaultInterval};
}

void FXBase::SetupEffect(const std::string& effectText, bool make3D, int32_t autoDebrisMaterial, int32_t scopeKind) {
    autoDebrisMaterial_ = std::clamp(autoDebrisMaterial, 0, 9);
    // The motion test sees only what the effect declared, so it comes before any framework
    // parameter exists.
    frameworkMotionParams_ = !HasParam("Motion_Sens");
    if (frameworkMotionParams_) motionAnalysis_ = true;
    genericInertia_ = !EffectHandlesInertia(effectText);
    DeclareFrameworkParameters(make3D, scopeKind);
    ApplyDisplayNames();

    MainAssemblyFlags flags;
    flags.genericInertia = genericInertia_;
    flags.make3D = make3D;
    flags.motionReveal = frameworkMotionParams_;
    flags.brand = brand_;
    flags.inertia = InertiaSource::ByUniform;
    for (const auto& [define, param] : mainSwitches_) flags.switches.emplace_back(define, true);
    SetFragmentShader(AssembleMainSource(effectText, flags));
    variants_.Setup(effectText, flags);
    if (pre_.on) preSource_ = AssemblePreSource(effectText, flags.switches);
    if (state_.on) stateSource_ = AssembleStateSource(effectText, flags.switches);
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

// Every framework sampler of an effect program reads its own unit. A frame binds a unit only
// when its target exists, and a sampler left at unit 0 would read the input instead of the
// zeros of an empty unit (a missing jag table would sweep the bolts sideways). Sampler values
// are the program's own state, so this is done when a pass first draws with a program; the
// program must be current.
void FXBase::PointSamplersAtTheirUnits(ffglex::FFGLShader& program, GLuint& pointed) {
    using namespace pipeline;
    if (pointed == program.GetGLID()) return;
    pointed = program.GetGLID();
    constexpr std::pair<const char*, GLuint> kSamplers[] = {
        {"inputTexture", kUnitInput}, {"maskField", kUnitMask},      {"motionField", kUnitMotion},
        {"preTex", kUnitPre},         {"physField", kUnitPhys},      {"revealField", kUnitReveal},
        {"stateTex", kUnitState},     {"echoTex0", kUnitEcho0},      {"echoTex1", kUnitEcho0 + 1},
        {"echoTex2", kUnitEcho0 + 2}, {"echoTex3", kUnitEcho0 + 3}, {"inertiaField", kUnitInertia},
        {"fxEffectColour", kUnitEffectColour},
    };
    for (const auto& [name, unit] : kSamplers) program.Set(name, int(unit));
    pipeline::PreRowBlock::PointProgram(program.GetGLID());
}

// A whole program set takes seconds to link on some drivers, so GL initialisation only queues
// it: the frames build it a step at a time (the program cache) and draw the input unchanged
// until the programs their settings need are built. What is built now is the small program
// that draws the input; the stages of the main program for the current settings and of the
// pre and state programs are compiled now, so that an effect source error still fails the
// instantiation. The rest is queued in the order of the framework's program table, then the
// other main variants and the debris layer, so a VJ who turns them on finds them built.
FFUInt32 FXBase::BuildPrograms() {
    if (!unchanged_.Build()) return FF_FAIL;
    if (preRow_.On() && !preRow_.Create()) return FF_FAIL;
    // The host's output size says which inertia source the first frames use.
    const int w = int(std::min<uint32_t>(GetViewport().width, 1u << 20));
    const int h = int(std::min<uint32_t>(GetViewport().height, 1u << 20));
    const bool bigOutput = BigOutput(pipeline::RenderSizeFor(w, h, RenderScaleFor(w, h)));
    // A variant that does not compile leaves the general program, which gives the same picture.
    if (!QueueMainProgram(VariantKey(bigOutput)).CompileNow() && !QueueMainProgram(variants_.Count()).CompileNow())
        return FF_FAIL;
    const std::string vertex = VertexShaderCode();
    if (state_.on && (!stateProgram_.Request(vertex, BuildFragmentSource(stateSource_)) || !stateProgram_.CompileNow()))
        return FF_FAIL;
    if (pre_.on && (!preProgram_.Request(vertex, BuildFragmentSource(preSource_)) || !preProgram_.CompileNow()))
        return FF_FAIL;
    constexpr auto queued = pipeline::BuildMode::Queued;
    if (!maskPasses_.BuildMask(queued) || !maskPasses_.BuildBlur(queued)) return FF_FAIL;
    if (motionAnalysis_ && !motionPass_.Build(queued)) return FF_FAIL;
    if (history_.count > 0 && !historyCapture_.Build(queued)) return FF_FAIL;
    if (!physics_.BuildPhysics(queued) || !stabilisation_.Build(queued) || !maskPasses_.BuildSmoothing(queued))
        return FF_FAIL;
    if (genericInertia_ && !physics_.BuildInertia(queued)) return FF_FAIL;
    // Variants of the other inertia source are queued when a frame first needs one.
    for (size_t key = 0; key < variants_.Count(); ++key)
        if (variants_.Prefiltered(key) == bigOutput) QueueMainProgram(key);
    if (variants_.Relief()) QueueReliefProgram();
    scaled_.EnsureProgram();
    debris_.QueuePrograms();
    return FF_SUCCESS;
}

float FXBase::RenderScaleFor(int viewportWidth, int viewportHeight) const {
    return pipeline::RenderScale(HasParam("Render_Scale"), ParamValue("Render_Scale", 0.0f), viewportWidth, viewportHeight);
}

// Past 4 million pixels the generic inertia reads the field the pipeline low-passed.
bool FXBase::BigOutput(const pipeline::RenderSize& render) const {
    return genericInertia_ && double(render.width) * double(render.height) > 4000000.0;
}

ffglex::FFGLShader& FXBase::QueueMainProgram(size_t key) {
    ffglex::FFGLShader* variant = variants_.At(key);
    ffglex::FFGLShader& program = variant ? *variant : shader;
    if (!program.Requested())
        program.Request(VertexShaderCode(), BuildFragmentSource(variant ? variants_.Source(key) : GetFragmentCode()));
    return program;
}

// The wrapper's comparison as it is written, so every value it sends one way goes here too.
bool FXBase::ReliefOn() const { return ParamValue("Studio_3D", 0.0f) > 0.001f; }

size_t FXBase::VariantKey(bool inertiaPrefiltered) const {
    MainVariants::Choice choice;
    choice.relief = ReliefOn();
    choice.prefiltered = inertiaPrefiltered;
    for (size_t i = 0; i < mainSwitches_.size() && i < MainVariants::kMaxSwitches; ++i) {
        // The raw value, as the program's uniform gets it: only a value at most 0.001 is off.
        const ffglqs::Param* p = FindParam(mainSwitches_[i].second);
        if (!(p && p->GetValue() <= 0.001f)) choice.switchesOn |= 1u << i;
    }
    return variants_.KeyOf(choice);
}

ffglex::FFGLShader& FXBase::QueueReliefProgram() {
    ffglex::FFGLShader& program = *variants_.Relief();
    if (!program.Requested()) program.Request(VertexShaderCode(), BuildFragmentSource(variants_.ReliefSource()));
    return program;
}

ffglex::FFGLShader& FXBase::VariantProgram(bool inertiaPrefiltered) {
    const size_t key = VariantKey(inertiaPrefiltered);
    ffglex::FFGLShader& variant = QueueMainProgram(key);
    // The general program gives the same picture; it is built only when a variant, or the
    // relief program a variant needs, fails, or there is no room for the effect's colour.
    const bool failed = variant.Failed() ||
                        (variants_.SplitsRelief(key) && (effectColourRefused_ || QueueReliefProgram().Failed()));
    return failed ? QueueMainProgram(variants_.Count()) : variant;
}

bool FXBase::MakeEffectColour(pipeline::RenderTarget& colour, int width, int height) {
    return pipeline::Remake(colour, width, height, GL_RGBA32F);
}

ffglex::FFGLShader* FXBase::ReliefFor(const ffglex::FFGLShader& program) {
    return variants_.SplitsRelief(program) ? &QueueReliefProgram() : nullptr;
}

ffglex::FFGLShader& FXBase::FrameProgram() {
    ffglex::FFGLShader& program = VariantProgram(lastPrefiltered_);
    framed_ = program.IsReady() ? &program : nullptr;
    return program;
}

void FXBase::ReleaseGL() {
    variants_.Release();
    effectColour_.Release();
    effectColourRefused_ = false;
    framesWithoutRelief_ = 0;
    unchanged_.Release();
    samplersMain_ = samplersPre_ = samplersState_ = samplersRelief_ = 0;
    framed_ = nullptr;
    stateProgram_.FreeGLResources();
    preProgram_.FreeGLResources();
    maskPasses_.Release();
    motionPass_.Release();
    physics_.Release();
    stabilisation_.Release();
    historyCapture_.Release();
    preTarget_.Release();
    preRow_.Release();
    stateMemory_.Release();
    scaled_.Release();
    debris_.Release();
    fields_.Release();
    perfLog_.Release();
    ReleasePassTimers();
}

GLuint FXBase::FieldName(const pipeline::TargetPair& pair, bool texture) const {
    if (!fields_.Exist() || !pair.Latest().IsReady()) return 0;
    return texture ? pair.Latest().GetTextureID() : pair.Latest().GetGLID();
}
