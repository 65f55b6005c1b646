// The debris layer on a real GL context: the layer driven directly with small synthetic fields
// (a body edge, its velocity, its motion history, the effect's picture), its state textures
// read back and compared with values worked out here; and the layer inside the frame, with the
// host's GL state checked after every call.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "debris/DebrisClock.h"
#include "debris/DebrisLayer.h"
#include "debris/Materials.h"
#include "effects/lightning/VELT_Lightning.h"
#include "ffgl/ffglex/FFGLScopedBindings.h"
#include "pipeline/TargetPool.h"
#include "tests/gl/GLTestSupport.h"
#include "tests/gl/PipelineHarness.h"
#include "tests/gl/ProgramBuilds.h"

namespace {

using namespace debris;
using vrk::test::ReadFloats;

// Drives the debris layer in two ways. DebrisLayerTest feeds DebrisLayer::Render hand-built field,
// velocity and motion textures, plus an 8-bit picture written straight into the layer's target. It
// plants and reads pieces through the four one-row float state textures with WriteState and
// ReadState, then compares them with values worked out here, chiefly by Step, a double-precision
// copy of one simulation step. DebrisFrameTest runs the whole effect through PipelineHarness with
// a moving opaque block and checks which main target each frame used and how faults are handled.
// Two CPU-only suites pin the seed, the clock wrap and the material table.
constexpr int kW = 160, kH = 90;              // render size of the layer fixtures
// 160 / 90 ≈ 1.778. Tests multiply u (or divide uv x lengths) by it to measure in true
// proportions, as Step's body collision and the shadow disc do.
constexpr float kAspect = float(kW) / float(kH);
// Smaller than the render size, so field texels rather than output pixels set the birth
// tolerances: 1.5 texels is 1.5 / 96 ≈ 0.016 in x.
constexpr int kFieldW = 96, kFieldH = 54;     // synthetic field size
// One 60 Hz frame. Every Run passes it, and Step, the clock checks and the shadow extent use the
// same value.
constexpr float kDt = 1.0f / 60.0f;

using Rgba = std::array<float, 4>;
using FieldFn = std::function<Rgba(float u, float v)>;

// Used both for the fixtures' edge ramps and for the expected colours read back from the picture.
float Clamp01(float x) { return std::fmin(std::fmax(x, 0.0f), 1.0f); }

// One piece as the four state texels hold it.
struct Piece {
    // The field order must match the texel channels. ReadState and WriteState treat a Piece as 16
    // consecutive floats, four per state texture, so this row is state texture 0's RGBA.
    float x = 0, y = 0, vx = 0, vy = 0;
    // State texture 1. Its red channel, life, is what the frame tests count as a live piece.
    float life = 0, grav = 0, ang = 0, spin = 0;
    // State texture 2.
    float size = 0, sd = 0, spawned = 0, lifeS = 0;
    // State texture 3.
    float z = 0, vz = 0, tilt = 0, tspd = 0;
};

// Linear filtering with edge clamping means shader reads between texels blend and reads past the
// edge repeat the border texel. The 2D binding is left at 0 afterwards.
GLuint MakeTexture(GLenum internalFormat, int w, int h, GLenum type, const void* data) {
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(internalFormat), w, h, 0, GL_RGBA, type, data);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    return t;
}

// Samples fn at texel centres with row 0 (smallest v) first, as glTexImage2D expects. For w = 96
// the first sample is u = 0.5 / 96 ≈ 0.0052, so u never reaches exactly 0 or 1.
std::vector<float> Sample(int w, int h, const FieldFn& fn) {
    std::vector<float> data(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Rgba c = fn((float(x) + 0.5f) / float(w), (float(y) + 0.5f) / float(h));
            for (int k = 0; k < 4; ++k) data[(size_t(y) * w + x) * 4 + k] = c[k];
        }
    return data;
}

// Body fixtures. The silhouette band (field b within 0.175..0.825) of a ramp of slope 2.5 is
// 0.13 wide on each side of the edge.
Rgba BodyLeft(float u, float) {  // body at u < 0.5, its edge faces right
    // r and g step to 0 at the edge while b ramps across it. For example, u = 0.4 gives b = 0.5 +
    // 0.1 × 2.5 = 0.75, which is inside the band, and u = 0.7 gives 0.
    const float in = u < 0.5f ? 1.0f : 0.0f;
    return {in, in, Clamp01(0.5f + (0.5f - u) * 2.5f), 0.0f};
}
Rgba BodyAbove(float, float v) {  // body at v > 0.5, its edge faces down
    // The same ramp mirrored in v, so the band is |v − 0.5| ≤ 0.13 around a horizontal edge. The
    // drip test checks piece y against exactly that.
    const float in = v > 0.5f ? 1.0f : 0.0f;
    return {in, in, Clamp01(0.5f + (v - 0.5f) * 2.5f), 0.0f};
}
// NoBody serves as a field and Still as a velocity: all channels zero, so no body and no motion.
Rgba NoBody(float, float) { return {0, 0, 0, 0}; }
Rgba Still(float, float) { return {0, 0, 0, 0}; }
Rgba MovingRight(float, float) { return {0.5f, 0.0f, 0.0f, 0.0f}; }  // 0.8 uv/s once read x 1.6

// Owns one DebrisLayer prepared at kW × kH for Sparks, rendering into its own float output target,
// plus the field textures it feeds in. Tests set state and inputs, call Run, and then read the
// state or the output.
class DebrisLayerTest : public ::testing::Test {
protected:
    // Programs are queued and their builds settled before EnsureDebris. The defaults are the left
    // body moving right, with no motion texture and a flat opaque picture.
    void SetUp() override {
        VRK_REQUIRE_GL();
        ASSERT_TRUE(quad_.Initialise());
        ASSERT_TRUE(output_.Initialise(kW, kH, GL_RGBA32F));
        ASSERT_TRUE(layer_.QueuePrograms());
        vrk::test::SettleProgramBuilds();
        ASSERT_TRUE(layer_.EnsureDebris(kW, kH, kSparks));
        Fields(BodyLeft, MovingRight, nullptr);
        Picture([](float, float) { return Rgba{0.4f, 0.3f, 0.2f, 1.0f}; });
    }
    // The final glGetError catches any GL error left by the test itself or by the releases above.
    void TearDown() override {
        layer_.Release();
        quad_.Release();
        output_.Release();
        DeleteFields();
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }

    // Zeroing each handle lets Fields and TearDown call this repeatedly without deleting a texture
    // twice.
    void DeleteFields() {
        for (GLuint* t : {&field_, &phys_, &motion_})
            if (*t) glDeleteTextures(1, t), *t = 0;
    }
    // motion: null for an effect without motion analysis.
    void Fields(const FieldFn& field, const FieldFn& phys, const FieldFn* motion) {
        // Replaces all three textures. motion_ stays 0 when motion is null, and Inputs passes that
        // 0 as motionTex.
        DeleteFields();
        field_ = MakeTexture(GL_RGBA32F, kFieldW, kFieldH, GL_FLOAT, Sample(kFieldW, kFieldH, field).data());
        phys_ = MakeTexture(GL_RGBA32F, kFieldW, kFieldH, GL_FLOAT, Sample(kFieldW, kFieldH, phys).data());
        if (motion)
            motion_ = MakeTexture(GL_RGBA32F, kFieldW, kFieldH, GL_FLOAT, Sample(kFieldW, kFieldH, *motion).data());
    }
    // The effect's output, as the main pass would leave it in the debris target.
    void Picture(const FieldFn& fn) {
        // Uploads the picture as 8-bit, as the main pass would leave it. picture_ keeps the
        // quantised values so expectations see the same rounding: 0.3 × 255 = 76.5 rounds to 77,
        // which reads back as 0.30196.
        const std::vector<float> f = Sample(kW, kH, fn);
        std::vector<uint8_t> bytes(f.size());
        for (size_t i = 0; i < f.size(); ++i) bytes[i] = uint8_t(std::lround(Clamp01(f[i]) * 255.0f));
        picture_ = f;
        for (size_t i = 0; i < f.size(); ++i) picture_[i] = float(bytes[i]) / 255.0f;
        // The upload goes into the layer's own target texture, bound only for the duration of this
        // call.
        ffglex::Scoped2DTextureBinding bind(layer_.Target()->GetTextureID());
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    }

