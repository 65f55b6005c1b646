// What one frame's passes share: the host's input and view, the parameters read for this host
// call, the sizes and decisions worked out from them, the clocks, the analysis fields, what
// earlier passes leave for later ones, and the report. The framework makes one for each host
// frame; nothing in it outlives that call.
#pragma once

#include <GL/glew.h>

#include <cstdint>
#include <optional>

#include "ffgl/ffglex/FFGLScreenQuad.h"
#include "pipeline/FieldTargets.h"
#include "pipeline/FrameMath.h"
#include "pipeline/FrameParameters.h"
#include "pipeline/FrameReport.h"
#include "pipeline/RenderTarget.h"
#include "pipeline/UnchangedInput.h"

namespace pipeline {

class PreRowBlock;

// The host's input texture as the host describes it, and the part of it holding the picture.
struct HostInput {
    GLuint texture = 0;
    uint32_t width = 0, height = 0, hardwareWidth = 0, hardwareHeight = 0;
    float maxU = 1.0f, maxV = 1.0f;
};

// What the host had in force when the frame began: the frame leaves it so at every hook and
// after every pass.
struct HostView {
    GLint viewport[4] = {0, 0, 0, 0};
    GLint drawFramebuffer = 0, readFramebuffer = 0;

    int Width() const { return viewport[2]; }
    int Height() const { return viewport[3]; }
    static HostView Current();
    void Restore() const;
};

// What the effect switched on in its constructor and setup; fixed for the instance's life.
struct FrameSwitches {
    bool motionAnalysis = false;
    bool motionReveal = false;    // the framework declared the motion parameters
    bool genericInertia = false;  // the framework's inertia in the wrapper
    bool brand = false;           // the logo hooks run around the main draw
    int32_t autoDebrisMaterial = 0;
};

// Where the wrapper finds a pixel's cell of the inertia gate (its uniform fxInertiaGateGrid).
struct InertiaGateGrid {
    float cellsPerUvX = 0.0f, cellsPerUvY = 0.0f;
    float widestAspect = 0.0f;  // the largest resolution.y / resolution.x the cells allow for
};

// What passes leave for the effect's programs drawn after them; 0 where a pass has nothing.
struct PassOutputs {
    GLuint reveal = 0;
    GLuint inertia = 0;  // the prefiltered inertia field, for big outputs
    GLuint inertiaGate = 0;  // where the wrapper's inertia taps cannot move a pixel
    InertiaGateGrid inertiaGateGrid;
    GLuint history[4] = {0, 0, 0, 0};  // echo i, 0 the newest
    float historyAge[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    int historyCount = 0;  // 0: no echoes
    GLuint preTable = 0;
    Size preSize;
    const PreRowBlock* preRow = nullptr;
    GLuint state = 0;
    Size stateSize;
    float stateDt = 1.0f / 60.0f;
};

struct FrameContext {
    HostInput input;
    HostView host;
    FrameParameters params;
    FrameSwitches switches;
    Size fieldSize;  // for the viewport given at initialisation or the last resize
    double now = 0.0;  // host time
    float barPhase = 0.0f;  // the host's

    // Worked out by Decide.
    float scale = 1.0f;
    RenderSize render;
    bool bigOutput = false;  // the inertia reads the field prefiltered for outputs over 4 Mpx
    float maskMode = 0.0f;   // 0 alpha, 1 luma key, 2 full frame
    bool reveal = false;     // the motion reveal is active
    bool stabilise = false;
    std::optional<int> debrisRow;  // the material row the debris draws with, none when off
    bool debrisWanted = false;

    // Clocks, set by the frame runner before the first pass. The passes before the physics
    // step use the frame step of the previous frame, the rest this frame's.
    float previousDt = 1.0f / 60.0f;
    float dt = 1.0f / 60.0f;
    float beatClock = 0.0f;

    const ffglex::FFGLScreenQuad* quad = nullptr;
    // Draws the input as it comes: what a frame shows while programs it needs are being built.
    UnchangedInput* unchanged = nullptr;
    FieldTargets* fields = nullptr;
    FrameReport* report = nullptr;
    // The input every pass reads: the host's, then the stabilised one once that exists.
    GLuint working = 0;
    PassOutputs outputs;
    // Where the main pass draws: a stage's target, or the host's framebuffer (null).
    MainTarget where = MainTarget::Host;
    const RenderTarget* mainTarget = nullptr;

    // Render scale, render size, big-output flag, mask mode and the stabilisation and reveal
    // decisions, from the host view, the parameters and the switches.
    void Decide();
    // The share of the new picture the stabilisation and the mask smoothing take per frame:
    // 1 - (0.9 x Edge_Smooth)^(60 dt), with the previous frame's step.
    float Amin() const;
};

}  // namespace pipeline
