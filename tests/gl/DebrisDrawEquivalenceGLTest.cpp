// The tile-masked debris draw, one program per material, against the draw it replaced (every
// pixel visiting all 96 pieces, kept in tests/gl/reference_passes/debris), both reading the
// same debris target, state and atlas: recorded frames of the built-in clip for every
// material, and odd states, sizes and viewports written straight into the layer. With the uv
// worked out from the pixel's centre in both, the 8-bit pictures must be equal; against the
// screen quad's interpolated uv, which rounds differently, no byte may move by more than one.
//
// Also the masks themselves: a piece is named where it can draw and where its floor shadow can
// show, and nowhere far from both, so the saving is real; and the tile quads the draws are made
// of: every pixel of a tile with pieces shaded once, by its own tile's quad, over the plain copy.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "debris/DebrisLayer.h"
#include "debris/Materials.h"
#include "debris/TileDraws.h"
#include "ffgl/ffglex/FFGLScopedBindings.h"
#include "glsl/debris_tile_vertex.h"
#include "headless/SyntheticClip.h"
#include "pipeline/PassSupport.h"
#include "tests/gl/GLTestSupport.h"
#include "tests/gl/PipelineHarness.h"
#include "tests/gl/ProgramBuilds.h"
#include "tests/gl/reference_passes/debris/ReferenceDebrisDraw.h"

namespace {

using namespace debris;
using vrk::test::ReadFloats;
using vrk::test::ReferenceUv;

constexpr float kDt = 1.0f / 60.0f;

std::vector<uint8_t> ReadBytes(GLuint framebuffer, int w, int h) {
    std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 4);
    ffglex::ScopedFBOBinding bind(framebuffer);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// The shipped draw and the reference, each into an 8-bit and, when asked, a float target that
// holds the viewport at its origin, compared over the whole target. Both are cleared first to a
// colour no draw gives (not premultiplied), so that a pixel the shipped draw leaves out, or one
// it writes outside the viewport, shows.
class DrawComparison {
public:
    bool Open() { return quad_.Initialise() && reference_.Build(); }
    void Close() {
        for (pipeline::RenderTarget* t : {&bytes_[0], &bytes_[1], &floats_[0], &floats_[1]}) t->Release();
        reference_.Release();
        quad_.Release();
    }

    // Fails the calling test when the 8-bit pictures differ (against the quad's uv: by more than
    // one); returns the largest float difference (0 without floats).
    float Compare(DebrisLayer& layer, const DebrisInputs& in, const std::string& what, bool floats,
                  ReferenceUv uv = ReferenceUv::PixelCentre) {
        const int w = in.viewport[0] + in.viewport[2], h = in.viewport[1] + in.viewport[3];
        if (bytes_[0].GetWidth() != w || bytes_[0].GetHeight() != h) {
            for (int k = 0; k < 2; ++k) {
                EXPECT_TRUE(pipeline::Remake(bytes_[k], w, h, GL_RGBA8));
                EXPECT_TRUE(pipeline::Remake(floats_[k], w, h, GL_RGBA32F));
            }
        }
        ffglex::ScopedViewport keep(0, 0, w, h);
        for (int k = 0; k < 2; ++k) {
            for (const pipeline::RenderTarget* t : {&bytes_[k], &floats_[k]}) {
                if (t == &floats_[k] && !floats) continue;
                ffglex::ScopedFBOBinding bind(t->GetGLID());
                static constexpr GLfloat kUnwritten[4] = {1.0f, 0.0f, 1.0f, 0.25f};
                glClearBufferfv(GL_COLOR, 0, kUnwritten);
                if (k == 0)
                    layer.Draw(quad_, in);
                else
                    reference_.Draw(quad_, layer, in, uv);
            }
        }
        const std::vector<uint8_t> shipped = ReadBytes(bytes_[0].GetGLID(), w, h), want = ReadBytes(bytes_[1].GetGLID(), w, h);
        size_t differing = 0, first = 0;
        int worst = 0;
        for (size_t i = 0; i < shipped.size(); ++i) {
            const int d = std::abs(int(shipped[i]) - int(want[i]));
            if (d && !differing++) first = i;
            worst = std::max(worst, d);
        }
        const std::string where = what + ": " + std::to_string(differing) + " bytes differ, by up to " + std::to_string(worst) +
                                  "; first at pixel " + std::to_string(first / 4 % size_t(w)) + "," +
                                  std::to_string(first / 4 / size_t(w)) + " channel " + std::to_string(first % 4);
        if (uv == ReferenceUv::PixelCentre)
            EXPECT_EQ(differing, 0u) << where;
        else
            EXPECT_LE(worst, 1) << where;
        if (!floats) return 0.0f;
        const std::vector<float> a = ReadFloats(floats_[0].GetGLID(), w, h), b = ReadFloats(floats_[1].GetGLID(), w, h);
        float largest = 0.0f;
        for (size_t i = 0; i < a.size(); ++i) largest = std::max(largest, std::fabs(a[i] - b[i]));
        return largest;
    }