    // Only width and height of the viewport are set, and the origin keeps DebrisInputs' default.
    // collide and ground also keep their defaults unless a test overrides them.
    DebrisInputs Inputs(int row, float amount) const {
        DebrisInputs in;
        in.fieldTex = field_;
        in.physTex = phys_;
        in.motionTex = motion_;
        in.dt = kDt;
        in.amount = amount;
        in.row = row;
        in.viewport[2] = kW;
        in.viewport[3] = kH;
        return in;
    }
    // The output is cleared to zero so any nonzero pixel came from Render. The checks afterwards
    // require Render to leave a kW × kH viewport and no program bound.
    void Run(const DebrisInputs& in) {
        ffglex::ScopedFBOBinding bind(output_.GetGLID());
        glViewport(0, 0, kW, kH);
        static constexpr GLfloat kZero[4] = {0, 0, 0, 0};
        glClearBufferfv(GL_COLOR, 0, kZero);
        layer_.Render(quad_, in);
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(viewport[2], kW);
        EXPECT_EQ(viewport[3], kH);
        GLint program = -1;
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        EXPECT_EQ(program, 0);
    }

    // Reads kPieces × 1 texels from each of the current set's four state framebuffers. Texel i of
    // texture k fills floats 4k..4k+3 of piece i, for example texture 1 texel 0 supplies life,
    // grav, ang and spin.
    std::vector<Piece> ReadState() const {
        std::vector<float> s[4];
        for (int k = 0; k < 4; ++k) s[k] = ReadFloats(layer_.StateFramebuffer(layer_.CurrentSet(), k), kPieces, 1);
        std::vector<Piece> pieces(kPieces);
        for (int i = 0; i < kPieces; ++i) {
            float* dst = &pieces[i].x;
            for (int k = 0; k < 4; ++k)
                for (int c = 0; c < 4; ++c) dst[k * 4 + c] = s[k][size_t(i) * 4 + c];
        }
        return pieces;
    }
    // The inverse of ReadState. The motion tests expect the next Render to step exactly the pieces
    // written here into the current set.
    void WriteState(const std::vector<Piece>& pieces) {
        for (int k = 0; k < 4; ++k) {
            std::vector<float> texels(size_t(kPieces) * 4);
            for (int i = 0; i < kPieces; ++i)
                for (int c = 0; c < 4; ++c) texels[size_t(i) * 4 + c] = (&pieces[i].x)[k * 4 + c];
            ffglex::Scoped2DTextureBinding bind(layer_.StateTexture(layer_.CurrentSet(), k));
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kPieces, 1, GL_RGBA, GL_FLOAT, texels.data());
        }
    }
    // The current atlas, as if every tile had been captured from one opaque colour.
    void FillAtlas(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
        // The atlas is a kAtlasWidth × kAtlasHeight RGBA8 image held at index kStateTextures, one
        // past the four state textures.
        std::vector<uint8_t> px(size_t(kAtlasWidth) * kAtlasHeight * 4);
        for (size_t i = 0; i < px.size(); i += 4) px[i] = r, px[i + 1] = g, px[i + 2] = b, px[i + 3] = a;
        ffglex::Scoped2DTextureBinding bind(layer_.StateTexture(layer_.CurrentSet(), kStateTextures));
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kAtlasWidth, kAtlasHeight, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    }
    std::vector<float> Output() const { return ReadFloats(output_.GetGLID(), kW, kH); }

    DebrisLayer layer_;
    ffglex::FFGLScreenQuad quad_;
    pipeline::RenderTarget output_;
    // 0 means the texture is absent.
    GLuint field_ = 0, phys_ = 0, motion_ = 0;
    // Filled by Picture after 8-bit rounding, in the same RGBA layout as Output().
    std::vector<float> picture_;  // what the debris target holds, as floats
};

// ---- Birth ----------------------------------------------------------------------------------

// The moving body's edge band is x in [0.37, 0.63]; the picture is opaque below y = 0.8 and
// alpha 0.5 above; the motion history, when present, is set only above y = 0.5.
TEST_F(DebrisLayerTest, PiecesAreBornOnlyInTheMovingBodysBand) {
    // Motion history is 1 only above v = 0.5, so with it present every birth must lie above y 0.5
    // minus the tolerance.
    const FieldFn motionTop = [](float, float v) { return Rgba{v > 0.5f ? 1.0f : 0.0f, 0, 0, 0}; };
    // The upper strip's alpha of 0.5 is why births must stay below y 0.8.
    Picture([](float, float v) { return v < 0.8f ? Rgba{0.5f, 0.5f, 0.5f, 1.0f} : Rgba{0.25f, 0.25f, 0.25f, 0.5f}; });
    for (bool withMotion : {true, false}) {
        SCOPED_TRACE(withMotion ? "motion field on" : "motion field off");
        Fields(BodyLeft, MovingRight, withMotion ? &motionTop : nullptr);
        // An all-zero state leaves every piece dead, so every birth this frame shows as spawned 1.
        WriteState(std::vector<Piece>(kPieces));
        Run(Inputs(kSparks, 1.0f));
        const Material& m = MaterialAt(kSparks);
        // Allows 1.5 field texels for bilinear sampling at the band edges: 0.0156 in x and 0.0278
        // in y.
        const float tolX = 1.5f / kFieldW, tolY = 1.5f / kFieldH;
        int born = 0, lowBirths = 0;
        const std::vector<Piece> state = ReadState();
        for (int i = 0; i < kPieces; ++i) {
            const Piece& p = state[i];
            // A dead slot must not be flagged as spawned.
            if (p.life <= 0.0f) {
                EXPECT_EQ(p.spawned, 0.0f) << i;
                continue;
            }
            ++born;
            SCOPED_TRACE("piece " + std::to_string(i));
            EXPECT_EQ(p.life, 1.0f);
            EXPECT_EQ(p.spawned, 1.0f);
            EXPECT_EQ(p.z, 0.0f);
            EXPECT_EQ(p.ang, 0.0f);
            EXPECT_EQ(p.tilt, 0.0f);
            EXPECT_LE(std::fabs(p.x - 0.5f), 0.13f + tolX);           // silhouette band
            EXPECT_LE(p.y, 0.8f + 1.5f / kH);                         // effect alpha >= 0.6
            if (withMotion) {
                EXPECT_GE(p.y, 0.5f - tolY);
            }              // motion history >= 0.3
            if (p.y < 0.45f) ++lowBirths;
            // hh.x is sd / 97; grav and lifeS follow from it (and hh.w from vz, hh.z from tspd).
            const float hx = p.sd / 97.0f;
            ASSERT_GE(hx, 0.0f);
            ASSERT_LT(hx, 1.0f);
            // With hx in [0, 1), grav lies between 0.8 and 1.2 times mG.
            EXPECT_NEAR(p.grav, m.mG * (0.8f + 0.4f * hx), 1e-4f);
            // The body moves at 0.8 * aspect = 1.42 in true proportions: strong = 1.
            const float hw = p.vz / (2.0f * (m.mPop * 1.8f + 0.15f) * 1.4f) + 0.5f;
            const float hz = p.tspd / (2.0f * 0.4f * 1.4f) + 0.5f;
            // lifeS = 0.6 + 0.8 × fract(hx × 7.31 + hw), so it lies in [0.6, 1.4). For example, hx
            // 0.1 and hw 0.5 give fract(1.231) = 0.231 and lifeS ≈ 0.785.
            const float lifeS = 0.6f + 0.8f * (hx * 7.31f + hw - std::floor(hx * 7.31f + hw));
            EXPECT_NEAR(p.lifeS, lifeS, 2e-3f);
            const float sMid = (m.mSizeMin + m.mSizeMax) / 2.0f;
            // Starts from the material's mid size pulled 30% toward mSizeMin, scaled by hz and by
            // exp((hw − 0.5) × 1.9), then clamped to [0.4 mSizeMin, 2 mSizeMax].
            float size = (sMid + (m.mSizeMin - sMid) * 0.3f) * (0.65f + 0.7f * hz) * std::exp((hw - 0.5f) * 1.9f);
            size = std::fmin(std::fmax(size, 0.4f * m.mSizeMin), 2.0f * m.mSizeMax);
            EXPECT_NEAR(p.size, size, 1e-5f);
            EXPECT_EQ(p.spin, 0.0f);  // Sparks do not spin
            // The body's own velocity (x 1.6 x 1.6 inherit) and the outward kick both point right.
            EXPECT_GT(p.vx, 0.5f);
            // The edge faces right, so the vertical velocity stays small.
            EXPECT_LT(std::fabs(p.vy), 0.2f);
        }
        // More than 10 births ensures the per-piece checks above ran on real samples.
        EXPECT_GT(born, 10);
        if (!withMotion) {
            EXPECT_GT(lowBirths, 0) << "without the motion field the lower band sheds too";
        }
    }
}

