// The debris particle layer: 96 pieces that break off the effect's own picture at the edges
// of the moving body, fly, tumble, bounce off body, floor and frame sides, and are drawn as
// lit pieces over (or behind) the performer.
//
// The whole state lives on the GPU in two sets (A, B) of four 96 x 1 RGBA32F state textures
// and a 384 x 256 atlas; each frame reads the current set, writes the other and flips. The
// draw first bins the pieces into 16 x 16-pixel tiles of the debris target (one RGBA32UI
// texel per tile, a 96-bit mask, drawn as one rectangle of tiles per piece), so each pixel
// visits only the few pieces that can touch it.
// The draw is a plain copy of the effect's output over the whole viewport, then one point or quad
// per tile (debris/TileDraws.h): the piece program (one per material, debris/MaterialVariant.h,
// all built with the others) shades only the tiles whose mask names a piece.
// A program that fails to build keeps the layer off until Release; textures that cannot be
// made only skip the layer for that frame.
//
// In the frame it is the stage after the main pass that takes the main pass's picture when
// debris is on (and draws instead of the blit); its programs join the frame once built.
#pragma once

#include <GL/glew.h>

#include <cstdint>
#include <string>

#include "debris/Materials.h"
#include "ffgl/ffglex/FFGLScreenQuad.h"
#include "ffgl/ffglex/FFGLShader.h"
#include "pipeline/Pass.h"
#include "pipeline/TargetPool.h"

namespace debris {

inline constexpr int kPieces = 96;
inline constexpr int kAtlasWidth = 384, kAtlasHeight = 256;
inline constexpr int kStateTextures = 4;  // S0..S3; index 4 names a set's atlas
inline constexpr int kTilePixels = 16;    // the side of a tile of the piece masks

// Tiles along a side of the debris target of `pixels`.
inline constexpr int TileCount(int pixels) { return (pixels + kTilePixels - 1) / kTilePixels; }

// What one debris frame reads from the frame pipeline.
struct DebrisInputs {
    GLuint fieldTex = 0;   // mask field: r mask, g small blur, b large blur
    GLuint motionTex = 0;  // motion history in r; 0 without motion analysis
    GLuint physTex = 0;    // physics field written this frame: rg body velocity (x 1.6 = uv/s)
    float dt = 1.0f / 60.0f;
    float amount = 0.0f;   // `Debris`
    float collide = 1.0f;  // `Collide`
    float ground = 1.0f;   // `Ground`
    float inertia = 1.0f;  // `Inertia`
    int row = kSparks;     // material row 0..9
    GLint viewport[4] = {0, 0, 0, 0};  // the host's: the draw composites over it
};

}  // namespace debris

class DebrisLayer : public pipeline::Pass, public pipeline::MainOutput {
public:
    ~DebrisLayer() override = default;

    // Queues every program of the layer, all materials' draws included. A layer whose programs
    // do not build is only off: it never fails the instantiation.
    bool QueuePrograms(const pipeline::FrameSwitches& switches) override;
    bool QueuePrograms();
    // The layer joins the frame once its programs are built; the frame never waits for it.
    bool Settled(const pipeline::FrameContext& frame) override { return true; }
    // Simulates and draws when the main pass drew into the debris target.
    void Run(pipeline::FrameContext& frame) override;
    // With debris on: the debris target, once the layer can run this frame.
    const pipeline::RenderTarget* Claim(pipeline::FrameContext& frame) override;
    pipeline::MainTarget Kind() const override { return pipeline::MainTarget::Debris; }

    // Whether the debris path can run this frame at the render size, drawing material `row`:
    // makes the state on first need and takes the debris target from the shared pool. False
    // until the programs that row draws with are built by the program cache's steps (queued
    // on first need, or earlier by QueuePrograms), so a VJ who turns debris on sees the layer
    // join a few frames later instead of one frame that stalls the output.
    bool EnsureDebris(int renderWidth, int renderHeight, int row);
    // The target the main pass draws into on the debris path; null while there is none.
    const pipeline::RenderTarget* Target() const { return target_ ? &target_->target : nullptr; }
    // Simulates, updates the atlas, flips and draws. Only after EnsureDebris returned true in
    // this frame.
    void Render(const ffglex::FFGLScreenQuad& quad, const debris::DebrisInputs& in);
    // Composites the current pieces over the debris target into the bound (host) framebuffer
    // with the host viewport: bins them into the tile masks, then draws. Render's last step;
    // tests and benchmarks call it alone to draw one state again.
    void Draw(const ffglex::FFGLScreenQuad& quad, const debris::DebrisInputs& in);
    // GL clean-up: programs, target reference and textures; forgets the size and the failed
    // flag. The counters and the current set are CPU state and carry on.
    void Release() override;