    // The reference's float picture, drawn in the float target of the last Compare's size.
    std::vector<float> ReferenceFloats(DebrisLayer& layer, const DebrisInputs& in) {
        const int w = in.viewport[0] + in.viewport[2], h = in.viewport[1] + in.viewport[3];
        ffglex::ScopedViewport keep(0, 0, w, h);
        ffglex::ScopedFBOBinding bind(floats_[1].GetGLID());
        pipeline::ClearTarget(floats_[1]);
        reference_.Draw(quad_, layer, in);
        return ReadFloats(floats_[1].GetGLID(), w, h);
    }

private:
    ffglex::FFGLScreenQuad quad_;
    vrk::test::ReferenceDebrisDraw reference_;
    pipeline::RenderTarget bytes_[2], floats_[2];
};

DebrisInputs DrawInputs(int row, int viewportW, int viewportH) {
    DebrisInputs in;
    in.dt = kDt;
    in.row = row;
    in.viewport[2] = viewportW;
    in.viewport[3] = viewportH;
    return in;
}

int LivePieces(const DebrisLayer& layer) {
    const std::vector<float> s1 = ReadFloats(layer.StateFramebuffer(layer.CurrentSet(), 1), kPieces, 1);
    int live = 0;
    for (int i = 0; i < kPieces; ++i) live += s1[size_t(i) * 4] > 0.0f;
    return live;
}

// ---- Recorded frames of the built-in clip ---------------------------------------------------

struct ClipCase {
    const char* name;
    int width, height;
    float renderScale;  // option: 1 Full, 3 50%
    std::vector<int> rows;
};

// The figure walks through the frame and sheds pieces off its moving edges; from the fourth
// frame on, every other frame's draw is compared.
TEST(DebrisDrawEquivalence, RecordedClipFramesOfEveryMaterial) {
    VRK_REQUIRE_GL();
    const ClipCase cases[] = {
        {"200 x 113", 200, 113, 1.0f, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"250 x 141 at 50%", 250, 141, 3.0f, {kSparks, kDigital, kWater, kLight, kGasFire}},
    };
    for (const ClipCase& c : cases) {
        SCOPED_TRACE(c.name);
        vrk::test::EffectSetup setup;
        setup.motionAnalysis = true;
        vrk::test::PipelineHarness h;
        ASSERT_TRUE(h.Open(setup, {c.width, c.height, 0, 0, c.width, c.height}));
        DrawComparison compare;
        ASSERT_TRUE(compare.Open());
        const vrk::headless::SyntheticClip clip(uint32_t(c.width), uint32_t(c.height), 30.0);
        h.Fx().Set("Render_Scale", c.renderScale);
        h.Fx().Set("Debris", 1.0f);
        double time = 1.0;
        for (int row : c.rows) {
            h.Fx().Set("Material", float(row + 2));
            int live = 0;
            for (uint64_t frame = 0; frame < 9; ++frame) {
                h.Upload(clip.Frame(frame + 7 * uint64_t(row)));
                ASSERT_EQ(h.Frame(time += 1.0 / 30.0), FF_SUCCESS);
                ASSERT_EQ(h.Fx().LastFrame().mainTarget, pipeline::MainTarget::Debris);
                if (frame < 4 || frame % 2) continue;
                DebrisLayer& layer = h.Fx().Debris();
                live += LivePieces(layer);
                const std::string what = "material row " + std::to_string(row) + ", frame " + std::to_string(frame);
                compare.Compare(layer, DrawInputs(row, c.width, c.height), what, false);
                compare.Compare(layer, DrawInputs(row, c.width, c.height), what + ", the quad's uv", false, ReferenceUv::Quad);
            }
            EXPECT_GT(live, 0) << "material row " << row << ": the walking figure sheds pieces";
        }
        EXPECT_EQ(h.Violations(), "");
        compare.Close();
        h.Close();
    }
}

// The clip as vrkhost render plays it (30 fps, from its first frame), compared from frame 25 on,
// where the debris has built up: most pieces alive, many of them streaking across the frame.
// Sparks every frame at a size whose tiles cut the frame unevenly, the other materials at a few.
TEST(DebrisDrawEquivalence, SteadyClipFramesWhereTheDebrisHasBuiltUp) {
    VRK_REQUIRE_GL();
    const struct {
        int width, height;
        std::vector<int> rows;
        int every;  // compare every n-th frame from 25 on
    } cases[] = {
        {472, 266, {kSparks}, 1},
        {240, 135, {kFragment, kSolid, kLeafPaper, kWater, kViscous, kGasFire, kLight, kSandDust, kDigital}, 5},
    };
    for (const auto& c : cases) {
        for (int row : c.rows) {
            const std::string name = std::to_string(c.width) + " x " + std::to_string(c.height) + ", material row " + std::to_string(row);
            SCOPED_TRACE(name);
            vrk::test::EffectSetup setup;
            setup.motionAnalysis = true;
            vrk::test::PipelineHarness h;
            ASSERT_TRUE(h.Open(setup, {c.width, c.height, 0, 0, c.width, c.height}));
            DrawComparison compare;
            ASSERT_TRUE(compare.Open());
            const vrk::headless::SyntheticClip clip(uint32_t(c.width), uint32_t(c.height), 30.0);
            h.Fx().Set("Debris", 1.0f);
            h.Fx().Set("Material", float(row + 2));
            int live = 0, compared = 0;
            for (int frame = 1; frame <= 40; ++frame) {
                h.Upload(clip.Frame(uint64_t(frame - 1)));
                ASSERT_EQ(h.Frame(double(frame - 1) / 30.0), FF_SUCCESS);
                ASSERT_EQ(h.Fx().LastFrame().mainTarget, pipeline::MainTarget::Debris);
                if (frame < 25 || (frame - 25) % c.every) continue;
                DebrisLayer& layer = h.Fx().Debris();
                live += LivePieces(layer);
                ++compared;
                DebrisInputs in = DrawInputs(row, c.width, c.height);
                in.dt = 1.0f / 30.0f;
                compare.Compare(layer, in, name + ", frame " + std::to_string(frame), false);
            }
            // The built-up state: on average more than half of the pieces alive.
            EXPECT_GT(live, compared * kPieces / 2);
            EXPECT_EQ(h.Violations(), "");
            compare.Close();
            h.Close();
        }
    }
}

// ---- Odd states and sizes -------------------------------------------------------------------

// A tiny deterministic generator, so the states are the same on every platform.
class Rand {
public:
    explicit Rand(uint32_t seed) : s_(seed) {}
    float operator()(float lo, float hi) {
        s_ ^= s_ << 13, s_ ^= s_ >> 17, s_ ^= s_ << 5;
        return lo + (hi - lo) * float(s_ >> 8) / float(1u << 24);
    }

private:
    uint32_t s_;
};

// The four state textures' texels, piece i at texel i.
struct PieceState {
    std::array<std::vector<float>, kStateTextures> s{std::vector<float>(kPieces * 4, 0.0f), std::vector<float>(kPieces * 4, 0.0f),
                                                      std::vector<float>(kPieces * 4, 0.0f), std::vector<float>(kPieces * 4, 0.0f)};
    // One piece: (x, y, vx, vy), (life, grav, ang, spin), (size, sd, spawned, lifeS), (z, vz, tilt, tspd).
    void Set(int i, std::array<float, 16> v) {
        for (int k = 0; k < kStateTextures; ++k)
            for (int c = 0; c < 4; ++c) s[k][size_t(i) * 4 + c] = v[size_t(k) * 4 + c];
    }
};

std::array<float, 16> RandomPiece(Rand& r, float x, float y, float life) {
    return {x, y, r(-2.0f, 2.0f), r(-2.0f, 2.0f), life, 2.0f, r(-7.0f, 7.0f), 1.0f, r(0.002f, 0.05f), r(0.0f, 97.0f), 0.0f,
            1.0f, r(-1.1f, 3.0f), 0.0f, r(-7.0f, 7.0f), 0.0f};
}

using StateFn = std::function<PieceState()>;

struct OddState {
    const char* name;
    StateFn make;
};

const OddState kOddStates[] = {
    {"no live pieces",
     [] {
         // Dead pieces sit right over the picture and on the floor: none may draw or shade.
         PieceState p;
         Rand r(3);
         for (int i = 0; i < kPieces; ++i) p.Set(i, RandomPiece(r, r(0.0f, 1.0f), r(0.0f, 0.2f), i % 2 ? 0.0f : -r(0.0f, 1.0f)));
         return p;
     }},
    {"many pieces near the floor",
     [] {
         PieceState p;
         Rand r(5);
         for (int i = 0; i < kPieces; ++i) {
             // Some too young to shade (life below 0.001), some just above the shadow's height.
             const float life = i % 7 == 0 ? r(1e-5f, 1e-3f) : r(0.01f, 1.0f);
             std::array<float, 16> v = RandomPiece(r, r(-0.1f, 1.1f), r(-0.05f, 0.25f), life);
             if (i % 3 == 0) v[2] = v[3] = 0.0f;  // settled
             if (i % 4 == 0) v[12] = 0.0f;        // at the body's depth
             p.Set(i, v);
         }
         return p;
     }},
    {"pieces at the frame edges and corners",
     [] {
         PieceState p;
         Rand r(7);
         const float xs[] = {-0.15f, 0.0f, 0.002f, 0.5f, 0.998f, 1.0f, 1.15f};
         const float ys[] = {-0.15f, 0.0f, 0.003f, 0.5f, 0.997f, 1.0f, 1.3f};
         for (int i = 0; i < kPieces; ++i) p.Set(i, RandomPiece(r, xs[i % 7], ys[(i / 7) % 7], r(0.05f, 1.0f)));
         return p;
     }},
    {"random pieces, some dead",
     [] {
         PieceState p;
         Rand r(11);
         for (int i = 0; i < kPieces; ++i) p.Set(i, RandomPiece(r, r(-0.2f, 1.2f), r(-0.2f, 1.35f), r(-0.3f, 1.0f)));
         return p;
     }},
};

struct OddSize {
    int width, height;              // the debris target
    int viewportW, viewportH;       // the host's
    int viewportX = 0, viewportY = 0;
};

class DebrisDrawOddInputs : public ::testing::Test {
protected:
    void SetUp() override {
        VRK_REQUIRE_GL();
        ASSERT_TRUE(compare_.Open());
    }
    void TearDown() override {
        compare_.Close();
        layer_.Release();
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }

