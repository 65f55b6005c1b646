/*
 * Runs the debris particle layer on the GPU. Its programs are queued once and polled each frame by
 * RowSettled; if any of them fails, all are freed and failed_ stays set until Release. The state
 * lives in sets_: particle stage textures plus an atlas, read from set current_ and written to set
 * current_ ^ 1. Render advances the clock and seed, Simulate writes each stage into the other set,
 * UpdateAtlas does the same for the atlas, and current_ flips. Draw then bins the pieces into
 * per-tile bit masks and draws an empty pass and the tiled piece pass in the host viewport.
 */
#include "debris/DebrisLayer.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>

#include "debris/DebrisClock.h"
#include "debris/MaterialVariant.h"
#include "debris/TileDraws.h"
#include "glsl/debris_atlas.h"
#include "glsl/debris_bin.h"
#include "glsl/debris_bin_vertex.h"
#include "glsl/debris_draw.h"
#include "glsl/debris_draw_empty.h"
#include "glsl/debris_sim.h"
#include "glsl/debris_tile_vertex.h"
#include "pipeline/PassSupport.h"

using namespace debris;
using pipeline::BindUnit;
using pipeline::RenderTarget;
using pipeline::TargetScope;
using pipeline::UnbindUnits;

namespace {

// The units of the debris programs' samplers, one each; all emptied after each pass.
enum : GLuint { kFx = 0, kS0 = 1, kS1 = 2, kS2 = 3, kS3 = 4, kPhys = 5, kField = 6, kMotion = 7, kAtlas = 8, kMasks = 9 };

// A row outside 0..kMaterialCount-1 is clamped to the nearest material rather than indexing past
// drawOf_.
int ClampRow(int row) { return std::clamp(row, 0, kMaterialCount - 1); }

// One tile in uv, for the bin.
void SetTileSize(ffglex::FFGLShader& program, const RenderTarget& fx) {
    // The x and y of one tile are divided by the target's own width and height, since the target
    // is generally not square.
    program.Set("tileSize", float(kTilePixels) / float(fx.GetWidth()), float(kTilePixels) / float(fx.GetHeight()));
}

// OR as the logic operation while it lives, for the tile masks' pieces; the host's operation and
// switch come back after.
class ScopedLogicOr {
public:
    // enable_ is constructed before this body runs, so the logic operation is switched on before
    // the mode is saved and set to OR.
    ScopedLogicOr() : enable_(GL_COLOR_LOGIC_OP) {
        glGetIntegerv(GL_LOGIC_OP_MODE, &mode_);
        glLogicOp(GL_OR);
    }
    // The mode is put back here in the body; enable_ is destroyed only afterwards.
    ~ScopedLogicOr() { glLogicOp(GLenum(mode_)); }
    ScopedLogicOr(const ScopedLogicOr&) = delete;
    ScopedLogicOr& operator=(const ScopedLogicOr&) = delete;

private:
    ffglex::ScopedEnable enable_;
    GLint mode_ = GL_COPY;
};

// The debris draws: their fragment stage with the tile quads' vertex stage (debris_tile_vertex).
bool QueueTileProgram(ffglex::FFGLShader& program, const char* fragment) {
    // Only the fragment text differs between the materials' draws; all of them share the tile
    // vertex stage.
    return pipeline::QueueProgram(program, vrk::glsl::debris_tile_vertex, fragment);
}

// An ivec2 uniform of the current program, which FFGLShader has no setter for.
void SetInt2(ffglex::FFGLShader& program, std::string_view name, int x, int y) {
    // A negative location, as for a uniform the program lacks, skips the upload.
    const GLint at = program.FindUniform(name);
    if (at >= 0) glUniform2i(at, x, y);
}

// The viewport the draws' fragments find their uv in.
void SetViewportRect(ffglex::FFGLShader& program, const DebrisInputs& in) {
    program.Set("viewportRect", float(in.viewport[0]), float(in.viewport[1]), float(in.viewport[2]), float(in.viewport[3]));
}

// What the tile quads read: the masks on kMasks and the sizes the quads' edges are worked out from.
void SetTileQuads(ffglex::FFGLShader& program, const RenderTarget& fx, const DebrisInputs& in) {
    program.Set("binTex", int(kMasks));
    SetInt2(program, "targetSize", fx.GetWidth(), fx.GetHeight());
    SetInt2(program, "viewportSize", in.viewport[2], in.viewport[3]);
    SetViewportRect(program, in);
}

}  // namespace

