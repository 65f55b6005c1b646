// The physics pass (flow derivatives once per texel, one draw into both fields) against the
// two-stage reference program it replaced, on real mask fields: the mask passes run on the
// built-in clip and on odd pictures, then both physics programs read the same mask, physics
// and spring fields.
//
// Two comparisons per frame:
// - step: the reference reads exactly what the pass read (the pass's own previous fields), so
//   only this frame's arithmetic differs;
// - drift: a second reference chain feeds only on its own outputs for the whole sequence, so
//   any difference that the feedback (velocity, spring) carries forward adds up there.
//
// Tolerance. Both programs compute in 32-bit floats and store into RGBA16F. The window sums run
// in another order, and the time derivative is a bilinear sample of per-texel differences
// instead of a difference of bilinear samples; where the signal barely changes, that
// difference of nearly equal numbers carries a relative error of 1e-4 or so into the flow, so
// a texel whose velocity is near 0 can differ by more than its own half-float spacing. Each
// channel is therefore judged at its scale: the half-float spacing at the largest magnitude the
// channel holds in the frame (relative 2^-10 to 2^-11 of it). Per frame the two differ by at
// most one storage rounding of each side plus its echo in the spring, which takes the
// velocity's change three times over: 2 spacings. Over a sequence the feedback carries each
// frame's rounding forward, but damps it (velocity kept by less than 1 a frame, a damped
// spring): the drift stays within 8 spacings and does not grow.
//
// The border needs no extra allowance: the derivative target's ring reproduces the clamped
// differences past the edge, so border texels are held to the same bound as the rest.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "ffgl/ffglex/FFGLScreenQuad.h"
#include "headless/InputTexture.h"
#include "headless/SyntheticClip.h"
#include "pipeline/FieldTargets.h"
#include "pipeline/MaskField.h"
#include "pipeline/Physics.h"
#include "tests/gl/GLTestSupport.h"
#include "tests/gl/PipelineHarness.h"
#include "tests/gl/ProgramBuilds.h"
#include "tests/gl/reference_passes/ReferencePhysics.h"

using namespace vrk::test;

namespace {

constexpr int kInW = 640, kInH = 360;  // input picture; the field is 480 wide
constexpr int kBorder = 4;             // texels whose window reaches past the field's edge

// The spacing of half floats around x.
double HalfSpacing(double x) {
    const double a = std::abs(x);
    if (a < std::ldexp(1.0, -14)) return std::ldexp(1.0, -24);
    return std::ldexp(1.0, int(std::floor(std::log2(a))) - 10);
}

struct Difference {
    double worst = 0.0;  // largest |a - b| in half-float spacings at its channel's scale
    double worstBorder = 0.0;
    int x = -1, y = -1, channel = -1;
    float got = 0.0f, want = 0.0f;
};

// Each channel is judged at its own scale: the spacing of halves at the largest magnitude that
// channel holds in either picture.
Difference Compare(const std::vector<float>& got, const std::vector<float>& want, int w, int h) {
    double scale[4] = {0.0, 0.0, 0.0, 0.0};
    for (size_t i = 0; i < got.size(); ++i)
        scale[i % 4] = std::max({scale[i % 4], double(std::abs(got[i])), double(std::abs(want[i]))});
    double spacing[4];
    for (int c = 0; c < 4; ++c) spacing[c] = HalfSpacing(scale[c]);
    Difference d;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c) {
                const size_t i = (size_t(y) * w + x) * 4 + c;
                const double units = std::abs(double(got[i]) - want[i]) / spacing[c];
                const bool border = x < kBorder || y < kBorder || x >= w - kBorder || y >= h - kBorder;
                if (border) d.worstBorder = std::max(d.worstBorder, units);
                if (units > d.worst) d = {units, d.worstBorder, x, y, c, got[i], want[i]};
            }
    return d;
}

std::string Describe(const Difference& d) {
    return "worst " + std::to_string(d.worst) + " spacings at (" + std::to_string(d.x) + ", " + std::to_string(d.y) +
           ") channel " + std::to_string(d.channel) + ": " + std::to_string(d.got) + " vs " +
           std::to_string(d.want) + "; border worst " + std::to_string(d.worstBorder);
}