    // A picture with every kind of alpha, and an atlas of premultiplied noise.
    void Prepare(int w, int h) {
        ASSERT_TRUE(layer_.QueuePrograms());
        vrk::test::SettleProgramBuilds();
        ASSERT_TRUE(layer_.EnsureDebris(w, h, kSparks));
        Rand r(uint32_t(w * 7919 + h));
        std::vector<uint8_t> picture(size_t(w) * h * 4);
        for (size_t i = 0; i < picture.size(); i += 4) {
            const float a = (i / 4) % 5 == 0 ? 0.0f : r(0.0f, 1.0f);
            for (int c = 0; c < 3; ++c) picture[i + c] = uint8_t(std::lround(r(0.0f, a) * 255.0f));
            picture[i + 3] = uint8_t(std::lround(a * 255.0f));
        }
        {
            ffglex::Scoped2DTextureBinding bind(layer_.Target()->GetTextureID());
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, picture.data());
        }
        std::vector<uint8_t> atlas(size_t(kAtlasWidth) * kAtlasHeight * 4);
        for (size_t i = 0; i < atlas.size(); i += 4) {
            const float a = r(0.0f, 1.0f);
            for (int c = 0; c < 3; ++c) atlas[i + c] = uint8_t(std::lround(r(0.0f, a) * 255.0f));
            atlas[i + 3] = uint8_t(std::lround(a * 255.0f));
        }
        ffglex::Scoped2DTextureBinding bind(layer_.StateTexture(layer_.CurrentSet(), kStateTextures));
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kAtlasWidth, kAtlasHeight, GL_RGBA, GL_UNSIGNED_BYTE, atlas.data());
    }
    void Write(const PieceState& p) {
        for (int k = 0; k < kStateTextures; ++k) {
            ffglex::Scoped2DTextureBinding bind(layer_.StateTexture(layer_.CurrentSet(), k));
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kPieces, 1, GL_RGBA, GL_FLOAT, p.s[size_t(k)].data());
        }
    }

    DebrisLayer layer_;
    DrawComparison compare_;
};