std::string DebrisLayer::SimulationText() const { return vrk::glsl::debris_sim; }

// Each material row's draw program is the shared debris_draw text, specialised by MaterialVariant
// with that row's material.
std::string DebrisLayer::DrawText(int row) const { return MaterialVariant(vrk::glsl::debris_draw, MaterialAt(row)); }

bool DebrisLayer::MakeStateTexture(RenderTarget& texture, int, int width, int height, GLenum format) {
    return texture.Initialise(width, height, format);
}

bool DebrisLayer::MakeTileMasks(RenderTarget& masks, int width, int height) {
    return pipeline::Remake(masks, width, height, GL_RGBA32UI);
}

// Always reports true. A queue that fails sets failed_, which RowSettled then reports.
bool DebrisLayer::QueuePrograms(const pipeline::FrameSwitches&) {
    QueuePrograms();
    return true;
}

bool DebrisLayer::QueuePrograms() {
    // Queuing happens once: once sim_ has been requested, or after a failure, this returns at once
    // with !failed_.
    if (failed_ || sim_.Requested()) return !failed_;
    const std::string sim = SimulationText();
    if (pipeline::QueueQuadProgram(sim_, sim.c_str()) && pipeline::QueueQuadProgram(atlas_, vrk::glsl::debris_atlas) &&
        pipeline::QueueProgram(bin_, vrk::glsl::debris_bin_vertex, vrk::glsl::debris_bin) &&
        pipeline::QueueQuadProgram(drawEmpty_, vrk::glsl::debris_draw_empty) && BuildDraws())
        return true;
    // If any program cannot be queued, all of them are dropped, so no partial set is kept.
    ReleasePrograms();
    failed_ = true;
    return false;
}

bool DebrisLayer::RowSettled(int row) {
    if (failed_) return false;
    QueuePrograms();
    // Only the programs this row needs must be built; other materials' draws may still be
    // compiling.
    const bool built = pipeline::AllSettled(sim_, atlas_, bin_, drawEmpty_, draws_[drawOf_[ClampRow(row)]]);
    // Any program of the layer that fails turns it off, whichever material it draws.
    bool anyFailed = sim_.Failed() || atlas_.Failed() || bin_.Failed() || drawEmpty_.Failed();
    for (const ffglex::FFGLShader& draw : draws_) anyFailed |= draw.Failed();
    if (anyFailed) {
        ReleasePrograms();
        failed_ = true;
        return false;
    }
    // False while any needed program is still building, true once all of them are, for this row.
    return built;
}

bool DebrisLayer::RowBuilt(int row) const {
    return sim_.IsReady() && atlas_.IsReady() && bin_.IsReady() && drawEmpty_.IsReady() &&
           draws_[drawOf_[ClampRow(row)]].IsReady();
}

// A row whose variant text equals an earlier row's shares that row's program through drawOf_, so
// each distinct text is compiled once. For example, if rows 0 and 2 give the same text, drawOf_[2]
// is 0 and draws_[2] is never queued.
bool DebrisLayer::BuildDraws() {
    std::string texts[kMaterialCount];
    for (int row = 0; row < kMaterialCount; ++row) {
        texts[row] = DrawText(row);
        drawOf_[row] = row;
        for (int earlier = 0; earlier < row; ++earlier)
            if (texts[earlier] == texts[row]) {
                drawOf_[row] = earlier;
                break;
            }
        if (drawOf_[row] == row && !QueueTileProgram(draws_[row], texts[row].c_str())) return false;
    }
    return true;
}