// A square with a smooth luma texture on a transparent background, left edge at x0.
std::vector<uint8_t> TexturedSquare(int x0, int y0, int side) {
    std::vector<uint8_t> p(size_t(kInW) * kInH * 4, 0);
    for (int y = std::max(0, y0); y < std::min(kInH, y0 + side); ++y)
        for (int x = std::max(0, x0); x < std::min(kInW, x0 + side); ++x) {
            const double u = x - x0, v = y - y0;
            const auto l = uint8_t(128 + 90 * std::sin(u * 6.2831853 / 32.0) * std::cos(v * 6.2831853 / 40.0));
            uint8_t* q = &p[(size_t(y) * kInW + x) * 4];
            q[0] = q[1] = q[2] = l;
            q[3] = 255;
        }
    return p;
}

// The plugin's field passes and physics pass on their own field targets, with the reference
// run beside them on the same inputs.
class PhysicsAgainstReference : public testing::Test {
protected:
    void SetUp() override {
        VRK_REQUIRE_GL();
        std::string error;
        ASSERT_TRUE(input_.Create(kInW, kInH, vrk::headless::TexturePadding::PowerOfTwoAbove, &error)) << error;
        ASSERT_TRUE(quad_.Initialise());
        ASSERT_TRUE(mask_.QueuePrograms({}) && physics_.QueuePrograms({}));
        SettleProgramBuilds();
        ASSERT_TRUE(reference_.Build());
        ASSERT_TRUE(Resize(270));
    }
    void TearDown() override {
        reference_.Release();
        physics_.Release();
        mask_.Release();
        fields_.Release();
        refSpring_.Release();
        refPhys_.Release();
        chainSpring_.Release();
        chainPhys_.Release();
        quad_.Release();
        input_.Release();
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }

    // New field size: the plugin's targets and the reference's restart together.
    bool Resize(int fieldH) {
        h_ = fieldH;
        fields_.Release();  // made again even at the same size
        if (fields_.Ensure(pipeline::kFieldWidth, h_, false, false) != pipeline::FieldTargets::Result::Made) return false;
        if (!pipeline::Remake(refSpring_, W(), h_, GL_RGBA16F) || !pipeline::Remake(refPhys_, W(), h_, GL_RGBA16F) ||
            !chainSpring_.Remake(W(), h_, GL_RGBA16F) || !chainPhys_.Remake(W(), h_, GL_RGBA16F))
            return false;
        chainSpring_.Clear();
        chainPhys_.Clear();
        chainWarm_.Restart();
        return true;
    }

    // One frame of the picture through the mask passes and both physics programs; adds to
    // the worst step and drift differences.
    void Frame(const std::vector<uint8_t>& picture, float dt, float inertia, float amin) {
        input_.Upload(picture.data());
        const FFGLTextureStruct in = input_.Description();
        mask_.Draw(quad_, fields_,
                  {in.Handle, float(in.Width) / float(in.HardwareWidth), float(in.Height) / float(in.HardwareHeight),
                   0.0f, 0.12f, amin});
        const GLuint mask = fields_.smooth.Latest().GetTextureID();
        reference_.Run(quad_,
                       {mask, fields_.phys.Latest().GetTextureID(), fields_.spring.Latest().GetTextureID(), dt,
                        fields_.physWarm.Warm(), inertia},
                       refSpring_, refPhys_);
        reference_.Run(quad_,
                       {mask, chainPhys_.Latest().GetTextureID(), chainSpring_.Latest().GetTextureID(), dt,
                        chainWarm_.Warm(), inertia},
                       chainSpring_.Next(), chainPhys_.Next());
        chainSpring_.Flip();
        chainPhys_.Flip();
        chainWarm_.Step();
        physics_.Draw(quad_, fields_, dt, inertia);

        const std::vector<float> phys = Read(fields_.phys.Latest()), spring = Read(fields_.spring.Latest());
        Keep(step_, stepWhere_, Compare(phys, Read(refPhys_), W(), h_), "physics");
        Keep(step_, stepWhere_, Compare(spring, Read(refSpring_), W(), h_), "spring");
        Keep(drift_, driftWhere_, Compare(phys, Read(chainPhys_.Latest()), W(), h_), "physics");
        Keep(drift_, driftWhere_, Compare(spring, Read(chainSpring_.Latest()), W(), h_), "spring");
        velocity_ = 0.0f;
        for (size_t i = 0; i < phys.size(); i += 4) velocity_ = std::max({velocity_, std::abs(phys[i]), std::abs(phys[i + 1])});
        ++frame_;
    }

