#include "pipeline/InertiaGate.h"

#include <algorithm>

#include "glsl/pass_inertia_gate_pool.h"
#include "glsl/pass_inertia_gate_spread.h"
#include "pipeline/FieldTargets.h"
#include "pipeline/PassSupport.h"

namespace pipeline {

namespace {

// The taps' disc: 0.04 picture heights. One per cent more covers a GPU's sine and cosine
// (good to about 2^-11) and the rounding of the offsets many times over.
constexpr float kTapReach = 0.04f * 1.01f;
// The main pass draws at a resolution whose aspect the frame knows only to rounding; the gate
// allows for a little more, so that the wrapper's comparison holds at either.
constexpr float kAspectSlack = 1.0f + 1e-5f;

}  // namespace

bool InertiaGatePass::QueuePrograms(const FrameSwitches& switches) {
    return !switches.genericInertia || (QueueQuadProgram(pool_, vrk::glsl::pass_inertia_gate_pool) &&
                                        QueueQuadProgram(spread_, vrk::glsl::pass_inertia_gate_spread));
}

void InertiaGatePass::Release() {
    pool_.FreeGLResources();
    spread_.FreeGLResources();
    cells_.Release();
    alongX_.Release();
    grid_ = {};
}

void InertiaGatePass::Run(FrameContext& frame) {
    // Only a frame whose wrapper takes the taps: the framework's inertia on, and no field
    // prefiltered for a big output.
    if (!frame.switches.genericInertia || !(frame.params.inertia > 0.0f) || frame.outputs.inertia) return;
    const FieldTargets& fields = *frame.fields;
    if (!fields.phys.Exists()) return;
    // The main pass draws at the render size into a stage's target, or at the host's viewport.
    const float render = float(frame.render.height) / float(std::max(frame.render.width, 1));
    const float host = float(frame.host.Height()) / float(std::max(frame.host.Width(), 1));
    const GLuint gate = Draw(*frame.quad, fields.phys.Latest().GetTextureID(), fields.Width(), fields.Height(),
                             std::max(render, host) * kAspectSlack);
    if (!gate) return;
    frame.outputs.inertiaGate = gate;
    frame.outputs.inertiaGateGrid = grid_;
}

bool InertiaGatePass::EnsureTargets(int cellsX, int cellsY) {
    if (cells_.IsReady() && alongX_.IsReady() && cells_.GetWidth() == cellsX && cells_.GetHeight() == cellsY)
        return true;
    if (Remake(cells_, cellsX, cellsY, GL_RGBA8) && Remake(alongX_, cellsX, cellsY, GL_RGBA8)) return true;
    cells_.Release();
    alongX_.Release();
    return false;
}

void InertiaGatePass::Spread(const ffglex::FFGLScreenQuad& quad, const RenderTarget& from, const RenderTarget& to,
                             int axis, float texels, float reach) {
    TargetScope scope(to);
    ffglex::ScopedShaderBinding program(spread_.GetGLID());
    spread_.Set("quietTex", int(kUnitInput));
    spread_.Set("axis", axis);
    spread_.Set("texels", texels);
    spread_.Set("reach", reach);
    BindUnit(kUnitInput, from.GetTextureID());
    quad.Draw();
}

GLuint InertiaGatePass::Draw(const ffglex::FFGLScreenQuad& quad, GLuint physField, int fieldWidth, int fieldHeight,
                             float widestAspect) {
    grid_ = {};
    if (!pool_.IsReady() || !spread_.IsReady() || fieldWidth <= 0 || fieldHeight <= 0 || !(widestAspect > 0.0f))
        return 0;
    if (!EnsureTargets((fieldWidth + kCellTexels - 1) / kCellTexels, (fieldHeight + kCellTexels - 1) / kCellTexels))
        return 0;
    {
        TargetScope scope(cells_);
        ffglex::ScopedShaderBinding program(pool_.GetGLID());
        pool_.Set("physTex", int(kUnitInput));
        pool_.Set("blockTexels", kCellTexels);
        BindUnit(kUnitInput, physField);
        quad.Draw();
    }
    // Along x the disc is wider in uv by the aspect.
    Spread(quad, cells_, alongX_, 0, float(fieldWidth), kTapReach * widestAspect);
    Spread(quad, alongX_, cells_, 1, float(fieldHeight), kTapReach);
    UnbindUnits({kUnitInput});
    grid_ = {float(fieldWidth) / kCellTexels, float(fieldHeight) / kCellTexels, widestAspect};
    return cells_.GetTextureID();
}

}  // namespace pipeline