bool DebrisLayer::DrawsBuilt() const {
    // Goes through drawOf_, so a shared program is checked once for each row that uses it.
    for (int row = 0; row < kMaterialCount; ++row)
        if (!draws_[drawOf_[row]].IsReady()) return false;
    return true;
}

void DebrisLayer::ReleasePrograms() {
    sim_.FreeGLResources();
    atlas_.FreeGLResources();
    bin_.FreeGLResources();
    drawEmpty_.FreeGLResources();
    for (ffglex::FFGLShader& draw : draws_) draw.FreeGLResources();
}

bool DebrisLayer::StateExists() const {
    if (!tileQuads_) return false;
    for (const auto& set : sets_)
        for (const RenderTarget& t : set)
            if (!t.IsReady()) return false;
    return true;
}

bool DebrisLayer::MakeState() {
    // A partial set is never used: all ten are made again together.
    ReleaseState();
    // index counts every texture across all sets and is passed to MakeStateTexture as its slot.
    int index = 0;
    for (auto& set : sets_) {
        for (int k = 0; k <= kStateTextures; ++k, ++index) {
            // Within a set, the first kStateTextures slots are kPieces x 1 RGBA32F particle stages
            // and the last slot is the RGBA8 atlas.
            const bool atlas = k == kStateTextures;
            const bool ok = atlas ? MakeStateTexture(set[k], index, kAtlasWidth, kAtlasHeight, GL_RGBA8)
                                  : MakeStateTexture(set[k], index, kPieces, 1, GL_RGBA32F);
            if (!ok) {
                ReleaseState();
                return false;
            }
        }
    }
    // They are cleared only after every texture exists, so the first simulation reads zeros from
    // both sets.
    for (auto& set : sets_)
        for (RenderTarget& t : set) pipeline::ClearTarget(t);
    // The tile quads need no vertex data: the vertex stage makes them from its instance and
    // vertex index. GL's core profile still draws only with a vertex array bound.
    glGenVertexArrays(1, &tileQuads_);
    if (!tileQuads_) {
        ReleaseState();
        return false;
    }
    // LargestPointSide is read once here, together with the state, and kept in pointSide_ for
    // DrawTiles.
    pointSide_ = LargestPointSide();
    return true;
}

void DebrisLayer::ReleaseState() {
    for (auto& set : sets_)
        for (RenderTarget& t : set) t.Release();
    if (tileQuads_) glDeleteVertexArrays(1, &tileQuads_);
    // StateExists checks tileQuads_ first, so zeroing it marks the state as gone.
    tileQuads_ = 0;
    pointSide_ = 0;
}

bool DebrisLayer::EnsureDebris(int renderWidth, int renderHeight, int row) {
    // Programs come first: no target or state is made while the row's programs are still building
    // or have failed.
    if (renderWidth <= 0 || renderHeight <= 0 || !RowSettled(row)) return false;
    return EnsureTargets(renderWidth, renderHeight);
}

bool DebrisLayer::EnsureTargets(int renderWidth, int renderHeight) {
    // The pooled render target is acquired on every call. The rest is remade only when the state
    // is missing, the masks are gone or the size has changed.
    if (!pipeline::AcquirePooled(target_, renderWidth, renderHeight)) return false;
    const bool state = StateExists();
    if (state && masks_.IsReady() && width_ == renderWidth && height_ == renderHeight) return true;
    // Existing state is kept across a resize, since the particle textures and the atlas do not
    // depend on the render size; only the masks do.
    if (!state && !MakeState()) return false;
    // The masks are cleared and written by every draw.
    if (!MakeTileMasks(masks_, TileCount(renderWidth), TileCount(renderHeight))) {
        masks_.Release();
        return false;
    }
    width_ = renderWidth;
    height_ = renderHeight;
    return true;
}

void DebrisLayer::Release() {
    ReleasePrograms();
    pipeline::ReleasePooled(target_);
    ReleaseState();
    masks_.Release();
    width_ = height_ = 0;
    // Clearing failed_ lets the next RowSettled queue the programs afresh.
    failed_ = false;
}