TEST_F(DebrisDrawOddInputs, EveryMaterialOnOddStatesAndSizes) {
    const OddSize sizes[] = {{1, 1, 1, 1},       {3, 2, 3, 2},         {7, 5, 14, 10},        {16, 16, 16, 16},
                             {17, 15, 17, 15},   {40, 23, 80, 46},     {161, 90, 161, 90},    {33, 100, 33, 100},
                             {17, 15, 17, 15, 3, 2}, {40, 23, 80, 46, 9, 4}, {120, 68, 160, 90, 5, 7}};
    float largest = 0.0f;
    for (const OddSize& size : sizes) {
        Prepare(size.width, size.height);
        for (const OddState& state : kOddStates) {
            Write(state.make());
            for (int row = 0; row < kMaterialCount; ++row) {
                const std::string what = std::to_string(size.width) + " x " + std::to_string(size.height) + " in " +
                                         std::to_string(size.viewportW) + " x " + std::to_string(size.viewportH) + " at " +
                                         std::to_string(size.viewportX) + "," + std::to_string(size.viewportY) + ", " +
                                         state.name + ", material row " + std::to_string(row);
                DebrisInputs in = DrawInputs(row, size.viewportW, size.viewportH);
                in.viewport[0] = size.viewportX;
                in.viewport[1] = size.viewportY;
                largest = std::max(largest, compare_.Compare(layer_, in, what, true));
                // The quad's uv on the last state, which has pieces all over the frame.
                if (&state == &kOddStates[std::size(kOddStates) - 1])
                    compare_.Compare(layer_, in, what + ", the quad's uv", false, ReferenceUv::Quad);
            }
        }
    }
    // A floor shadow left out of a mask is below 2^-24. Each material's own program lets the
    // compiler regroup a few operations of the lit materials, which moves some results by one
    // float step (2^-24 below 1); the 8-bit pictures above stay equal.
    EXPECT_LE(largest, std::ldexp(1.0f, -23));
}

