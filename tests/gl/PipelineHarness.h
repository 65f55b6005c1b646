// An FXBase effect driven in-process the way the host drives a plugin: the host's GL state is
// put in place before every call and compared afterwards, the input is a padded texture and
// the output a float framebuffer, so fields and pictures can be read back exactly.
#pragma once

#include <GL/glew.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/FXBase.h"
#include "headless/HostFramebuffer.h"
#include "headless/HostGLState.h"
#include "headless/InputTexture.h"

namespace vrk::test {

inline constexpr char kPassThroughText[] = "void main()\n{\n\tfragColor = texture( inputTexture, i_uv );\n}\n";

struct EffectSetup {
    std::string text = kPassThroughText;
    bool motionAnalysis = false;
    bool ownMotionSens = false;  // declares Motion_Sens itself: no framework motion parameters
    bool pre = false;
    float preScale = 0.5f;
    int preFixedWidth = 0, preFixedHeight = 0;
    bool state = false;
    int stateRuns = 1;
    int history = 0;
    bool delayParam = false;  // declares `Delay` (seconds between history captures)
    bool make3D = false;      // Studio_3D and the 3D relief
    int preRow = -1, preRowTexels = 0;  // a pre row as the main program's FxPreRow block
};

// What a test can refuse the debris layer, to see its failure paths.
struct DebrisFaults {
    bool brokenSimulation = false;  // the simulation program gets a text that cannot compile
    int failTexture = -1;           // the state texture of this creation index (0..9) is refused
    int brokenDrawRow = -1;         // the piece draw of this material row cannot compile
    bool failTileMasks = false;
};

class FaultyDebrisLayer : public DebrisLayer {
public:
    DebrisFaults faults;

protected:
    std::string SimulationText() const override;
    std::string DrawText(int row) const override;
    bool MakeStateTexture(pipeline::RenderTarget& texture, int index, int width, int height, GLenum format) override;
    bool MakeTileMasks(pipeline::RenderTarget& masks, int width, int height) override;
};

class PipelineEffect : public FXBase {
public:
    explicit PipelineEffect(const EffectSetup& setup);
    // Faults the debris layer meets from its next programs and textures on.
    DebrisFaults& DebrisFaultsToMeet() { return static_cast<FaultyDebrisLayer&>(Debris()).faults; }
    // By exact name; false when the effect has no such parameter.
    bool Set(const std::string& name, float value);

    // Refuses the relief program's colour target, as a GL without room for it does; counts
    // the frames' attempts to make one.
    bool refuseEffectColour = false;
    int effectColourAttempts = 0;

protected:
    bool MakeEffectColour(pipeline::RenderTarget& colour, int width, int height) override;
};

struct HarnessSize {
    int outputWidth = 480, outputHeight = 270;  // host framebuffer
    int viewportWidth = 0, viewportHeight = 0;  // GL viewport and instantiation; 0: the output's
    int inputWidth = 480, inputHeight = 270;
    headless::TexturePadding padding = headless::TexturePadding::None;
};

class PipelineHarness {
public:
    // Makes the host objects and instantiates the effect. Fails the test on any error.
    bool Open(const EffectSetup& setup, const HarnessSize& size = {});
    void Close();  // GL release of the instance, then the host objects
    ~PipelineHarness();

    void Upload(const std::vector<uint8_t>& rgbaBottomUp) { input_.Upload(rgbaBottomUp.data()); }
    // One host frame at this host time, after clearing the output to transparent black.
    FFUInt32 Frame(double hostTime);
    // A frame with a description of the caller's making (bad input).
    FFUInt32 Frame(double hostTime, ProcessOpenGLStruct* frame);
    void SetBarPhase(float phase) { fx_->SetBeatInfo(120.0f, phase); }

    PipelineEffect& Fx() { return *fx_; }
    headless::HostFramebuffer& Output() { return output_; }
    headless::InputTexture& Input() { return input_; }
    FFGLTextureStruct InputDescription() const { return input_.Description(); }
    // Every difference from the host's state after a call, one per line; empty when none.
    const std::string& Violations() const { return violations_; }
    void ReleaseAndReinitialise();

private:
    void Check(const char* call);
    void ApplyHostState();
    headless::HostGLState HostState() const;

    HarnessSize size_;
    headless::HostFramebuffer output_;
    headless::InputTexture input_;
    std::unique_ptr<PipelineEffect> fx_;
    bool initialised_ = false;
    std::string violations_;
};

// RGBA8 texels, bottom row first.
std::vector<uint8_t> Uniform(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a);
// Reads a framebuffer's colour attachment as floats, bottom row first.
std::vector<float> ReadFloats(GLuint framebuffer, int w, int h);

}  // namespace vrk::test