// row is a material row, edgeFacesDown picks BodyAbove over BodyLeft, and drips is the expected
// outcome.
struct DripCase {
    const char* name;
    int row;
    bool edgeFacesDown;
    bool drips;
};

TEST_F(DebrisLayerTest, AStillBodyShedsOnlyDripsOfWaterAndViscous) {
    const DripCase cases[] = {
        {"Water, downward edge", kWater, true, true},    {"Viscous, downward edge", kViscous, true, true},
        {"Solid, downward edge", kSolid, true, false},   {"Sparks, downward edge", kSparks, true, false},
        {"Fragment, downward edge", kFragment, true, false}, {"Water, sideways edge", kWater, false, false},
    };
    for (const DripCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A still body gives no velocity to shed from, so any birth here comes from the drip path.
        Fields(c.edgeFacesDown ? BodyAbove : BodyLeft, Still, nullptr);
        WriteState(std::vector<Piece>(kPieces));
        int drips = 0;
        // Three frames give the drip path several chances. The next step clears spawned, so each
        // frame counts only its own newborns.
        for (int frame = 0; frame < 3; ++frame) {
            Run(Inputs(c.row, 1.0f));
            for (const Piece& p : ReadState()) {
                if (p.spawned < 0.5f) continue;
                ++drips;
                // Drips start with exactly zero horizontal and depth velocity and −0.05 vertical,
                // compared bit for bit.
                EXPECT_EQ(p.vx, 0.0f);
                EXPECT_EQ(p.vy, -0.05f);
                EXPECT_EQ(p.vz, 0.0f);
                // Drips are born inside BodyAbove's band around v = 0.5, with the same 1.5-texel
                // allowance.
                EXPECT_NEAR(p.y, 0.5f, 0.13f + 1.5f / kFieldH);
            }
        }
        if (c.drips)
            EXPECT_GT(drips, 0);
        else
            EXPECT_EQ(drips, 0);
    }
}

TEST_F(DebrisLayerTest, NothingIsBornWithoutAmountAndTheStateSurvivesResizes) {
    // With amount 0 even the default moving body sheds nothing.
    Run(Inputs(kSparks, 0.0f));
    for (const Piece& p : ReadState()) EXPECT_EQ(p.life, 0.0f);
    Run(Inputs(kSparks, 1.0f));
    const std::vector<Piece> before = ReadState();
    // A new render size takes another target from the pool but keeps the pieces.
    ASSERT_TRUE(layer_.EnsureDebris(kW / 2, kH / 2, kSparks));
    EXPECT_EQ(layer_.PreparedWidth(), kW / 2);
    EXPECT_EQ(layer_.Target()->GetWidth(), kW / 2);
    const std::vector<Piece> after = ReadState();
    // Life is compared slot by slot, so the pieces must stay in the same slots across the resize.
    for (int i = 0; i < kPieces; ++i) EXPECT_EQ(before[i].life, after[i].life) << i;
}

// A piece born this frame takes the square of the picture around its birth point into its
// tile; every other tile keeps what the previous atlas held.
TEST_F(DebrisLayerTest, TheAtlasCapturesEachNewPiecesPatchOnce) {
    // Because colour equals position, each atlas texel's red and green reveal which picture point
    // it was copied from.
    Picture([](float u, float v) { return Rgba{u, v, 0.0f, 1.0f}; });  // colour = position
    WriteState(std::vector<Piece>(kPieces));
    // Opaque blue marks untouched tiles: a tile still reading red 0 and blue 1 was not rewritten.
    FillAtlas(0, 0, 255, 255);
    Run(Inputs(kSparks, 1.0f));
    const std::vector<Piece> state = ReadState();
    const std::vector<float> atlas =
        ReadFloats(layer_.StateFramebuffer(layer_.CurrentSet(), kStateTextures), kAtlasWidth, kAtlasHeight);
    int born = 0;
    for (int i = 0; i < kPieces; ++i) {
        const Piece& p = state[i];
        // Tiles are 32 × 32 texels, 12 per atlas row, so piece 13 sits at texel (32, 32).
        const int tx = (i % 12) * 32, ty = (i / 12) * 32;
        for (int corner = 0; corner < 3; ++corner) {
            // Samples each tile's centre (16,16), lower-left (0,0) and upper-right (31,31) texels.
            const int ox = corner == 0 ? 16 : corner == 1 ? 0 : 31, oy = corner == 2 ? 31 : corner == 1 ? 0 : 16;
            const float* t = &atlas[(size_t(ty + oy) * kAtlasWidth + tx + ox) * 4];
            SCOPED_TRACE("piece " + std::to_string(i) + " texel " + std::to_string(ox) + "," + std::to_string(oy));
            if (p.spawned < 0.5f) {
                EXPECT_EQ(t[0], 0.0f);
                EXPECT_EQ(t[2], 1.0f);
                continue;
            }
            // Maps a texel centre to [−1, 1] across the tile: 16 gives 0.03125, 0 gives −0.96875
            // and 31 gives 0.96875. The patch spans ±size in v and ±size / kAspect in u around the
            // birth point.
            const float lx = (ox + 0.5f) / 32.0f * 2.0f - 1.0f, ly = (oy + 0.5f) / 32.0f * 2.0f - 1.0f;
            // The picture is an 8-bit ramp sampled bilinearly: within two steps.
            EXPECT_NEAR(t[0], Clamp01(p.x + lx * p.size / kAspect), 2.0f / 255.0f + 1.0f / kW);
            EXPECT_NEAR(t[1], Clamp01(p.y + ly * p.size), 2.0f / 255.0f + 1.0f / kH);
            // The picture has no blue, so a captured tile loses the fill's blue.
            EXPECT_EQ(t[2], 0.0f);
        }
        born += p.spawned > 0.5f;
    }
    EXPECT_GT(born, 0);
}

// ---- Motion ---------------------------------------------------------------------------------

struct Body {
    bool present = false;  // field r 1, g 0.5, b = 0.5 + (0.5 - u): outward normal +x, still
};