    static int W() { return pipeline::kFieldWidth; }
    std::vector<float> Read(const pipeline::RenderTarget& t) const { return ReadFloats(t.GetGLID(), W(), h_); }
    void Keep(Difference& worst, std::string& where, const Difference& d, const char* field) const {
        const double border = std::max(worst.worstBorder, d.worstBorder);
        if (d.worst > worst.worst) {
            worst = d;
            where = std::string(field) + " field, frame " + std::to_string(frame_);
        }
        worst.worstBorder = border;
    }
    std::string StepReport() const { return stepWhere_ + ": " + Describe(step_); }
    std::string DriftReport() const { return driftWhere_ + ": " + Describe(drift_); }

    vrk::headless::InputTexture input_;
    ffglex::FFGLScreenQuad quad_;
    pipeline::FieldTargets fields_;
    pipeline::MaskFieldPass mask_;
    pipeline::PhysicsPass physics_;
    ReferencePhysics reference_;
    pipeline::RenderTarget refSpring_, refPhys_;
    pipeline::TargetPair chainSpring_, chainPhys_;
    pipeline::WarmUp chainWarm_;
    int h_ = 0;
    int frame_ = 0;
    Difference step_, drift_;
    std::string stepWhere_, driftWhere_;
    float velocity_ = 0.0f;  // largest body velocity component of the last frame
};

constexpr double kStepSpacings = 2.0;
constexpr double kDriftSpacings = 8.0;

}  // namespace

TEST_F(PhysicsAgainstReference, MatchesOnTheBuiltInClipAndOddPictures) {
    const vrk::headless::SyntheticClip clip(kInW, kInH, 30.0);
    const std::vector<uint8_t> empty = Uniform(kInW, kInH, 0, 0, 0, 0);
    const std::vector<uint8_t> full = Uniform(kInW, kInH, 180, 120, 60, 255);
    struct Case {
        const char* what;
        std::function<std::vector<uint8_t>(int)> picture;
        int frames;
        float dt, inertia, amin;
        bool moves;  // the picture moves: the pass must have measured some velocity
    } cases[] = {
        {"built-in clip", [&](int i) { return clip.Frame(uint64_t(i)); }, 24, 1.0f / 30.0f, 1.0f, 0.28f, true},
        {"empty", [&](int) { return empty; }, 8, 1.0f / 60.0f, 1.0f, 1.0f, false},
        {"full", [&](int) { return full; }, 8, 1.0f / 60.0f, 1.0f, 1.0f, false},
        // 37 pixels (28 field texels) a frame: far beyond the window, diagonally, half inertia.
        {"fast motion", [&](int i) { return TexturedSquare(20 + 37 * i, 40 + 9 * i, 120); }, 10, 1.0f / 60.0f, 0.5f,
         1.0f, true},
        // Past the picture's edge and back: the subject crosses the border texels.
        {"through the edge", [&](int i) { return TexturedSquare(-60 + 6 * (i % 12), -30 + 5 * i, 150); }, 20,
         1.0f / 50.0f, 1.0f, 0.6f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Resize(270));
        step_ = drift_ = {};
        float moved = 0.0f;
        for (int i = 0; i < c.frames; ++i) {
            Frame(c.picture(i), c.dt, c.inertia, c.amin);
            moved = std::max(moved, velocity_);
        }
        EXPECT_LE(step_.worst, kStepSpacings) << StepReport();
        EXPECT_LE(drift_.worst, kDriftSpacings) << DriftReport();
        EXPECT_EQ(moved > 0.01f, c.moves) << "largest velocity " << moved;
    }
}

TEST_F(PhysicsAgainstReference, MatchesAfterTheFieldSizeChanges) {
    // The clip at one field size, then at another: the derivative target is remade with the
    // field, and the warm-up starts over on both sides.
    const vrk::headless::SyntheticClip clip(kInW, kInH, 30.0);
    for (int i = 0; i < 6; ++i) Frame(clip.Frame(uint64_t(i)), 1.0f / 30.0f, 1.0f, 0.28f);
    for (int fieldH : {131, 270}) {
        ASSERT_TRUE(Resize(fieldH));
        EXPECT_EQ(fields_.flowDerivs.GetWidth(), pipeline::kFieldWidth + 2);
        EXPECT_EQ(fields_.flowDerivs.GetHeight(), fieldH + 2);
        for (int i = 6; i < 14; ++i) Frame(clip.Frame(uint64_t(i)), 1.0f / 30.0f, 1.0f, 0.28f);
        EXPECT_GT(velocity_, 0.01f);
    }
    EXPECT_LE(step_.worst, kStepSpacings) << StepReport();
    EXPECT_LE(drift_.worst, kDriftSpacings) << DriftReport();
}