const RenderTarget* DebrisLayer::Claim(pipeline::FrameContext& frame) {
    if (!frame.debrisWanted) return nullptr;
    // Claims the debris target only when the frame wants debris and the row's programs and
    // textures are ready; otherwise it returns null.
    return EnsureDebris(frame.render.width, frame.render.height, *frame.debrisRow) ? Target() : nullptr;
}

void DebrisLayer::Run(pipeline::FrameContext& frame) {
    // Runs only when this frame's main target is the debris target.
    if (frame.where != pipeline::MainTarget::Debris) return;
    const pipeline::FieldTargets& fields = *frame.fields;
    DebrisInputs in;
    in.fieldTex = fields.smooth.Latest().GetTextureID();
    // With motion analysis off, motionTex is 0. Simulate then sets useMotion to 0 and binds the
    // field texture on the motion unit.
    in.motionTex = frame.switches.motionAnalysis ? fields.motion.Latest().GetTextureID() : 0;
    in.physTex = fields.phys.Latest().GetTextureID();
    in.dt = frame.dt;
    in.amount = frame.params.debris;
    in.collide = frame.params.collide;
    in.ground = frame.params.ground;
    in.inertia = frame.params.inertia;
    in.row = *frame.debrisRow;
    std::copy(std::begin(frame.host.viewport), std::end(frame.host.viewport), in.viewport);
    Render(*frame.quad, in);
}

void DebrisLayer::Render(const ffglex::FFGLScreenQuad& quad, const DebrisInputs& in) {
    // Every pass needs the target, the row's programs, the state and the masks. If any is missing,
    // the frame is skipped and neither the clock, the seed nor current_ advances.
    if (!target_ || !target_->target.IsReady() || !RowBuilt(in.row) || !StateExists() || !masks_.IsReady()) return;
    const RenderTarget& fx = target_->target;
    // A target under one pixel high takes the fixed 1.7778 rather than dividing by zero.
    const float aspect = fx.GetHeight() < 1 ? 1.7778f : float(fx.GetWidth()) / float(fx.GetHeight());
    const Material& mat = MaterialAt(in.row);

    // Clock, counter and seed advance before the passes, so Simulate and the draw see this frame's
    // values.
    clock_ = AdvanceParticleClock(clock_, in.dt);
    ++counter_;
    // With counter_ at 9974, 9974 % 9973 = 1 gives seed 1.61803, the same as counter_ 1.
    seed_ = DebrisSeed(counter_);

    Simulate(quad, in, aspect, mat);
    UpdateAtlas(quad, aspect);
    // The flip must come after both writes to the other set and before Draw, so that Draw reads
    // the state just simulated.
    current_ ^= 1;
    Draw(quad, in);
}

void DebrisLayer::Draw(const ffglex::FFGLScreenQuad& quad, const DebrisInputs& in) {
    // Repeats Render's checks, so Draw does nothing unless everything it reads is ready.
    if (!target_ || !target_->target.IsReady() || !RowBuilt(in.row) || !StateExists() || !masks_.IsReady()) return;
    const RenderTarget& fx = target_->target;
    const float aspect = fx.GetHeight() < 1 ? 1.7778f : float(fx.GetWidth()) / float(fx.GetHeight());
    const Material& mat = MaterialAt(in.row);
    Bin(in, aspect, mat);
    // Only the piece pass runs under the host's viewport; Bin runs before it, outside this scope.
    ffglex::ScopedViewport host(in.viewport[0], in.viewport[1], in.viewport[2], in.viewport[3]);
    DrawPieces(quad, in, aspect, mat);
}