// One alive step worked out in double precision, without the turbulence (which changes only
// the velocity, by at most TurbulenceBound).
Piece Step(Piece p, const Material& m, double collide, double ground, const Body& body) {
    // Drag is integrated exactly. With k = exp(−dt / τ) and terminal vertical speed gy = −grav·τ,
    // velocity relaxes toward (0, gy) and position takes the integral over the frame rather than
    // an Euler step.
    const double dt = kDt, aspect = kAspect, mCol = collide * m.mCollide;
    const double sizeMid = (m.mSizeMin + m.mSizeMax) / 2.0;
    // τ scales with size relative to the material's mid size, clamped to 0.35..2.8. A piece twice
    // the mid size keeps its speed twice as long: τ = 2 mTau.
    const double tau = m.mTau * std::clamp(p.size / std::max(sizeMid, 1e-4), 0.35, 2.8);
    const double k = std::exp(-dt / tau);
    const double gy = -p.grav * tau;
    double vx = p.vx * k, vy = gy + (p.vy - gy) * k;
    double x = p.x + p.vx * tau * (1 - k), y = p.y + gy * dt + (p.vy - gy) * tau * (1 - k);
    double spin = p.spin, tspd = p.tspd, tilt = p.tilt;
    // Seconds since birth: life runs from 1 down to 0 over mLife (further scaled by lifeS below).
    const double age = (1.0 - p.life) * m.mLife;
    // Collision with the body needs a colliding material, an age over 0.08 s, depth within 0.28
    // and a body present. A newborn with life 0.99 has aged only 0.01 × mLife.
    if (mCol > 0 && age > 0.08 && std::fabs(p.z) < 0.28 && body.present) {
        // n = (1, 0); the body stands still.
        const double vrx = vx * aspect, vry = vy;
        const double vn = vrx;
        // Only a piece moving into the body is reflected. One moving out is only pushed, as the
        // "only pushed" case expects.
        if (vn < 0) {
            const double vtx = 0, vty = vry;
            const double r = m.mRest * mCol, fr = m.mFric * mCol;
            // The normal part flips and scales by r, while the tangential part scales by 1 − fr.
            // For example, vx −0.5 gives vn ≈ −0.889, and r 0.5 turns it into +0.444 before
            // dividing by aspect again.
            const double nx = -r * vn + vtx * (1 - fr), ny = vty * (1 - fr);
            // Since vtx is 0, spin changes by −vty · 40 · fr, and tumble speed gains |vn| · 6 ·
            // fr.
            spin += (vtx * 0 - vty * 1) * 40 * fr;
            tspd += std::fabs(vn) * 6 * fr;
            vx = nx / aspect;
            vy = ny;
        }
        // Pushes the piece out by 0.004 true units scaled by mCol, converted to uv.
        x += 1.0 / aspect * 0.004 * mCol;
    }
    // The floor applies only to falling pieces (grav > 0.05), so Gas Fire's negative grav skips
    // it. Light's mCollide of 0 makes mCol 0.
    if (ground > 0.5 && mCol > 0 && p.grav > 0.05) {
        // The floor sits at 0.03 plus half the size. For Solid of size 0.02 that is 0.04, the
        // height "Solid lands and bounces" expects.
        const double fy = 0.03 + p.size * 0.5;
        if (y < fy) {
            y = fy;
            if (vy < 0) {
                vy = -vy * m.mRest;
                // A rebound slower than 0.06 is zeroed, so a slow landing settles instead of
                // bouncing forever.
                if (vy < 0.06) vy = 0;
                vx *= 1 - m.mFric * 0.7;
                spin *= 0.4;
                tspd *= 0.3;
            }
            vx *= std::exp(-dt * 6 * m.mFric);
            // Eases tilt 25% toward the nearest multiple of π. Tilt 1.0 has nearest multiple 0, so
            // it becomes 0.75.
            tilt = tilt + (std::floor(tilt / 3.14159 + 0.5) * 3.14159 - tilt) * 0.25;
        }
    }
    if (mCol > 0) {
        // Side walls turn back only pieces moving outward. They run before the kill box below, so
        // a colliding piece at 1.19 is held at 1 instead of being killed.
        if (x < 0 && vx < 0) x = 0, vx = -vx * m.mRest;
        else if (x > 1 && vx > 0) x = 1, vx = -vx * m.mRest;
    }
    Piece o = p;
    // Depth velocity only decays, and z is clamped to [−1.1, 3].
    o.vz = float(p.vz * k);
    o.z = float(std::clamp(p.z + o.vz * dt, -1.1, 3.0));
    o.ang = float(p.ang + spin * dt);
    // Spin decays with a 1.5 s time constant and tumble speed with 2 s.
    o.spin = float(spin * std::exp(-dt / 1.5));
    o.tilt = float(tilt + tspd * dt);
    o.tspd = float(tspd * std::exp(-dt / 2.0));
    // A lifeS at or below 0.1 counts as 1, so an unset lifeS still ages at the plain rate.
    double life = p.life - dt / (m.mLife * (p.lifeS > 0.1f ? p.lifeS : 1.0f));
    // Outside x ∈ [−0.2, 1.2] or y ∈ [−0.2, 1.35] life drops to 0.
    if (x < -0.2 || x > 1.2 || y < -0.2 || y > 1.35) life = 0;
    o.life = float(std::max(life, 0.0));
    o.x = float(x), o.y = float(y), o.vx = float(vx), o.vy = float(vy);
    // Every step clears spawned, which the motion test checks on the GPU result.
    o.spawned = 0;
    return o;
}

// Velocity slack for the turbulence Step leaves out. With mTurb 1 it is 0.5 × 0.129 × 4 ≈ 0.258.
float TurbulenceBound(const Material& m) { return 0.5f * m.mTurb * std::sqrt(kDt) * 4.0f + 1e-4f; }

// The piece is planted alone in slot 7. collide and ground feed DebrisInputs, body selects the
// field, and check adds case-specific expectations.
struct MotionCase {
    const char* name;
    int row;
    Piece piece;
    float collide = 1.0f, ground = 1.0f;
    bool body = false;
    std::function<void(const Piece& before, const Piece& after, const Material& m)> check;
};

// Nonzero tilt, tumble speed and spin exercise the rotation terms, and lifeS 1 gives the plain
// ageing rate. sd only has to round-trip.
Piece Alive(float x, float y, float vx, float vy, float grav, float size, float life = 0.5f) {
    Piece p;
    p.x = x, p.y = y, p.vx = vx, p.vy = vy, p.grav = grav, p.size = size, p.life = life, p.lifeS = 1.0f;
    p.tilt = 1.0f, p.tspd = 0.5f, p.spin = 2.0f, p.sd = 10.0f;
    return p;
}

