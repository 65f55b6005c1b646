// The mask field on a real context: its contents for known inputs (scope, alpha, luma key),
// both blurs against a CPU convolution with the same kernels, the temporal smoothing at
// Edge_Smooth 0 and 1, and the two warm-up frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tests/gl/GLTestSupport.h"
#include "tests/gl/PipelineHarness.h"

using namespace vrk::test;

namespace {

constexpr int kW = 480, kH = 270;  // input, output and field size: one input texel per field texel

double Smoothstep(double e0, double e1, double x) {
    const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

class MaskField : public testing::Test {
protected:
    void SetUp() override { VRK_REQUIRE_GL(); }
    void TearDown() override {
        if (harness_) {
            EXPECT_EQ(harness_->Violations(), "");
        }
    }
    PipelineHarness& Open() {
        harness_ = std::make_unique<PipelineHarness>();
        EXPECT_TRUE(harness_->Open(EffectSetup{}));
        return *harness_;
    }
    std::vector<float> Field() {
        PipelineEffect& fx = harness_->Fx();
        EXPECT_EQ(fx.FieldWidth(), kW);
        EXPECT_EQ(fx.FieldHeight(), kH);
        return ReadFloats(fx.MaskFieldFramebuffer(), kW, kH);
    }
    std::unique_ptr<PipelineHarness> harness_;
};

}  // namespace

TEST_F(MaskField, ContentsForUniformInputs) {
    struct Case {
        const char* what;
        float scope, maskSource;
        uint8_t r, g, b, a;
        double mask, luma;  // expected r (and g, b) and a, worked out by hand
    } cases[] = {
        {"full frame, grey", 0, 0, 128, 128, 128, 255, 1.0, 128 / 255.0},
        {"full frame, transparent", 0, 0, 0, 0, 0, 0, 1.0, 0.0},
        {"alpha, transparent", 1, 0, 0, 0, 0, 0, 0.0, 0.0},
        {"luma key, transparent", 1, 1, 0, 0, 0, 0, 0.0, 0.0},
        {"alpha, half covered", 1, 0, 64, 64, 64, 128, 128 / 255.0, 0.5 * 128 / 255.0},
        {"luma key, luma 0.078", 1, 1, 20, 20, 20, 255, 0.0, 20 / 255.0},
        {"luma key, luma 0.161", 1, 1, 41, 41, 41, 255, 1.0, 41 / 255.0},
        {"luma key, luma 0.122", 1, 1, 31, 31, 31, 255, Smoothstep(0.08, 0.16, 31 / 255.0), 31 / 255.0},
        {"luma key, coloured", 1, 1, 255, 0, 0, 255, Smoothstep(0.08, 0.16, 0.299), 0.299},
    };
    PipelineHarness& h = Open();
    h.Fx().Set("Luma_Key", 0.12f);
    h.Fx().Set("Edge_Smooth", 0.0f);  // this frame's field, without temporal smoothing
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        h.Fx().Set("Scope", c.scope);
        h.Fx().Set("Mask_Source", c.maskSource);
        h.Upload(Uniform(kW, kH, c.r, c.g, c.b, c.a));
        ASSERT_EQ(h.Frame(0.0), FF_SUCCESS);
        const std::vector<float> f = Field();
        for (int y : {0, kH / 2, kH - 1})
            for (int x : {0, kW / 3, kW - 1}) {
                const float* p = &f[(size_t(y) * kW + x) * 4];
                EXPECT_NEAR(p[0], c.mask, 2e-3) << x << "," << y;
                EXPECT_NEAR(p[1], c.mask, 2e-3) << x << "," << y;
                EXPECT_NEAR(p[2], c.mask, 2e-3) << x << "," << y;
                EXPECT_NEAR(p[3], c.luma, 2e-3) << x << "," << y;
            }
    }
}

