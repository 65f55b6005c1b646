// Motion and physics fields on a real context: the motion threshold and trail decay, and the
// body velocity and inertial displacement of still, moving and vanishing subjects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tests/gl/GLTestSupport.h"
#include "tests/gl/PipelineHarness.h"

using namespace vrk::test;

namespace {

constexpr int kW = 480, kH = 270;
// Uniform pictures need no height: a 480 x 16 output gives a 480 x 16 field.
constexpr int kFlatH = 16;

double Smoothstep(double e0, double e1, double x) {
    const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

class FieldsFixture : public testing::Test {
protected:
    explicit FieldsFixture(int height) : height_(height) {}
    void SetUp() override {
        VRK_REQUIRE_GL();
        HarnessSize size;
        size.outputHeight = size.inputHeight = height_;
        ASSERT_TRUE(h_.Open(EffectSetup{}, size));
        ASSERT_EQ(h_.Fx().FieldHeight(), 0);
    }
    void TearDown() override { EXPECT_EQ(h_.Violations(), ""); }
    std::vector<uint8_t> Grey(uint8_t v) const { return Uniform(kW, height_, v, v, v, 255); }
    std::vector<float> Motion() { return ReadFloats(h_.Fx().MotionFieldFramebuffer(), kW, height_); }
    std::vector<float> Physics() {
        // The physics field has no framebuffer accessor; read its texture through a scratch one.
        GLuint fbo = 0;
        glGenFramebuffers(1, &fbo);
        GLint draw = 0, read = 0;
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, h_.Fx().PhysicsFieldTexture(), 0);
        std::vector<float> pixels = ReadFloats(fbo, kW, height_);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(draw));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(read));
        glDeleteFramebuffers(1, &fbo);
        return pixels;
    }
    static const float* At(const std::vector<float>& f, int x, int y) { return &f[(size_t(y) * kW + x) * 4]; }
    static float MaxAbs(const std::vector<float>& f, int c0, int c1) {
        float m = 0.0f;
        for (size_t i = 0; i < f.size(); i += 4)
            m = std::max({m, std::abs(f[i + c0]), std::abs(f[i + c1])});
        return m;
    }
    int height_;
    PipelineHarness h_;
};

class MotionField : public FieldsFixture {
protected:
    MotionField() : FieldsFixture(kFlatH) {}
};
class PhysicsField : public FieldsFixture {
protected:
    PhysicsField() : FieldsFixture(kH) {}
};

// A square with a smooth luma texture on a transparent background, left edge at x0.
std::vector<uint8_t> TexturedSquare(int x0, int y0, int side) {
    std::vector<uint8_t> p(size_t(kW) * kH * 4, 0);
    for (int y = y0; y < y0 + side; ++y)
        for (int x = std::max(0, x0); x < std::min(kW, x0 + side); ++x) {
            const double u = x - x0, v = y - y0;
            const auto l = uint8_t(128 + 90 * std::sin(u * 6.2831853 / 32.0) * std::cos(v * 6.2831853 / 40.0));
            uint8_t* q = &p[(size_t(y) * kW + x) * 4];
            q[0] = q[1] = q[2] = l;
            q[3] = 255;
        }
    return p;
}

}  // namespace

TEST_F(MotionField, RawMotionSwitchesOnAtTheSensitivityThreshold) {
    // Motion_Sens 0.6: threshold mix(0.14, 0.012, 0.6) = 0.0632, full motion from 0.178.
    const double thr = 0.14 + (0.012 - 0.14) * 0.6;
    struct Case {
        int step;  // grey levels between two frames
    } cases[] = {{5}, {16}, {20}, {28}, {40}, {46}, {80}};
    double t = 0.0;
    h_.Upload(Grey(100));
    for (int i = 0; i < 3; ++i) ASSERT_EQ(h_.Frame(t += 1.0 / 60.0), FF_SUCCESS);
    for (const Case& c : cases) {
        h_.Upload(Grey(100));
        ASSERT_EQ(h_.Frame(t += 1.0 / 60.0), FF_SUCCESS);
        const auto v = uint8_t(100 + c.step);
        h_.Upload(Grey(v));
        ASSERT_EQ(h_.Frame(t += 1.0 / 60.0), FF_SUCCESS);
        const double expected = Smoothstep(thr, 2.5 * thr + 0.02, c.step / 255.0);
        EXPECT_NEAR(At(Motion(), 200, 8)[1], expected, 0.01) << "step " << c.step;
        EXPECT_NEAR(At(Motion(), 200, 8)[2], v / 255.0, 1e-3);  // this frame's luma, for the next
    }
}