TEST_F(DebrisLayerTest, PiecesFlyBounceSettleAndDieAsWorkedOut) {
    // Solid cases use the material's own gravity, so they fall at its rate.
    const float solidG = MaterialAt(kSolid).mG;
    const MotionCase cases[] = {
        {"Solid lands and bounces", kSolid, Alive(0.5f, 0.031f, 0.2f, -1.0f, solidG, 0.02f), 1, 1, false,
         [](const Piece&, const Piece& a, const Material&) {
             // The piece starts at 0.031 and falls, so it is lifted to the floor at 0.03 + 0.02 ×
             // 0.5.
             EXPECT_FLOAT_EQ(a.y, 0.04f);
             // The bounce survives only because the rebound exceeds the 0.06 cutoff.
             EXPECT_GT(a.vy, 0.06f);
         }},
        {"a slow bounce settles and the piece lies flat", kSolid, Alive(0.5f, 0.03f, 0.0f, -0.01f, solidG, 0.02f), 1, 1,
         false,
         [](const Piece&, const Piece& a, const Material&) {
             // Tilt 1.0 eases to 0.75 and tumble speed 0.5 drops to 0.15 on landing, which then
             // advances tilt by 0.15 × kDt.
             EXPECT_EQ(a.vy, 0.0f);
             EXPECT_NEAR(a.tilt, 0.75f + 0.5f * 0.3f * kDt, 1e-5f);
         }},
        {"a settled piece slides to rest", kSolid, Alive(0.5f, 0.04f, 0.3f, 0.0f, solidG, 0.02f), 1, 1, false,
         [](const Piece& b, const Piece& a, const Material&) {
             EXPECT_EQ(a.vy, 0.0f);
             EXPECT_LT(a.vx, b.vx * 0.8f);
         }},
        {"Gas Fire rises and skips the floor", kGasFire, Alive(0.5f, 0.01f, 0.0f, 0.0f, -0.9f, 0.03f), 1, 1, false,
         [](const Piece& b, const Piece& a, const Material&) {
             EXPECT_GT(a.y, b.y);
             // Gas Fire rises, but only a little within one frame.
             EXPECT_LT(a.y, 0.03f + 0.015f);
         }},
        {"Light passes through the floor", kLight, Alive(0.5f, 0.02f, 0.0f, -0.5f, 0.1f, 0.01f), 1, 1, false,
         [](const Piece& b, const Piece& a, const Material&) { EXPECT_LT(a.y, b.y); }},
        {"Light passes the left side", kLight, Alive(0.001f, 0.5f, -1.0f, 0.0f, 0.1f, 0.01f), 1, 1, false,
         [](const Piece&, const Piece& a, const Material&) { EXPECT_LT(a.x, 0.0f); }},
        {"Solid bounces off the left side", kSolid, Alive(0.001f, 0.5f, -1.0f, 0.0f, solidG, 0.02f), 1, 1, false,
         [](const Piece&, const Piece& a, const Material&) {
             // Clamped to the wall with the velocity reversed.
             EXPECT_EQ(a.x, 0.0f);
             EXPECT_GT(a.vx, 0.0f);
         }},
        {"Solid bounces off the right side", kSolid, Alive(0.999f, 0.5f, 1.0f, 0.0f, solidG, 0.02f), 1, 1, false,
         [](const Piece&, const Piece& a, const Material&) {
             EXPECT_EQ(a.x, 1.0f);
             EXPECT_LT(a.vx, 0.0f);
         }},
        {"Collide 0 lets Solid through the floor", kSolid, Alive(0.5f, 0.02f, 0.0f, -1.0f, solidG, 0.02f), 0, 1, false,
         [](const Piece& b, const Piece& a, const Material&) { EXPECT_LT(a.y, b.y); }},
        {"Ground 0 removes the floor", kSolid, Alive(0.5f, 0.02f, 0.0f, -1.0f, solidG, 0.02f), 1, 0, false,
         [](const Piece& b, const Piece& a, const Material&) { EXPECT_LT(a.y, b.y); }},
        {"Solid cannot leave past a side", kSolid, Alive(1.19f, 0.5f, 2.0f, 0.0f, solidG, 0.02f), 1, 1, false,
         [](const Piece&, const Piece& a, const Material&) { EXPECT_EQ(a.x, 1.0f); }},
        {"leaving on the right kills", kLight, Alive(1.19f, 0.5f, 2.0f, 0.0f, 0.1f, 0.01f), 1, 1, false,
         [](const Piece&, const Piece& a, const Material&) { EXPECT_EQ(a.life, 0.0f); }},
        {"leaving at the bottom kills", kLight, Alive(0.5f, -0.19f, 0.0f, -1.0f, 0.1f, 0.01f), 1, 1, false,
         [](const Piece&, const Piece& a, const Material&) { EXPECT_EQ(a.life, 0.0f); }},
        {"leaving at the top kills", kGasFire, Alive(0.5f, 1.349f, 0.0f, 1.0f, -0.9f, 0.03f), 1, 1, false,
         [](const Piece&, const Piece& a, const Material&) { EXPECT_EQ(a.life, 0.0f); }},
        {"just inside stays alive", kSolid, Alive(1.1f, 1.3f, 0.0f, 0.0f, solidG, 0.02f), 1, 1, false,
         [](const Piece&, const Piece& a, const Material&) { EXPECT_GT(a.life, 0.0f); }},
        {"Solid bounces off the body", kSolid, Alive(0.4f, 0.5f, -0.5f, 0.1f, solidG, 0.02f), 1, 1, true,
         [](const Piece&, const Piece& a, const Material&) { EXPECT_GT(a.vx, 0.0f); }},
        {"Solid moving out of the body is only pushed", kSolid, Alive(0.4f, 0.5f, 0.5f, 0.0f, solidG, 0.02f), 1, 1,
         true, [](const Piece&, const Piece& a, const Material&) { EXPECT_GT(a.vx, 0.0f); }},
        {"Light passes through the body", kLight, Alive(0.4f, 0.5f, -0.5f, 0.0f, 0.1f, 0.01f), 1, 1, true,
         [](const Piece&, const Piece& a, const Material&) { EXPECT_LT(a.vx, 0.0f); }},
        {"a newborn piece ignores the body", kSolid, Alive(0.4f, 0.5f, -0.5f, 0.0f, solidG, 0.02f, 0.99f), 1, 1, true,
         [](const Piece&, const Piece& a, const Material&) { EXPECT_LT(a.vx, 0.0f); }},
    };
    // Dead neighbours (life 0) with amount 0 stay dead and write their zeros back.
    for (const MotionCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The body field has r 1, g 0.5 and b falling with u, with Still velocity, matching Step's
        // fixed normal and still body.
        Fields(c.body ? FieldFn([](float u, float) { return Rgba{1.0f, 0.5f, 0.5f + (0.5f - u), 0.0f}; })
                      : FieldFn(NoBody),
               Still, nullptr);
        std::vector<Piece> state(kPieces);
        // Slot 7 holds the piece and every other slot is dead. amount 0 ensures nothing is born
        // around it.
        state[7] = c.piece;
        WriteState(state);
        DebrisInputs in = Inputs(c.row, 0.0f);
        in.collide = c.collide;
        in.ground = c.ground;
        Run(in);
        const std::vector<Piece> after = ReadState();
        const Material& m = MaterialAt(c.row);
        const Piece want = Step(c.piece, m, c.collide, c.ground, Body{c.body});
        const Piece& got = after[7];
        const float tv = TurbulenceBound(m);
        // Positions are held to 2e-5, while the velocities below get the turbulence allowance.
        EXPECT_NEAR(got.x, want.x, 2e-5f);
        EXPECT_NEAR(got.y, want.y, 2e-5f);
        // vx is in uv units, so its allowance is the bound divided by kAspect.
        EXPECT_NEAR(got.vx, want.vx, tv / kAspect + 2e-4f);
        EXPECT_NEAR(got.vy, want.vy, tv + 2e-4f);
        EXPECT_NEAR(got.life, want.life, 1e-5f);
        // grav, size, sd and lifeS must come back bit-exact: the step carries them unchanged.
        EXPECT_EQ(got.grav, c.piece.grav);
        EXPECT_NEAR(got.ang, want.ang, 1e-4f);
        EXPECT_NEAR(got.spin, want.spin, 1e-3f);
        EXPECT_EQ(got.size, c.piece.size);
        EXPECT_EQ(got.sd, c.piece.sd);
        EXPECT_EQ(got.spawned, 0.0f);
        EXPECT_EQ(got.lifeS, c.piece.lifeS);
        EXPECT_NEAR(got.tilt, want.tilt, 1e-4f);
        EXPECT_NEAR(got.tspd, want.tspd, 1e-3f);
        c.check(c.piece, got, m);
        // Every other slot must still be dead after the step.
        for (int i = 0; i < kPieces; ++i)
            if (i != 7) {
                EXPECT_EQ(after[i].life, 0.0f) << i;
            }
    }
}

// ---- Drawing --------------------------------------------------------------------------------