TEST_F(MaskField, BlursMatchACpuConvolutionOfTheMask) {
    PipelineHarness& h = Open();
    h.Fx().Set("Edge_Smooth", 0.0f);  // no stabilisation, no smoothing: the field is this frame's
    std::vector<uint8_t> input = Uniform(kW, kH, 0, 0, 0, 0);
    for (auto [x, y] : {std::pair{240, 135}, std::pair{2, 3}, std::pair{470, 262}})
        std::fill_n(&input[(size_t(y) * kW + x) * 4], 4, uint8_t(255));
    h.Upload(input);
    ASSERT_EQ(h.Frame(0.0), FF_SUCCESS);
    const std::vector<float> f = Field();

    auto at = [&](const std::vector<double>& img, int x, int y) {
        return img[size_t(std::clamp(y, 0, kH - 1)) * kW + size_t(std::clamp(x, 0, kW - 1))];
    };
    // Separable, edge-clamped: the same two kernels, horizontal then vertical.
    auto blur = [&](const std::vector<double>& src, int radius, int stride, double twoSigma2) {
        std::vector<double> tmp(src.size()), out(src.size());
        double ws = 0.0;
        for (int i = -radius; i <= radius; ++i) ws += std::exp(-double(i * i) / twoSigma2);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                double s = 0.0;
                for (int i = -radius; i <= radius; ++i) s += std::exp(-double(i * i) / twoSigma2) * at(src, x + i * stride, y);
                tmp[size_t(y) * kW + x] = s / ws;
            }
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                double s = 0.0;
                for (int i = -radius; i <= radius; ++i) s += std::exp(-double(i * i) / twoSigma2) * at(tmp, x, y + i * stride);
                out[size_t(y) * kW + x] = s / ws;
            }
        return out;
    };
    std::vector<double> mask(size_t(kW) * kH);
    for (size_t i = 0; i < mask.size(); ++i) mask[i] = f[i * 4];
    ASSERT_GT(*std::max_element(mask.begin(), mask.end()), 0.2);
    const std::vector<double> small = blur(mask, 4, 1, 8.0);
    const std::vector<double> large = blur(mask, 7, 3, 32.0);
    double worstSmall = 0.0, worstLarge = 0.0;
    for (size_t i = 0; i < mask.size(); ++i) {
        worstSmall = std::max(worstSmall, std::abs(f[i * 4 + 1] - small[i]));
        worstLarge = std::max(worstLarge, std::abs(f[i * 4 + 2] - large[i]));
    }
    EXPECT_LT(worstSmall, 1e-3);
    EXPECT_LT(worstLarge, 1e-3);
    // The small blur of a point peaks well above the large one.
    EXPECT_GT(small[size_t(135) * kW + 240], 4.0 * large[size_t(135) * kW + 240]);
}

TEST_F(MaskField, SmoothingFollowsSmallChangesByEdgeSmooth) {
    // Opaque grey: the stabilisation passes it through, so the luma channel shows the
    // smoothing alone. A change of 10/255 is below the smoothing's jump threshold.
    struct Case {
        float edgeSmooth;
        double keep;  // share of the previous value kept per frame at 60 fps
    } cases[] = {{0.0f, 0.0}, {1.0f, 0.9}, {0.5f, 0.45}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edgeSmooth);
        PipelineHarness& h = Open();
        h.Fx().Set("Edge_Smooth", c.edgeSmooth);
        double t = 0.0;
        h.Upload(Uniform(kW, kH, 128, 128, 128, 255));
        for (int i = 0; i < 4; ++i) ASSERT_EQ(h.Frame(t += 1.0 / 60.0), FF_SUCCESS);
        h.Upload(Uniform(kW, kH, 138, 138, 138, 255));
        double expected = 128 / 255.0;
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(h.Frame(t += 1.0 / 60.0), FF_SUCCESS);
            expected = c.keep * expected + (1.0 - c.keep) * 138 / 255.0;
            EXPECT_NEAR(Field()[(size_t(100) * kW + 100) * 4 + 3], expected, 1.5e-3) << "frame " << i;
        }
        EXPECT_EQ(harness_->Violations(), "");
        harness_->Close();
    }
}

TEST_F(MaskField, FirstTwoFramesShowTheCurrentPicture) {
    PipelineHarness& h = Open();
    h.Fx().Set("Edge_Smooth", 1.0f);
    const uint8_t grey[] = {128, 138, 148, 158};
    double t = 0.0;
    for (int frame = 0; frame < 4; ++frame) {
        h.Upload(Uniform(kW, kH, grey[frame], grey[frame], grey[frame], 255));
        ASSERT_EQ(h.Frame(t += 1.0 / 60.0), FF_SUCCESS);
        const float luma = Field()[(size_t(50) * kW + 50) * 4 + 3];
        if (frame < 2)
            EXPECT_NEAR(luma, grey[frame] / 255.0, 1e-3) << frame;
        else
            EXPECT_LT(luma, grey[frame] / 255.0 - 0.02) << frame;  // smoothed towards the past
    }
}

TEST_F(MaskField, AlphaJumpsPassTheStabilisationAtOnce) {
    // A keyed input's alpha: small changes follow slowly, a jump above 0.45 at once.
    PipelineHarness& h = Open();
    h.Fx().Set("Edge_Smooth", 1.0f);
    double t = 0.0;
    h.Upload(Uniform(kW, kH, 0, 0, 0, 0));
    for (int i = 0; i < 4; ++i) ASSERT_EQ(h.Frame(t += 1.0 / 60.0), FF_SUCCESS);
    h.Upload(Uniform(kW, kH, 255, 255, 255, 255));
    ASSERT_EQ(h.Frame(t += 1.0 / 60.0), FF_SUCCESS);
    EXPECT_NEAR(Field()[(size_t(100) * kW + 100) * 4 + 0], 1.0, 2e-3);
}