// ---- The masks ------------------------------------------------------------------------------

constexpr int kW = 160, kH = 90;
constexpr float kAspect = float(kW) / float(kH);

std::vector<uint32_t> ReadMasks(const DebrisLayer& layer) {
    const pipeline::RenderTarget& masks = layer.PieceMasks();
    std::vector<uint32_t> words(size_t(masks.GetWidth()) * masks.GetHeight() * 4);
    ffglex::ScopedFBOBinding bind(masks.GetGLID());
    glReadPixels(0, 0, masks.GetWidth(), masks.GetHeight(), GL_RGBA_INTEGER, GL_UNSIGNED_INT, words.data());
    return words;
}

// A tile's rectangle in P space (x in picture heights).
struct TileRect {
    float x0, y0, x1, y1;
};
TileRect Tile(int tx, int ty) {
    const float t = float(kTilePixels);
    return {tx * t / kH, ty * t / kH, (tx + 1) * t / kH, (ty + 1) * t / kH};
}
float Gap(float v, float lo, float hi) { return std::max({lo - v, v - hi, 0.0f}); }

TEST_F(DebrisDrawOddInputs, MasksNameAPieceWhereItDrawsOrShadesAndNowhereElse) {
    Prepare(kW, kH);
    ASSERT_EQ(layer_.PieceMasks().GetWidth(), TileCount(kW));
    ASSERT_EQ(layer_.PieceMasks().GetHeight(), TileCount(kH));
    // Piece 40 flies high in the frame; piece 77 lies on the floor. Both still, face-on, z 0.
    const float size = 0.02f;
    const float high[2] = {0.3f, 0.6f}, low[2] = {0.7f, 0.04f};
    PieceState p;
    p.Set(40, {high[0], high[1], 0, 0, 0.8f, 2.2f, 0, 0, size, 5.0f, 0, 1, 0, 0, 0, 0});
    p.Set(77, {low[0], low[1], 0, 0, 0.8f, 2.2f, 0, 0, size, 5.0f, 0, 1, 0, 0, 0, 0});
    Write(p);
    compare_.Compare(layer_, DrawInputs(kSparks, kW, kH), "two pieces", false);
    const std::vector<uint32_t> masks = ReadMasks(layer_);
    const Material& m = MaterialAt(kSparks);
    const float ext = size * 1.7f * (1.0f + m.mExpand);  // still: no stretch or motion term
    for (int ty = 0; ty < TileCount(kH); ++ty)
        for (int tx = 0; tx < TileCount(kW); ++tx) {
            const uint32_t* word = &masks[(size_t(ty) * TileCount(kW) + tx) * 4];
            SCOPED_TRACE("tile " + std::to_string(tx) + "," + std::to_string(ty));
            EXPECT_EQ(word[0] & ~(1u << 8), 0u);  // piece 40 is bit 8 of word 1, 77 bit 13 of word 2
            EXPECT_EQ(word[1] & ~(1u << 8), 0u);
            EXPECT_EQ(word[2] & ~(1u << 13), 0u);
            EXPECT_EQ(word[3], 0u);
            const TileRect r = Tile(tx, ty);
            for (int k = 0; k < 2; ++k) {
                const float* at = k == 0 ? high : low;
                const bool bit = k == 0 ? (word[1] >> 8) & 1u : (word[2] >> 13) & 1u;
                const float dx = Gap(at[0] * kAspect, r.x0, r.x1), dy = Gap(at[1], r.y0, r.y1);
                const bool reach = std::hypot(dx, dy) <= ext;
                // The floor shadow, at its strongest over the tile's part of the bottom band.
                double strongest = 0.0;
                if (r.y0 < 0.08f && at[1] - 0.03f < 0.2f) {
                    const double sy = 5.0 * Gap(0.03f, r.y0, std::min(r.y1, 0.08f));
                    const double hgt = std::max(at[1] - 0.03f, 0.0f);
                    strongest = 0.5 * std::exp(-(dx * dx + sy * sy) / (2.0 * size * size) - 12.0 * hgt);
                }
                if (reach || strongest > 1e-7) {
                    EXPECT_TRUE(bit) << "piece " << k << (reach ? " reaches" : " shades") << " this tile";
                }
                // Away from the disc and its shadow the tile is left out.
                if (strongest < 1e-8 && std::hypot(dx, dy) > ext + 0.01f) {
                    EXPECT_FALSE(bit) << "piece " << k;
                }
            }
        }
}