void ExpectValidPremultiplied(const std::vector<float>& px) {
    for (size_t i = 0; i < px.size(); i += 4) {
        const float a = px[i + 3];
        ASSERT_TRUE(std::isfinite(a) && a >= 0.0f && a <= 1.0f) << "pixel " << i / 4 << " alpha " << a;
        for (int c = 0; c < 3; ++c)
            ASSERT_TRUE(std::isfinite(px[i + c]) && px[i + c] >= 0.0f && px[i + c] <= a + 1e-6f)
                << "pixel " << i / 4 << " channel " << c << " = " << px[i + c] << " alpha " << a;
    }
}

TEST_F(DebrisLayerTest, WithoutLivePiecesTheDrawReturnsTheEffectsOutput) {
    // Not premultiplied on purpose in the top half: the draw makes it valid.
    Picture([](float u, float v) { return Rgba{u, v < 0.5f ? 0.5f * u : 0.9f, 0.3f, v < 0.5f ? u : 0.5f}; });
    Run(Inputs(kSparks, 0.0f));
    const std::vector<float> out = Output();
    ExpectValidPremultiplied(out);
    for (size_t i = 0; i < out.size(); i += 4) {
        // The expected output is min(picture, alpha) per channel. In the top half, green 0.9 under
        // alpha 0.5 becomes 0.5.
        const float a = picture_[i + 3];
        ASSERT_NEAR(out[i + 3], a, 1e-5f) << i / 4;
        for (int c = 0; c < 3; ++c) ASSERT_NEAR(out[i + c], std::fmin(picture_[i + c], a), 1e-5f) << i / 4;
    }
}

TEST_F(DebrisLayerTest, ALivePieceNearTheFloorCastsItsContactShadow) {
    Picture([](float, float) { return Rgba{0, 0, 0, 0}; });
    std::vector<Piece> state(kPieces);
    // Near the floor with strong gravity. The tumble terms are zeroed below so the footprint stays
    // simple.
    state[30] = Alive(0.5f, 0.05f, 0.0f, 0.0f, 2.2f, 0.02f, 0.9f);
    state[30].tilt = state[30].tspd = state[30].spin = 0.0f;
    WriteState(state);
    // amount 0; the step moves the piece, so the shadow is worked out from the new state.
    Run(Inputs(kSparks, 0.0f));
    const Piece p = ReadState()[30];
    const std::vector<float> out = Output();
    ExpectValidPremultiplied(out);
    // hgt is the piece's height above the 0.03 floor line.
    const float sz0 = p.size, cpx = p.x * kAspect, hgt = p.y - 0.03f;
    // The piece's own footprint radius, stretched with speed. Pixels inside it are skipped so only
    // the shadow is checked.
    const float ext = sz0 * (1 + MaterialAt(kSparks).mStretch * std::hypot(p.vx * kAspect, p.vy) * 8) * 1.7f +
                      std::hypot(p.vx * kAspect, p.vy) * kDt * 1.5f;
    int shaded = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const float u = (x + 0.5f) / kW, v = (y + 0.5f) / kH;
            const float dx = u * kAspect - cpx, dy = v - p.y;
            if (dx * dx + dy * dy <= (ext + 0.01f) * (ext + 0.01f)) continue;  // the piece itself
            const float* o = &out[(size_t(y) * kW + x) * 4];
            float shadow = 0.0f;
            // The shadow lies only below v 0.08: a Gaussian squashed 5× vertically about v 0.03,
            // faded by exp(−12 · height) and halved. Directly under a piece 0.02 up it peaks near
            // 0.5 × e^−0.24 ≈ 0.39.
            if (v < 0.08f) {
                const float sx = dx, sy = (v - 0.03f) * 5.0f;
                shadow = std::exp(-(sx * sx + sy * sy) / (2 * sz0 * sz0)) * std::exp(-hgt * 12) * 0.5f;
            }
            if (shadow > 0.01f) ++shaded;
            ASSERT_NEAR(o[3], shadow, 1e-4f) << x << "," << y;
            // The picture is transparent black, so colour must stay exactly zero: the shadow adds
            // alpha only.
            ASSERT_EQ(o[0] + o[1] + o[2], 0.0f) << x << "," << y;
        }
    EXPECT_GT(shaded, 0);
}

TEST_F(DebrisLayerTest, PiecesBehindHideUnderOpaqueOutputAndPiecesInFrontCoverIt) {
    Picture([](float, float) { return Rgba{0.2f, 0.4f, 0.6f, 1.0f}; });
    // Per the trace labels, z 0 is behind the picture and negative z is in front.
    for (float z : {0.0f, -0.5f}) {
        SCOPED_TRACE(z < 0 ? "in front" : "behind");
        std::vector<Piece> state(kPieces);
        state[5] = Alive(0.5f, 0.5f, 0.0f, 0.0f, 0.0f, 0.05f, 0.9f);
        state[5].z = z;
        state[5].tilt = state[5].tspd = state[5].spin = 0.0f;
        WriteState(state);
        // A red atlas makes a visible piece shift the centre pixel away from the uniform picture.
        FillAtlas(255, 0, 0, 255);
        Run(Inputs(kSolid, 0.0f));
        const std::vector<float> out = Output();
        ExpectValidPremultiplied(out);
        // The picture is uniform, so picture_[0..2] is every pixel's colour, including the
        // centre's.
        const float* o = &out[(size_t(kH / 2) * kW + kW / 2) * 4];
        const float diff = std::fabs(o[0] - picture_[0]) + std::fabs(o[1] - picture_[1]) + std::fabs(o[2] - picture_[2]);
        if (z < 0)
            EXPECT_GT(diff, 0.02f);
        else
            EXPECT_LT(diff, 1e-5f);
    }
}

TEST_F(DebrisLayerTest, EveryMaterialDrawsValidPremultipliedPieces) {
    // A half-transparent picture so pieces behind show as well.
    Picture([](float u, float v) { return Rgba{0.3f * u, 0.2f, 0.1f * v, u < 0.5f ? 1.0f : 0.3f}; });
    for (int row = 0; row < kMaterialCount; ++row) {
        SCOPED_TRACE("material row " + std::to_string(row));
        WriteState(std::vector<Piece>(kPieces));
        bool drawn = false;
        for (int frame = 0; frame < 3; ++frame) {
            Run(Inputs(row, 1.0f));
            const std::vector<float> out = Output();
            ExpectValidPremultiplied(out);
            // i | 3 addresses the same pixel's alpha, e.g. i = 9 gives 11. drawn means some
            // channel differs from the clamped picture by more than 0.02.
            for (size_t i = 0; i < out.size() && !drawn; ++i) drawn = std::fabs(out[i] - std::fmin(picture_[i], picture_[i | 3])) > 0.02f;
        }
        EXPECT_TRUE(drawn);
    }
}

// ---- Counters -------------------------------------------------------------------------------

TEST(DebrisClock, TheSeedRepeatsEvery9973FramesAndTheClockWraps) {
    // Every asserted value fits (n mod 9973) × 0.61803 + 1.
    EXPECT_FLOAT_EQ(DebrisSeed(0), 1.0f);
    EXPECT_FLOAT_EQ(DebrisSeed(9973), 1.0f);
    EXPECT_FLOAT_EQ(DebrisSeed(9974), DebrisSeed(1));
    EXPECT_FLOAT_EQ(DebrisSeed(1), 1.61803f);
    EXPECT_FLOAT_EQ(DebrisSeed(9972), 9972.0f * 0.61803f + 1.0f);
    EXPECT_FLOAT_EQ(DebrisSeed(UINT32_MAX), float(UINT32_MAX % 9973u) * 0.61803f + 1.0f);  // unsigned counter
    // The clock wraps at 4096: 4095.99 + 0.02 = 4096.01 becomes 0.01.
    EXPECT_NEAR(AdvanceParticleClock(4095.99f, 0.02f), 0.01f, 1e-3f);
    EXPECT_FLOAT_EQ(AdvanceParticleClock(1.0f, 0.5f), 1.5f);
    EXPECT_LT(AdvanceParticleClock(4095.999f, 1.0f / 15.0f), 1.0f);
}

