/*
 * Drives an FXBase effect as a host would, with the debris layer replaced by a subclass whose
 * faults a test can switch on. Open makes the float output framebuffer and the padded input
 * texture, builds the effect and initialises its GL with the perturbed host state in place. Before
 * each effect call ApplyHostState restores that state, and after it Check records every way the GL
 * state differs from it, so violations_ gathers leaks across calls until the harness is destroyed.
 */
#include "tests/gl/PipelineHarness.h"

#include <gtest/gtest.h>

#include <memory>

#include "headless/GLStateSnapshot.h"
#include "headless/HostGLState.h"
#include "tests/gl/GLTestSupport.h"
#include "tests/gl/ProgramBuilds.h"

namespace vrk::test {

namespace {
// A fragment text that cannot compile, because `missing` is never declared.
constexpr char kBrokenFragment[] = "#version 410 core\nout vec4 fragColor;\nvoid main() { fragColor = missing; }\n";
}  // namespace

std::string FaultyDebrisLayer::SimulationText() const {
    return faults.brokenSimulation ? kBrokenFragment : DebrisLayer::SimulationText();
}

std::string FaultyDebrisLayer::DrawText(int row) const {
    return row == faults.brokenDrawRow ? kBrokenFragment : DebrisLayer::DrawText(row);
}

// The refused index returns false before the base runs, so no texture of that index is made.
bool FaultyDebrisLayer::MakeStateTexture(pipeline::RenderTarget& texture, int index, int width, int height,
                                         GLenum format) {
    return index != faults.failTexture && DebrisLayer::MakeStateTexture(texture, index, width, height, format);
}

bool FaultyDebrisLayer::MakeTileMasks(pipeline::RenderTarget& masks, int width, int height) {
    return !faults.failTileMasks && DebrisLayer::MakeTileMasks(masks, width, height);
}

// The features and parameters have to be set before SetupEffect.
PipelineEffect::PipelineEffect(const EffectSetup& s) : FXBase(std::make_unique<FaultyDebrisLayer>()) {
    if (s.motionAnalysis) EnableMotionAnalysis();
    if (s.pre) EnablePre(s.preScale, 1036800.0, s.preFixedWidth, s.preFixedHeight);
    if (s.preRow >= 0) EnablePreRow(s.preRow, s.preRowTexels);
    if (s.state) EnableState(1.0f, s.stateRuns);
    if (s.history > 0) EnableHistory(s.history);
    if (s.ownMotionSens) AddParam(ffglqs::ParamRange::Create("Motion_Sens", 0.6f, {0.0f, 1.0f}));
    if (s.delayParam) AddParam(ffglqs::ParamRange::Create("Delay", 0.1f, {0.0f, 1.0f}));
    SetupEffect(s.text, s.make3D, 0, 0);
}

// A linear scan by exact name that stops at the first match; false for an unknown name, and also
// when the effect rejects the value.
bool PipelineEffect::Set(const std::string& name, float value) {
    for (FFUInt32 i = 0; i < GetNumParams(); ++i)
        if (GetParamInfo(i)->name == name) return SetFloatParameter(i, value) == FF_SUCCESS;
    return false;
}

// The attempt is counted even when it is refused; while refuseEffectColour is set the base is
// never called.
bool PipelineEffect::MakeEffectColour(pipeline::RenderTarget& colour, int width, int height) {
    ++effectColourAttempts;
    return !refuseEffectColour && FXBase::MakeEffectColour(colour, width, height);
}

bool PipelineHarness::Open(const EffectSetup& setup, const HarnessSize& size) {
    size_ = size;
    // A viewport size of 0 falls back to the output size, one dimension at a time.
    if (size_.viewportWidth == 0) size_.viewportWidth = size_.outputWidth;
    if (size_.viewportHeight == 0) size_.viewportHeight = size_.outputHeight;
    std::string error;
    if (!output_.Create(uint32_t(size_.outputWidth), uint32_t(size_.outputHeight), headless::FramebufferFormat::RGBA32F,
                        &error) ||
        !input_.Create(uint32_t(size_.inputWidth), uint32_t(size_.inputHeight), size_.padding, &error)) {
        ADD_FAILURE() << error;
        return false;
    }
    // The input starts out as transparent black, so a frame run before any Upload reads defined
    // texels.
    Upload(Uniform(size_.inputWidth, size_.inputHeight, 0, 0, 0, 0));
    fx_ = std::make_unique<PipelineEffect>(setup);
    ApplyHostState();
    const FFGLViewportStruct viewport{0, 0, uint32_t(size_.viewportWidth), uint32_t(size_.viewportHeight)};
    // If InitGL fails, the instance is released at once and initialised_ stays false, so Close
    // does not run DeInitGL a second time. The host objects stay until Close or the destructor.
    if (fx_->InitGL(&viewport) != FF_SUCCESS) {
        ADD_FAILURE() << "GL initialisation failed";
        fx_->DeInitGL();
        return false;
    }
    initialised_ = true;
    // Program builds are settled before Check, so their GL work is included in what InitGL is held
    // to.
    SettleProgramBuilds();
    Check("InitGL");
    return true;
}

void PipelineHarness::Close() {
    if (fx_ && initialised_) {
        ApplyHostState();
        fx_->DeInitGL();
        Check("DeInitGL");
    }
    initialised_ = false;
    fx_.reset();
    output_.Release();
    input_.Release();
}

PipelineHarness::~PipelineHarness() { Close(); }

// Needs a successful Open first. The host state is applied again before InitGL, so each call
// starts from the perturbed state and not from whatever DeInitGL left.
void PipelineHarness::ReleaseAndReinitialise() {
    ApplyHostState();
    fx_->DeInitGL();
    Check("DeInitGL");
    ApplyHostState();
    const FFGLViewportStruct viewport{0, 0, uint32_t(size_.viewportWidth), uint32_t(size_.viewportHeight)};
    EXPECT_EQ(fx_->InitGL(&viewport), FF_SUCCESS);
    SettleProgramBuilds();
    Check("InitGL");
}

// The perturbed host state: the pipeline must restore exactly what it found, not GL's defaults.
headless::HostGLState PipelineHarness::HostState() const {
    return headless::HostGLState(output_.Name(), size_.viewportWidth, size_.viewportHeight,
                                 headless::HostStateMode::Perturbed);
}

void PipelineHarness::ApplyHostState() {
    HostState().Apply(true);
}

void PipelineHarness::Check(const char* call) {
    // Each leak gets the call's name in front of it, one per line, and is appended to any earlier
    // ones.
    const headless::GLStateSnapshot expected = HostState().Expected(headless::CheckedTextureUnitCount());
    for (const std::string& leak : headless::GLStateSnapshot::Capture().DiffFrom(expected))
        violations_ += std::string(call) + ": " + leak + "\n";
}

FFUInt32 PipelineHarness::Frame(double hostTime) {
    FFGLTextureStruct texture = input_.Description();
    FFGLTextureStruct* list[1] = {&texture};
    ProcessOpenGLStruct frame{1, list, output_.Name()};
    return Frame(hostTime, &frame);
}

FFUInt32 PipelineHarness::Frame(double hostTime, ProcessOpenGLStruct* frame) {
    // The clear runs before ApplyHostState, so any state the clear changes is put back before the
    // effect runs.
    output_.Clear(0.0f, 0.0f, 0.0f, 0.0f);
    fx_->SetTime(hostTime);
    ApplyHostState();
    const FFUInt32 result = fx_->ProcessOpenGL(frame);
    Check("ProcessOpenGL");
    return result;
}

std::vector<uint8_t> Uniform(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    std::vector<uint8_t> p(size_t(w) * size_t(h) * 4);
    for (size_t i = 0; i < p.size(); i += 4) {
        p[i] = r;
        p[i + 1] = g;
        p[i + 2] = b;
        p[i + 3] = a;
    }
    return p;
}

std::vector<float> ReadFloats(GLuint framebuffer, int w, int h) {
    std::vector<float> pixels(size_t(w) * size_t(h) * 4);
    // Both bindings are saved and put back, so the caller's framebuffer state is unchanged after
    // the read.
    GLint draw = 0, read = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_FLOAT, pixels.data());
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(draw));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(read));
    return pixels;
}

}  // namespace vrk::test