void DebrisLayer::Simulate(const ffglex::FFGLScreenQuad& quad, const DebrisInputs& in, float aspect,
                           const Material& mat) {
    // Reads set current_ and writes set next: one quad draw per stage, each into its own slot,
    // with `stage` naming the slot being written.
    const int next = current_ ^ 1;
    {
        ffglex::ScopedShaderBinding program(sim_.GetGLID());
        sim_.Set("fxTex", int(kFx));
        sim_.Set("s0Tex", int(kS0));
        sim_.Set("s1Tex", int(kS1));
        sim_.Set("s2Tex", int(kS2));
        sim_.Set("s3Tex", int(kS3));
        sim_.Set("physTex", int(kPhys));
        sim_.Set("fieldTex", int(kField));
        sim_.Set("motionTex", int(kMotion));
        sim_.Set("useMotion", in.motionTex ? 1.0f : 0.0f);
        sim_.Set("dt", in.dt);
        sim_.Set("seed", seed_);
        sim_.Set("aspect", aspect);
        sim_.Set("inertia", in.inertia);
        sim_.Set("amount", in.amount);
        sim_.Set("mFloor", in.ground);
        sim_.Set("mG", mat.mG);
        sim_.Set("mTau", mat.mTau);
        sim_.Set("mInherit", mat.mInherit);
        sim_.Set("mPop", mat.mPop);
        sim_.Set("mSpin", mat.mSpin);
        sim_.Set("mLife", mat.mLife);
        sim_.Set("mSizeMin", mat.mSizeMin);
        sim_.Set("mSizeMax", mat.mSizeMax);
        sim_.Set("mSpawn", mat.mSpawn);
        sim_.Set("mDrip", mat.mDrip);
        sim_.Set("mTurb", mat.mTurb);
        sim_.Set("mSizeBy", mat.mSizeBy);
        sim_.Set("mRest", mat.mRest);
        sim_.Set("mFric", mat.mFric);
        // The host's collide amount scales the material's own collision factor.
        sim_.Set("mCollide", in.collide * mat.mCollide);
        BindUnit(kFx, target_->target.GetTextureID());
        for (int k = 0; k < kStateTextures; ++k) BindUnit(kS0 + GLuint(k), StateTexture(current_, k));
        BindUnit(kPhys, in.physTex);
        BindUnit(kField, in.fieldTex);
        // With no motion texture, the field texture is bound on kMotion as well, and useMotion is
        // 0.
        BindUnit(kMotion, in.motionTex ? in.motionTex : in.fieldTex);
        for (int k = 0; k < kStateTextures; ++k) {
            sim_.Set("stage", float(k));
            TargetScope scope(Slot(next, k));
            quad.Draw();
        }
    }
    // Emptying every unit after the pass keeps these textures from staying bound for the host or
    // the next pass.
    UnbindUnits({kFx, kS0, kS1, kS2, kS3, kPhys, kField, kMotion});
}

void DebrisLayer::UpdateAtlas(const ffglex::FFGLScreenQuad& quad, float aspect) {
    // The atlas reads the previous atlas from set current_ and the fresh stages 0 and 2 from set
    // next, so it must run after Simulate.
    const int next = current_ ^ 1;
    {
        ffglex::ScopedShaderBinding program(atlas_.GetGLID());
        atlas_.Set("fxTex", int(kFx));
        atlas_.Set("prevAtlas", int(kAtlas));
        atlas_.Set("s0Tex", int(kS0));
        atlas_.Set("s2Tex", int(kS2));
        atlas_.Set("aspect", aspect);
        BindUnit(kFx, target_->target.GetTextureID());
        BindUnit(kAtlas, StateTexture(current_, kStateTextures));
        BindUnit(kS0, StateTexture(next, 0));
        BindUnit(kS2, StateTexture(next, 2));
        TargetScope scope(Slot(next, kStateTextures));
        quad.Draw();
    }
    UnbindUnits({kFx, kAtlas, kS0, kS2});
}