// The masks are ORed together with the logic operation: the host's operation and its switch are
// found as they were, whichever they were, and the masks are the same whatever the host had.
TEST_F(DebrisDrawOddInputs, TheMasksLeaveTheHostsLogicOperationAsTheyFoundIt) {
    Prepare(kW, kH);
    Write(kOddStates[3].make());
    const DebrisInputs in = DrawInputs(kSparks, kW, kH);
    ffglex::FFGLScreenQuad quad;
    pipeline::RenderTarget output;
    ASSERT_TRUE(quad.Initialise() && output.Initialise(kW, kH, GL_RGBA8));
    const struct {
        GLenum mode;
        bool on;
    } hosts[] = {{GL_COPY, false}, {GL_XOR, false}, {GL_AND, true}};
    std::vector<uint32_t> first;
    for (const auto& host : hosts) {
        glLogicOp(host.mode);
        if (host.on) glEnable(GL_COLOR_LOGIC_OP);
        {
            ffglex::ScopedFBOBinding bind(output.GetGLID());
            ffglex::ScopedViewport keep(0, 0, kW, kH);
            layer_.Draw(quad, in);
        }
        GLint after = 0;
        glGetIntegerv(GL_LOGIC_OP_MODE, &after);
        EXPECT_EQ(GLenum(after), host.mode);
        EXPECT_EQ(glIsEnabled(GL_COLOR_LOGIC_OP), GLboolean(host.on));
        glDisable(GL_COLOR_LOGIC_OP);
        const std::vector<uint32_t> masks = ReadMasks(layer_);
        if (first.empty()) first = masks;
        EXPECT_EQ(masks, first);
    }
    glLogicOp(GL_COPY);
    output.Release();
    quad.Release();
}

// A spark's streak and a stretched drop fill a thin part of their reach disc, and their masks
// follow the travel: every pixel the reference draws them on lies in a tile that names them,
// and tiles well off the travel are left out. One piece at a time, high above the floor, fast
// and slow, young and fading (its blob), diagonal and straight.
TEST_F(DebrisDrawOddInputs, StreaksAndDropsAreMaskedAlongTheirTravel) {
    constexpr int w = 320, h = 180, piece = 50;
    const float aspect = float(w) / float(h);
    Prepare(w, h);
    // Sizes large against a tile, straight travel and a few offsets within a tile, so that a
    // capsule short of the shape leaves some drawn pixel in a tile without the piece.
    struct Case {
        const char* what;
        int row;
        float x, vx, vy, life, size;
    } cases[] = {
        {"fast spark", kSparks, 0.47f, 1.3f, -0.9f, 0.8f, 0.05f},
        {"large spark", kSparks, 0.44f, 0.0f, 0.5f, 0.9f, 0.2f},
        {"large spark", kSparks, 0.46f, 0.0f, -0.5f, 0.9f, 0.2f},
        {"large spark", kSparks, 0.48f, 0.0f, 0.5f, 0.6f, 0.2f},
        {"fading spark", kSparks, 0.47f, -0.3f, 0.0f, 0.15f, 0.15f},
        {"spark at rest", kSparks, 0.47f, 0.0f, 0.0f, 0.9f, 0.06f},
        {"spark barely moving", kSparks, 0.47f, 1e-4f, 0.0f, 0.9f, 0.06f},
        {"fast drop", kWater, 0.47f, -1.5f, 1.1f, 0.9f, 0.06f},
        {"large drop", kWater, 0.47f, 0.5f, 0.0f, 0.9f, 0.2f},
        {"large drop", kWater, 0.44f, 0.0f, 0.3f, 0.9f, 0.2f},
        {"fading viscous drop", kViscous, 0.47f, 0.0f, -0.4f, 0.2f, 0.15f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PieceState p;
        p.Set(piece, {c.x, 0.55f, c.vx, c.vy, c.life, 2.2f, 0.7f, 0, c.size, 5.0f, 0, 1, 0, 0, 0.3f, 0});
        Write(p);
        const DebrisInputs in = DrawInputs(c.row, w, h);
        compare_.Compare(layer_, in, c.what, false);
        const std::vector<uint32_t> masks = ReadMasks(layer_);
        const std::vector<float> with = compare_.ReferenceFloats(layer_, in);
        p.s[1][size_t(piece) * 4] = 0.0f;  // dead: the picture without it
        Write(p);
        const std::vector<float> without = compare_.ReferenceFloats(layer_, in);
        const int tilesX = TileCount(w);
        const auto named = [&](int tx, int ty) { return (masks[(size_t(ty) * tilesX + tx) * 4 + 1] >> (piece - 32)) & 1u; };
        int drawn = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                bool differs = false;
                for (int k = 0; k < 4; ++k) differs |= with[(size_t(y) * w + x) * 4 + k] != without[(size_t(y) * w + x) * 4 + k];
                if (!differs) continue;
                ++drawn;
                ASSERT_TRUE(named(x / kTilePixels, y / kTilePixels)) << "pixel " << x << "," << y;
            }
        EXPECT_GT(drawn, 0);
        // Off the travel: a tile whose centre lies farther than a tile and five sizes from the
        // segment the piece travels along (its reach disc may be far larger) is left out.
        const float cx = c.x * aspect, cy = 0.55f;
        const float vxP = c.vx * aspect, vyP = c.vy, spd = std::hypot(vxP, vyP);
        const float reach = 0.3f * spd;  // well past the streak's length at these speeds
        for (int ty = 0; ty < TileCount(h); ++ty)
            for (int tx = 0; tx < tilesX; ++tx) {
                const float px = (tx + 0.5f) * kTilePixels / h, py = (ty + 0.5f) * kTilePixels / h;
                float t = 0.0f;
                if (spd > 0.0f) t = std::clamp(((px - cx) * vxP + (py - cy) * vyP) / spd, -reach, reach);
                const float ex = spd > 0.0f ? vxP / spd : 0.0f, ey = spd > 0.0f ? vyP / spd : 0.0f;
                const float off = std::hypot(px - cx - t * ex, py - cy - t * ey);
                if (off > 0.75f * kTilePixels / h + 5.0f * c.size) {
                    EXPECT_FALSE(named(tx, ty)) << "tile " << tx << "," << ty;
                }
            }
    }
}