TEST_F(MotionField, AStillPictureDecaysToZero) {
    double t = 0.0;
    h_.Upload(Grey(20));
    for (int i = 0; i < 3; ++i) h_.Frame(t += 1.0 / 60.0);
    h_.Upload(Grey(220));
    h_.Frame(t += 1.0 / 60.0);
    EXPECT_NEAR(At(Motion(), 10, 3)[0], 1.0, 1e-3);
    float last = 1.0f;
    for (int i = 0; i < 120; ++i) {
        h_.Frame(t += 1.0 / 60.0);
        const float r = At(Motion(), 240, 8)[0];
        EXPECT_LE(r, last);
        last = r;
    }
    const std::vector<float> m = Motion();
    EXPECT_LT(MaxAbs(m, 0, 0), 1e-3);
    EXPECT_EQ(MaxAbs(m, 1, 1), 0.0f);
}

TEST_F(MotionField, TrailKeepsDecaySquaredPerFrameAt30Fps) {
    // Motion_Decay 0.92 is the share kept per 1/60 s: 0.92^2 per frame at 30 fps.
    ASSERT_TRUE(h_.Fx().Set("Motion_Decay", 0.92f));
    double t = 0.0;
    h_.Upload(Grey(20));
    for (int i = 0; i < 4; ++i) h_.Frame(t += 1.0 / 30.0);
    h_.Upload(Grey(220));
    h_.Frame(t += 1.0 / 30.0);
    float previous = At(Motion(), 240, 8)[0];
    for (int i = 0; i < 5; ++i) {
        h_.Frame(t += 1.0 / 30.0);
        const float r = At(Motion(), 240, 8)[0];
        EXPECT_NEAR(r / previous, 0.92 * 0.92, 0.005) << i;
        previous = r;
    }
}

TEST_F(PhysicsField, AStillSubjectHasNoVelocityOrDisplacement) {
    h_.Fx().Set("Edge_Smooth", 0.0f);
    h_.Upload(TexturedSquare(180, 80, 96));
    double t = 0.0;
    for (int i = 0; i < 12; ++i) ASSERT_EQ(h_.Frame(t += 1.0 / 60.0), FF_SUCCESS);
    const std::vector<float> p = Physics();
    EXPECT_LT(MaxAbs(p, 0, 1), 1e-3);
    EXPECT_LT(MaxAbs(p, 2, 3), 1e-3);
}

TEST_F(PhysicsField, AMovingSquareDrivesVelocityAndASwingThatDecaysWhenItLeaves) {
    h_.Fx().Set("Edge_Smooth", 0.0f);
    const int side = 96, y0 = 80;
    int x0 = 100;
    double t = 0.0;
    h_.Upload(TexturedSquare(x0, y0, side));
    for (int i = 0; i < 6; ++i) h_.Frame(t += 1.0 / 60.0);

    // One pixel (one field texel) per frame at 60 fps: 60 / 480 = 0.125 uv/s to the right.
    const double speed = 60.0 / kW;
    std::vector<float> dx;
    float vx = 0.0f, vy = 0.0f;
    for (int i = 0; i < 40; ++i) {
        h_.Upload(TexturedSquare(++x0, y0, side));
        ASSERT_EQ(h_.Frame(t += 1.0 / 60.0), FF_SUCCESS);
        const std::vector<float> p = Physics();
        const float* c = At(p, x0 + side / 2, y0 + side / 2);
        dx.push_back(c[2]);
        vx = c[0];
        vy = c[1];
    }
    EXPECT_GT(vx, 0.5 * speed);
    EXPECT_LT(vx, 2.0 * speed);
    EXPECT_LT(std::abs(vy), 0.3 * vx);
    // The displacement lags against the motion first, then swings back past its rest.
    const auto firstSwing = std::find_if(dx.begin(), dx.end(), [](float d) { return std::abs(d) > 0.001f; });
    ASSERT_NE(firstSwing, dx.end());
    EXPECT_LT(*firstSwing, 0.0f);
    const auto lowest = std::min_element(dx.begin(), dx.end());
    EXPECT_LT(*lowest, -0.001f);
    EXPECT_GT(*std::max_element(lowest, dx.end()), 0.0f);
    for (float d : dx) EXPECT_LE(std::abs(d), 0.08f + 1e-4f);

    // The subject vanishes: no measured flow, velocity decays by at least exp(-4 dt) a frame.
    h_.Upload(Uniform(kW, kH, 0, 0, 0, 0));
    float previous = MaxAbs(Physics(), 0, 1);
    ASSERT_GT(previous, 0.05f);
    const float first = previous;
    for (int i = 0; i < 45; ++i) {
        h_.Frame(t += 1.0 / 60.0);
        const float now = MaxAbs(Physics(), 0, 1);
        EXPECT_LE(now, previous * (std::exp(-4.0f / 60.0f) + 2e-3f)) << i;
        previous = now;
    }
    EXPECT_LT(previous, 0.1f * first);  // exp(-4 x 45 / 60) = 0.05 at most
}