TEST_F(DebrisLayerTest, EachFrameAdvancesTheCounterSeedClockAndSet) {
    for (uint32_t n = 1; n <= 3; ++n) {
        const int set = layer_.CurrentSet();
        Run(Inputs(kSparks, 0.0f));
        EXPECT_EQ(layer_.FrameCounter(), n);
        EXPECT_FLOAT_EQ(layer_.Seed(), DebrisSeed(n));
        EXPECT_NEAR(layer_.Clock(), float(n) * kDt, 1e-6f);
        // The state set changes on every frame the layer runs.
        EXPECT_NE(layer_.CurrentSet(), set);
    }
}

// ---- Materials ------------------------------------------------------------------------------

TEST(DebrisMaterials, OptionsChooseRowsAndAutoOnTheLightningIsSparks) {
    struct Choice {
        float option;
        int32_t autoMaterial;
        int row;  // -1: layer off
    };
    // The pairs show options rounding to the nearest whole value (0.4 is off, 1.6 matches 2).
    // Option 1 defers to autoMaterial, and values past the table or below zero are off.
    const Choice choices[] = {{0.0f, 7, -1}, {0.4f, 7, -1}, {1.0f, 7, kSparks}, {1.0f, 0, kFragment},
                              {1.0f, 9, kDigital}, {2.0f, 7, kFragment}, {1.6f, 7, kFragment}, {8.0f, 7, kLight}, {9.0f, 0, kSparks},
                              {11.0f, 7, kDigital}, {11.4f, 7, kDigital}, {11.6f, 7, -1}, {14.0f, 7, -1},
                              {-0.7f, 7, -1}, {-3.0f, 7, -1}};
    for (const Choice& c : choices) {
        const std::optional<int> row = MaterialRowFor(c.option, c.autoMaterial);
        EXPECT_EQ(row.value_or(-1), c.row) << c.option << " auto " << c.autoMaterial;
    }
    // Its AutoDebrisMaterial supplies the auto value for option 1.
    VELT_Lightning lightning;  // no GL in construction
    EXPECT_EQ(MaterialRowFor(1.0f, lightning.AutoDebrisMaterial()), std::optional<int>(kSparks));
    EXPECT_EQ(MaterialAt(kSparks).mShape, 6);
}

TEST(DebrisMaterials, TheTableCarriesTheMaterialsCharacter) {
    // Expected mShape per row. Two adjacent rows share shape 3.
    const int shapes[kMaterialCount] = {0, 1, 2, 3, 3, 4, 5, 6, 7, 8};
    for (int row = 0; row < kMaterialCount; ++row) {
        const Material& m = MaterialAt(row);
        EXPECT_EQ(m.mShape, shapes[row]) << row;
        EXPECT_EQ(m.mDrip > 0.0f, row == kWater || row == kViscous) << row;
        EXPECT_EQ(m.mCollide == 0.0f, row == kLight) << row;
        EXPECT_EQ(m.mG < 0.0f, row == kGasFire) << row;
        EXPECT_EQ(m.mQuant > 0.5f, row == kDigital) << row;
        EXPECT_LT(m.mSizeMin, m.mSizeMax) << row;
    }
    EXPECT_FLOAT_EQ(MaterialAt(kFragment).mG, 0.03f);  // drifts
    EXPECT_FLOAT_EQ(MaterialAt(kGasFire).mAdditive, 0.5f);
    EXPECT_FLOAT_EQ(MaterialAt(kLeafPaper).mFlutW, 5.0f);
    // Out-of-range rows clamp to the first and last rows and return the same object.
    EXPECT_EQ(&MaterialAt(-3), &MaterialAt(0));
    EXPECT_EQ(&MaterialAt(12), &MaterialAt(9));
}

// ---- In the frame ---------------------------------------------------------------------------

using vrk::test::HarnessSize;
using vrk::test::PipelineHarness;

// A picture with an opaque block (the "body") that moves right by 4 px per frame.
std::vector<uint8_t> MovingBlock(int w, int h, int frame) {
    std::vector<uint8_t> px(size_t(w) * h * 4, 0);
    // Starts at x = 20 and moves 4 px per frame. At 128 × 72 it covers x 20..51 and rows 18..53 in
    // frame 0, so pixel (30, 36) stays inside through frame 2.
    const int x0 = 20 + 4 * frame;
    for (int y = h / 4; y < 3 * h / 4; ++y)
        for (int x = x0; x < x0 + w / 4 && x < w; ++x) {
            uint8_t* p = &px[(size_t(y) * w + x) * 4];
            p[0] = 200, p[1] = 120, p[2] = 60, p[3] = 255;
        }
    return px;
}

// Runs the whole effect with motion analysis on, through PipelineHarness at 128 × 72.
class DebrisFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        VRK_REQUIRE_GL();
        vrk::test::EffectSetup setup;
        setup.motionAnalysis = true;
        ASSERT_TRUE(h_.Open(setup, size_));
    }
    void TearDown() override {
        h_.Close();
        // After Close every pooled target must have been returned.
        EXPECT_EQ(pipeline::PoolEntryCount(), 0u);
    }
    // n sets both the block position and the host time 1 + n/60 s. The harness must report no
    // violation on any frame.
    FFUInt32 Frame(int n) {
        h_.Upload(MovingBlock(size_.inputWidth, size_.inputHeight, n));
        const FFUInt32 r = h_.Frame(1.0 + n / 60.0);
        EXPECT_EQ(h_.Violations(), "");
        return r;
    }
    HarnessSize size_{128, 72, 0, 0, 128, 72};
    PipelineHarness h_;
};

TEST_F(DebrisFrameTest, TheLayerRunsOnlyWithAMaterialAndAmount) {
    struct Setting {
        float material, debris;
        bool on;
    };
    const Setting settings[] = {{0.0f, 1.0f, false}, {9.0f, 0.001f, false}, {9.0f, 0.35f, true}, {1.0f, 1.0f, true}};
    for (const Setting& s : settings) {
        h_.Fx().Set("Material", s.material);
        h_.Fx().Set("Debris", s.debris);
        const uint32_t before = h_.Fx().Debris().FrameCounter();
        // Using the counter as the frame index keeps the block moving across settings.
        ASSERT_EQ(Frame(int(before)), FF_SUCCESS);
        EXPECT_EQ(h_.Fx().LastFrame().mainTarget == pipeline::MainTarget::Debris, s.on) << s.material << "/" << s.debris;
        // The counter advances by one only on frames where the layer ran.
        EXPECT_EQ(h_.Fx().Debris().FrameCounter(), before + (s.on ? 1u : 0u));
    }
}

TEST_F(DebrisFrameTest, TheMovingBodyShedsPiecesThatKeepTheirStateWhileOff) {
    h_.Fx().Set("Material", 9.0f);  // Sparks
    h_.Fx().Set("Debris", 1.0f);
    int live = 0;
    for (int n = 0; n < 8; ++n) {
        ASSERT_EQ(Frame(n), FF_SUCCESS);
        ExpectValidPremultiplied(h_.Output().ReadRgbaFloat());
    }
    const DebrisLayer& layer = h_.Fx().Debris();
    EXPECT_EQ(layer.Target()->GetWidth(), 128);
    const std::vector<float> s1 = ReadFloats(layer.StateFramebuffer(layer.CurrentSet(), 1), kPieces, 1);
    // Red of state texture 1 is life, so a positive value marks a live piece.
    for (int i = 0; i < kPieces; ++i) live += s1[size_t(i) * 4] > 0.0f;
    EXPECT_GT(live, 0) << "a block moving 4 px a frame sheds sparks";
    // Off: nothing is simulated; the counter, the clock and the pieces wait.
    h_.Fx().Set("Material", 0.0f);
    const uint32_t counter = layer.FrameCounter();
    const float clock = layer.Clock();
    ASSERT_EQ(Frame(8), FF_SUCCESS);
    EXPECT_EQ(layer.FrameCounter(), counter);
    EXPECT_EQ(layer.Clock(), clock);
    // The state must be bit-identical: with the material off, no step ran.
    EXPECT_EQ(ReadFloats(layer.StateFramebuffer(layer.CurrentSet(), 1), kPieces, 1), s1);
}