// ---- The tile quads -------------------------------------------------------------------------

// Counts each pixel's shading by the tile quads, with the mask the quad carried.
constexpr char kCountingFragment[] =
    "#version 410 core\n"
    "flat in uvec3 pieces;\n"
    "out vec4 shaded;\n"
    "void main() { shaded = vec4( 1.0, vec3( pieces ) ); }\n";

// The draws' vertex stage alone, drawn as the layer draws it (DrawTiles), adding up what a
// counting fragment stage writes: every pixel of the viewport whose tile's mask names a piece is
// shaded exactly once, by the point or quad of a tile whose rectangle holds the pixel's centre
// (worked out here in exact integers from the debris target's tiles, as the bin sees them), and
// with that mask; the pixels of empty tiles and everything outside the viewport are left alone.
// So with square tiles drawn as points up to the GL's largest, up to 20 pixels (32-pixel tiles
// become quads), and as quads only. Mask words hold their tile's number; every fourth tile is
// empty. The host's GL_PROGRAM_POINT_SIZE, on in every other run, is found as it was.
TEST(DebrisTileQuads, EveryViewportPixelIsShadedOnceByItsOwnTile) {
    VRK_REQUIRE_GL();
    struct Case {
        int targetW, targetH;
        int viewport[4];
    } cases[] = {
        {1, 1, {0, 0, 1, 1}},          {16, 16, {0, 0, 16, 16}},     {17, 15, {3, 2, 17, 15}},
        {7, 5, {0, 0, 14, 10}},        {40, 23, {9, 4, 80, 46}},     {161, 90, {5, 7, 161, 90}},
        {120, 68, {0, 0, 160, 90}},    // 75 %: tile edges fall between the viewport's pixels
        {125, 71, {1, 1, 250, 141}},   // 50 %
        {64, 36, {2, 3, 20, 15}},      // tiles narrower than a pixel: some shade none
        {1440, 810, {0, 0, 1920, 1080}},
        {60, 34, {0, 0, 120, 68}},     // 32-pixel squares
    };
    ffglex::FFGLShader counting;
    ASSERT_TRUE(counting.Compile(vrk::glsl::debris_tile_vertex, kCountingFragment));
    GLuint quads = 0;
    glGenVertexArrays(1, &quads);
    ASSERT_NE(quads, 0u);
    const int largest = LargestPointSide();
    ASSERT_GT(largest, 32) << "the GL draws no point as wide as a tile";
    std::vector<std::pair<Case, int>> runs;  // a case, and the largest side drawn as a point
    for (const Case& c : cases)
        for (const int pointLimit : {largest, 20, 0}) runs.emplace_back(c, pointLimit);
    for (size_t run = 0; run < runs.size(); ++run) {
        const auto& [c, pointLimit] = runs[run];
        const bool hostPointSize = run % 2 == 1;
        const int tilesX = TileCount(c.targetW), tilesY = TileCount(c.targetH), tiles = tilesX * tilesY;
        const int vx = c.viewport[0], vy = c.viewport[1], vw = c.viewport[2], vh = c.viewport[3];
        SCOPED_TRACE(std::to_string(c.targetW) + " x " + std::to_string(c.targetH) + " in " + std::to_string(vw) + " x " +
                     std::to_string(vh) + " at " + std::to_string(vx) + "," + std::to_string(vy) + ", points up to " +
                     std::to_string(pointLimit));
        std::vector<uint32_t> masks(size_t(tiles) * 4, 0u);
        for (int t = 0; t < tiles; ++t)
            if (t % 4 != 3) masks[size_t(t) * 4 + size_t(t % 3)] = uint32_t(t + 1);
        pipeline::RenderTarget maskTexture, shaded;
        ASSERT_TRUE(maskTexture.Initialise(tilesX, tilesY, GL_RGBA32UI));
        {
            ffglex::Scoped2DTextureBinding bind(maskTexture.GetTextureID());
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, tilesX, tilesY, GL_RGBA_INTEGER, GL_UNSIGNED_INT, masks.data());
        }
        // A pixel of margin right of and above the viewport; left and below, its origin.
        const int w = vx + vw + 1, h = vy + vh + 1;
        ASSERT_TRUE(shaded.Initialise(w, h, GL_RGBA32F));
        pipeline::ClearTarget(shaded);
        {
            ffglex::ScopedFBOBinding bind(shaded.GetGLID());
            ffglex::ScopedViewport keep(vx, vy, vw, vh);
            ffglex::ScopedShaderBinding program(counting.GetGLID());
            ffglex::ScopedVAOBinding vao(quads);
            pipeline::BindUnit(0, maskTexture.GetTextureID());
            glUniform1i(counting.FindUniform("binTex"), 0);
            glUniform2i(counting.FindUniform("targetSize"), c.targetW, c.targetH);
            glUniform2i(counting.FindUniform("viewportSize"), vw, vh);
            glEnable(GL_BLEND);
            glBlendFunc(GL_ONE, GL_ONE);
            // Set either way: a test before this one may leave its host's state (the harness's
            // perturbed host has it on).
            if (hostPointSize)
                glEnable(GL_PROGRAM_POINT_SIZE);
            else
                glDisable(GL_PROGRAM_POINT_SIZE);
            DrawTiles(counting, tiles, pointLimit);
            EXPECT_EQ(glIsEnabled(GL_PROGRAM_POINT_SIZE), GLboolean(hostPointSize));
            glDisable(GL_PROGRAM_POINT_SIZE);
            glBlendFunc(GL_ONE, GL_ZERO);
            glDisable(GL_BLEND);
            pipeline::UnbindUnits({0});
        }
        const std::vector<float> px = ReadFloats(shaded.GetGLID(), w, h);
        // Whether pixel p's centre, (2p + 1) / 2n in uv, lies in tile t of a side of `target`
        // pixels, [16 t, 16 (t + 1)] / target.
        const auto holds = [](int t, int p, int n, int target) {
            const int64_t centre = int64_t(2 * p + 1) * target, tile = int64_t(32) * n;
            return tile * t <= centre && centre <= tile * (t + 1);
        };
        // The only tiles that can: the one below the centre's, when it lies on their edge.
        const auto near = [](int p, int n, int target) {
            const int t = int(int64_t(2 * p + 1) * target / (int64_t(32) * n));
            return std::array<int, 2>{t - 1, t};
        };
        size_t wrong = 0;
        std::string first;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const float* o = &px[(size_t(y) * w + x) * 4];
                const int p = x - vx, q = y - vy;
                std::string fault;
                if (p < 0 || q < 0 || p >= vw || q >= vh) {
                    if (o[0] != 0.0f) fault = "shaded outside the viewport";
                } else if (o[0] == 0.0f) {
                    // Not shaded: one of the tiles that hold its centre must be empty.
                    bool found = false;
                    for (int ty : near(q, vh, c.targetH))
                        for (int tx : near(p, vw, c.targetW))
                            found |= tx >= 0 && ty >= 0 && tx < tilesX && ty < tilesY && holds(tx, p, vw, c.targetW) &&
                                     holds(ty, q, vh, c.targetH) && (ty * tilesX + tx) % 4 == 3;
                    if (!found) fault = "not shaded, though its tile names pieces";
                } else if (o[0] != 1.0f) {
                    fault = "shaded " + std::to_string(o[0]) + " times";
                } else {
                    // The pixel's own tile: the one whose mask it carries.
                    int tile = -1;
                    for (int k = 1; k < 4; ++k)
                        if (o[k] != 0.0f) tile = int(o[k]) - 1;
                    const int tx = tile % tilesX, ty = tile / tilesX;
                    if (tile < 0)
                        fault = "shaded by an empty tile";
                    else if (tile >= tiles || !holds(tx, p, vw, c.targetW) || !holds(ty, q, vh, c.targetH))
                        fault = "shaded by tile " + std::to_string(tile) + ", which does not hold its centre";
                    else if (o[1 + tile % 3] != float(tile + 1) || o[1 + (tile + 1) % 3] != 0.0f || o[1 + (tile + 2) % 3] != 0.0f)
                        fault = "carries a mask not its tile's";
                }
                if (!fault.empty() && !wrong++) first = "pixel " + std::to_string(x) + "," + std::to_string(y) + ": " + fault;
            }
        EXPECT_EQ(wrong, 0u) << first;
        maskTexture.Release();
        shaded.Release();
    }
    glDeleteVertexArrays(1, &quads);
    counting.FreeGLResources();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