void DebrisLayer::Bin(const DebrisInputs& in, float aspect, const Material& mat) {
    {
        ffglex::ScopedShaderBinding program(bin_.GetGLID());
        bin_.Set("s0Tex", int(kS0));
        bin_.Set("s1Tex", int(kS1));
        bin_.Set("s2Tex", int(kS2));
        bin_.Set("s3Tex", int(kS3));
        bin_.Set("aspect", aspect);
        bin_.Set("lastDt", in.dt);
        bin_.Set("mStretch", mat.mStretch);
        bin_.Set("mExpand", mat.mExpand);
        bin_.Set("mFlutA", mat.mFlutA);
        bin_.Set("mFlutW", mat.mFlutW);
        bin_.Set("mShape", int(mat.mShape));
        SetTileSize(bin_, target_->target);
        // tileCount is the masks' size, one texel per tile.
        SetInt2(bin_, "tileCount", masks_.GetWidth(), masks_.GetHeight());
        for (int k = 0; k < kStateTextures; ++k) BindUnit(kS0 + GLuint(k), StateTexture(current_, k));
        TargetScope scope(masks_);
        static constexpr GLuint kNoPieces[4] = {0u, 0u, 0u, 0u};
        // The masks are cleared to no bits before the OR draw, because OR can only set bits, never
        // clear them.
        glClearBufferuiv(GL_COLOR, 0, kNoPieces);
        // One rectangle of tiles per piece (debris_bin_vertex), its bit ORed into each tile it
        // counts in: the vertex stage makes the rectangles from the instance and vertex index.
        ffglex::ScopedVAOBinding rectangles(tileQuads_);
        ScopedLogicOr logicOr;
        // kPieces instances of a four-vertex strip, one tile rectangle per piece.
        glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, kPieces);
    }
    UnbindUnits({kS0, kS1, kS2, kS3});
}

void DebrisLayer::DrawPieces(const ffglex::FFGLScreenQuad& quad, const DebrisInputs& in, float aspect,
                             const Material& mat) {
    const RenderTarget& fx = target_->target;
    // The count handed to DrawTiles is the masks' texel count, one for each tile.
    const GLsizei tiles = GLsizei(masks_.GetWidth()) * GLsizei(masks_.GetHeight());
    {
        // Every pixel first as if no piece touched it; the piece draw then writes its tiles over.
        ffglex::ScopedShaderBinding program(drawEmpty_.GetGLID());
        drawEmpty_.Set("fxTex", int(kFx));
        SetViewportRect(drawEmpty_, in);
        BindUnit(kFx, fx.GetTextureID());
        quad.Draw();
    }
    ffglex::ScopedVAOBinding tileQuads(tileQuads_);
    {
        // Values the material fixes are constants of its program: their setters find no uniform.
        ffglex::FFGLShader& draw = draws_[drawOf_[ClampRow(in.row)]];
        ffglex::ScopedShaderBinding program(draw.GetGLID());
        draw.Set("fxTex", int(kFx));
        draw.Set("atlasTex", int(kAtlas));
        draw.Set("s0Tex", int(kS0));
        draw.Set("s1Tex", int(kS1));
        draw.Set("s2Tex", int(kS2));
        draw.Set("s3Tex", int(kS3));
        SetTileQuads(draw, fx, in);
        draw.Set("aspect", aspect);
        draw.Set("ptime", clock_);
        draw.Set("lastDt", in.dt);
        draw.Set("mLife", mat.mLife);
        draw.Set("mStretch", mat.mStretch);
        draw.Set("mExpand", mat.mExpand);
        draw.Set("mTwinkle", mat.mTwinkle);
        draw.Set("mAdditive", mat.mAdditive);
        draw.Set("mQuant", mat.mQuant);
        draw.Set("mFlutA", mat.mFlutA);
        draw.Set("mFlutW", mat.mFlutW);
        draw.Set("mShape", int(mat.mShape));
        BindUnit(kFx, fx.GetTextureID());
        // When reached through Render, set current_ is the one just written, since the flip came
        // before Draw.
        BindUnit(kAtlas, StateTexture(current_, kStateTextures));
        for (int k = 0; k < kStateTextures; ++k) BindUnit(kS0 + GLuint(k), StateTexture(current_, k));
        BindUnit(kMasks, masks_.GetTextureID());
        DrawTiles(draw, tiles, pointSide_);
    }
    UnbindUnits({kFx, kAtlas, kS0, kS1, kS2, kS3, kMasks});
}