TEST_F(DebrisFrameTest, ABrokenProgramTurnsTheLayerOffUntilTheGLCleanUp) {
    // The simulation, the draw of the material in use, and the draw of another material (all
    // are queued together at GL initialisation), one that would share its program with a row
    // before it.
    const struct {
        const char* what;
        vrk::test::DebrisFaults faults;
    } cases[] = {
        {"simulation", {true, -1, -1}},
        {"draw of the material in use", {false, -1, kSparks}},
        {"draw of another material", {false, -1, kViscous}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        h_.Fx().Set("Material", 9.0f);
        h_.Fx().Set("Debris", 1.0f);
        h_.Fx().DebrisFaultsToMeet() = c.faults;
        // Reinitialising applies the faults to the programs queued at GL initialisation.
        h_.ReleaseAndReinitialise();
        ASSERT_EQ(Frame(0), FF_SUCCESS);
        EXPECT_TRUE(h_.Fx().Debris().ProgramsFailed());
        EXPECT_FALSE(h_.Fx().Debris().ProgramsBuilt());
        EXPECT_EQ(h_.Fx().LastFrame().mainTarget, pipeline::MainTarget::Host);
        // The effect still draws: the pass-through effect shows the block.
        const std::vector<float> out = h_.Output().ReadRgbaFloat();
        // Alpha 1 at (30, 36), inside the block, shows the block still reached the output.
        EXPECT_NEAR(out[(size_t(36) * 128 + 30) * 4 + 3], 1.0f, 1e-3f);
        // No retry while failed, even with a text that would build.
        h_.Fx().DebrisFaultsToMeet() = {};
        ASSERT_EQ(Frame(1), FF_SUCCESS);
        EXPECT_EQ(h_.Fx().LastFrame().mainTarget, pipeline::MainTarget::Host);
        // GL clean-up clears the failed flag, and the next frame builds and runs the layer.
        h_.ReleaseAndReinitialise();
        EXPECT_FALSE(h_.Fx().Debris().ProgramsFailed());
        ASSERT_EQ(Frame(2), FF_SUCCESS);
        EXPECT_EQ(h_.Fx().LastFrame().mainTarget, pipeline::MainTarget::Debris);
        EXPECT_TRUE(h_.Fx().Debris().ProgramsBuilt());
        // Leaves clean programs for the next case.
        h_.ReleaseAndReinitialise();
    }
}

TEST_F(DebrisFrameTest, StateTexturesThatCannotBeMadeLeaveTheFrameWithoutDebris) {
    h_.Fx().Set("Material", 9.0f);
    h_.Fx().Set("Debris", 1.0f);
    // Three fault settings for making the state textures. In each, both sets keep every state and
    // atlas handle at 0.
    for (int failing : {0, 4, 9}) {
        h_.Fx().DebrisFaultsToMeet() = {false, failing};
        ASSERT_EQ(Frame(0), FF_SUCCESS);
        EXPECT_EQ(h_.Fx().LastFrame().mainTarget, pipeline::MainTarget::Host) << failing;
        EXPECT_FALSE(h_.Fx().Debris().StateExists());
        for (int set = 0; set < 2; ++set)
            for (int k = 0; k <= kStateTextures; ++k) EXPECT_EQ(h_.Fx().Debris().StateTexture(set, k), 0u);
        const std::vector<float> out = h_.Output().ReadRgbaFloat();
        EXPECT_NEAR(out[(size_t(36) * 128 + 30) * 4 + 3], 1.0f, 1e-3f);
    }
    // Unlike failed programs, state textures are retried on the next frame once the fault is gone.
    h_.Fx().DebrisFaultsToMeet() = {};
    ASSERT_EQ(Frame(1), FF_SUCCESS);
    EXPECT_EQ(h_.Fx().LastFrame().mainTarget, pipeline::MainTarget::Debris);
    EXPECT_TRUE(h_.Fx().Debris().StateExists());
}

TEST_F(DebrisFrameTest, TileMasksThatCannotBeMadeLeaveTheFrameWithoutDebris) {
    h_.Fx().Set("Material", 9.0f);
    h_.Fx().Set("Debris", 1.0f);
    // Only the tile masks fail, which alone keeps the frame on the host target.
    h_.Fx().DebrisFaultsToMeet().failTileMasks = true;
    ASSERT_EQ(Frame(0), FF_SUCCESS);
    EXPECT_EQ(h_.Fx().LastFrame().mainTarget, pipeline::MainTarget::Host);
    EXPECT_FALSE(h_.Fx().Debris().PieceMasks().IsReady());
    const std::vector<float> out = h_.Output().ReadRgbaFloat();
    EXPECT_NEAR(out[(size_t(36) * 128 + 30) * 4 + 3], 1.0f, 1e-3f);
    h_.Fx().DebrisFaultsToMeet() = {};
    ASSERT_EQ(Frame(1), FF_SUCCESS);
    EXPECT_EQ(h_.Fx().LastFrame().mainTarget, pipeline::MainTarget::Debris);
    // The masks are sized in tiles of the 128 × 72 target.
    EXPECT_EQ(h_.Fx().Debris().PieceMasks().GetWidth(), TileCount(128));
    EXPECT_EQ(h_.Fx().Debris().PieceMasks().GetHeight(), TileCount(72));
}

TEST_F(DebrisFrameTest, AtHalfScaleTheMainPassDrawsIntoTheDebrisTargetAndNothingIsBlitted) {
    h_.Fx().Set("Material", 2.0f);
    h_.Fx().Set("Debris", 0.5f);
    h_.Fx().Set("Render_Scale", 3.0f);  // 50%
    ASSERT_EQ(Frame(0), FF_SUCCESS);
    EXPECT_EQ(h_.Fx().LastFrame().mainTarget, pipeline::MainTarget::Debris);
    EXPECT_EQ(h_.Fx().Debris().Target()->GetWidth(), 64);
    EXPECT_EQ(h_.Fx().Debris().Target()->GetHeight(), 36);
    EXPECT_EQ(h_.Fx().Debris().PieceMasks().GetWidth(), 4);  // 64 x 36 in tiles of 16
    EXPECT_EQ(h_.Fx().Debris().PieceMasks().GetHeight(), 3);
    // No scaled entry means the main pass drew straight into the 64 × 36 debris target.
    EXPECT_EQ(h_.Fx().Scaled().Entry(), nullptr);
    ExpectValidPremultiplied(h_.Output().ReadRgbaFloat());
    // ReleaseGL gives everything back and forgets the size; the next frame makes it again.
    h_.ReleaseAndReinitialise();
    // The next lines check that the target, the prepared size, the state and the masks are all
    // gone.
    EXPECT_EQ(h_.Fx().Debris().Target(), nullptr);
    EXPECT_EQ(h_.Fx().Debris().PreparedWidth(), 0);
    EXPECT_FALSE(h_.Fx().Debris().StateExists());
    EXPECT_FALSE(h_.Fx().Debris().PieceMasks().IsReady());
    ASSERT_EQ(Frame(1), FF_SUCCESS);
    EXPECT_EQ(h_.Fx().LastFrame().mainTarget, pipeline::MainTarget::Debris);
}

}  // namespace