    // Inspection.
    bool ProgramsFailed() const { return failed_; }
    bool ProgramsBuilt() const {
        return sim_.IsReady() && atlas_.IsReady() && bin_.IsReady() && drawEmpty_.IsReady() && DrawsBuilt();
    }
    bool StateExists() const;
    int PreparedWidth() const { return width_; }
    int PreparedHeight() const { return height_; }
    int CurrentSet() const { return current_; }
    // Set 0 (A) or 1 (B); k 0..3 is S0..S3, 4 the atlas. 0 while absent.
    GLuint StateTexture(int set, int k) const { return Slot(set, k).GetTextureID(); }
    GLuint StateFramebuffer(int set, int k) const { return Slot(set, k).GetGLID(); }
    // The tile masks of the last draw: TileCount(width) x TileCount(height), RGBA32UI.
    const pipeline::RenderTarget& PieceMasks() const { return masks_; }
    uint32_t FrameCounter() const { return counter_; }
    float Clock() const { return clock_; }
    float Seed() const { return seed_; }

protected:
    // Where the layer's texts and textures come from; a test overrides them to see a program
    // that does not build or a texture that cannot be made.
    virtual std::string SimulationText() const;
    virtual std::string DrawText(int row) const;
    // `index` counts the state textures in the order they are made: S0..S3 and the atlas of
    // set A, then of set B.
    virtual bool MakeStateTexture(pipeline::RenderTarget& texture, int index, int width, int height, GLenum format);
    virtual bool MakeTileMasks(pipeline::RenderTarget& masks, int width, int height);

private:
    bool BuildDraws();
    bool EnsureTargets(int renderWidth, int renderHeight);
    // The programs of one material row: all built or failed (queued ones put first in line).
    bool RowSettled(int row);
    bool RowBuilt(int row) const;
    bool DrawsBuilt() const;
    void ReleasePrograms();
    bool MakeState();
    void ReleaseState();
    const pipeline::RenderTarget& Slot(int set, int k) const { return sets_[set & 1][k]; }
    void Simulate(const ffglex::FFGLScreenQuad& quad, const debris::DebrisInputs& in, float aspect,
                  const debris::Material& mat);
    void UpdateAtlas(const ffglex::FFGLScreenQuad& quad, float aspect);
    void Bin(const debris::DebrisInputs& in, float aspect, const debris::Material& mat);
    void DrawPieces(const ffglex::FFGLScreenQuad& quad, const debris::DebrisInputs& in, float aspect,
                    const debris::Material& mat);

    ffglex::FFGLShader sim_;
    ffglex::FFGLShader atlas_;
    ffglex::FFGLShader bin_;
    // The piece draw of each material row; rows whose programs would be the same text share
    // the first one's (drawOf_ names it).
    ffglex::FFGLShader draws_[debris::kMaterialCount];
    int drawOf_[debris::kMaterialCount] = {};
    ffglex::FFGLShader drawEmpty_;  // the copy of the output under the piece draw
    bool failed_ = false;
    pipeline::PooledTarget* target_ = nullptr;
    pipeline::RenderTarget sets_[2][debris::kStateTextures + 1];
    pipeline::RenderTarget masks_;  // made with the debris target's size
    GLuint tileQuads_ = 0;          // the vertex array the tiles and bins are drawn with, made with the state
    int pointSide_ = 0;             // the largest tile side drawn as a point (debris/TileDraws.h)
    int current_ = 0;
    int width_ = 0, height_ = 0;
    uint32_t counter_ = 0;
    float clock_ = 0.0f;
    float seed_ = 1.0f;
};
