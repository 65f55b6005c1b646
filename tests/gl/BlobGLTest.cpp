// The blob layer through the real frame: a bright square moving across the input is tracked
// with one stable id and a box that follows with the smoothing lag, the tracks reach the main
// program as uniforms with zeros past blobCount, and ids survive a GL clean-up.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "headless/HostDriver.h"
#include "tests/gl/GLTestSupport.h"
#include "tests/gl/ProgramBuilds.h"
#include "tests/plugins/TestBlobEffect.h"

FFGL_EXPORT FFMixed FFGL_CALL plugMain(FFUInt32 functionCode, FFMixed inputValue, FFInstanceID instance);

using namespace vrk::test;

namespace {

constexpr uint32_t kW = 480, kH = 270;  // one field texel per pixel; cells of 4 x 4 pixels

// An opaque 64 x 64 square with its left edge at x, on a transparent picture.
std::vector<uint8_t> Square(int x) {
    std::vector<uint8_t> picture(size_t(kW) * kH * 4, 0);
    for (int py = 100; py < 164; ++py)
        for (int px = x; px < x + 64; ++px)
            for (int c = 0; c < 4; ++c) picture[(size_t(py) * kW + size_t(px)) * 4 + c] = 255;
    return picture;
}

class BlobLayer : public testing::Test {
protected:
    void SetUp() override {
        VRK_REQUIRE_GL();
        host_ = std::make_unique<vrk::headless::HostDriver>(&plugMain);
        vrk::headless::HostSettings settings;
        settings.width = kW;
        settings.height = kH;
        settings.outputFormat = vrk::headless::FramebufferFormat::RGBA32F;
        settings.stateMode = vrk::headless::HostStateMode::Perturbed;  // restored exactly, not just to defaults
        std::string error;
        ASSERT_TRUE(host_->Start(settings, &error)) << error;
        ASSERT_TRUE(host_->Instantiate(&error)) << error;
        SettleProgramBuilds();
        fx_ = static_cast<TestBlobEffect*>(static_cast<CFFGLPlugin*>(host_->Instance()));
    }
    void TearDown() override {
        if (!host_) return;
        for (const auto& v : host_->Violations()) ADD_FAILURE() << v.ToString();
        host_->Stop();
    }
    void Frame(const std::vector<uint8_t>& picture) {
        host_->UploadInput(picture.data());
        ASSERT_TRUE(host_->ProcessFrame());
    }
    std::unique_ptr<vrk::headless::HostDriver> host_;
    TestBlobEffect* fx_ = nullptr;
};

}  // namespace

TEST_F(BlobLayer, AMovingSquareKeepsOneIdAndItsBoxFollowsWithTheLag) {
    host_->SetParameter(3, 0.5f);  // Blob_Smooth: k = 0.39
    for (int x = 40, frame = 0; frame < 40; ++frame, x += 4) {
        Frame(Square(x));
        const auto& tracks = fx_->Tracks();
        if (frame < 2) continue;  // the first copy is picked up a frame later
        ASSERT_EQ(tracks.size(), 1u) << "frame " << frame;
        EXPECT_EQ(tracks[0].id, 1) << "frame " << frame;
        // The box trails the square: behind where it is now, not behind where it was a few
        // frames ago.
        const float nowX = x / float(kW);
        if (frame > 8) {
            EXPECT_LT(tracks[0].box[0], nowX) << "frame " << frame;
            EXPECT_GT(tracks[0].box[0], nowX - 0.1f) << "frame " << frame;
        }
    }
    // Standing still, the box settles on the square's cells.
    for (int frame = 0; frame < 30; ++frame) Frame(Square(200));
    const auto& box = fx_->Tracks()[0].box;
    EXPECT_NEAR(box[0], 200 / 4 / 120.0f, 1e-3);
    EXPECT_NEAR(box[2], 264 / 4 / 120.0f, 1e-3);
    EXPECT_NEAR(box[1], 100 / 4 / 67.0f, 1e-3);
    EXPECT_NEAR(box[3], 164 / 4 / 67.0f, 1e-3);
}

TEST_F(BlobLayer, UniformsCarryTheTracksAndZerosPastTheCount) {
    for (int frame = 0; frame < 6; ++frame) Frame(Square(100));
    const std::vector<float> out = host_->Output().ReadRgbaFloat();
    auto at = [&](int x, int y, int c) { return out[(size_t(y) * kW + size_t(x)) * 4 + size_t(c)]; };
    const auto& tracks = fx_->Tracks();
    ASSERT_EQ(tracks.size(), 1u);
    EXPECT_EQ(at(0, 2, 0), 1.0f) << "blobCount";
    for (int c = 0; c < 4; ++c) EXPECT_EQ(at(0, 0, c), tracks[0].box[c]);
    EXPECT_EQ(at(0, 1, 0), tracks[0].alpha);
    EXPECT_EQ(at(0, 1, 1), 1.0f) << "the id as a float";
    EXPECT_EQ(at(0, 1, 2), tracks[0].area);
    EXPECT_EQ(at(0, 1, 3), tracks[0].age);
    for (int i = 1; i < 16; ++i)
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(at(i, 0, c), 0.0f) << "blobBox " << i;
            EXPECT_EQ(at(i, 1, c), 0.0f) << "blobInfo " << i;
        }
}

TEST_F(BlobLayer, ValuesNoHostShouldSendFallBackToTheLayersDefaults) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        FFUInt32 index;
        float value, restore;
    } cases[] = {
        {"Threshold NaN", 1, nan, 0.5f},    {"Threshold infinite", 1, inf, 0.5f},
        {"Max_Blobs NaN", 2, nan, 1.0f},    {"Max_Blobs -infinite", 2, -inf, 1.0f},
        {"Blob_Smooth NaN", 3, nan, 0.7f},  {"Blob_Smooth infinite", 3, inf, 0.7f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(host_->SetParameter(c.index, c.value));
        for (int frame = 0; frame < 12; ++frame) Frame(Square(100));
        const auto& tracks = fx_->Tracks();
        ASSERT_GE(tracks.size(), 1u);
        EXPECT_GT(tracks[0].alpha, 0.5f);  // still detected: a track without detections fades by 0.8 a frame
        EXPECT_NEAR(tracks[0].box[0], 100 / 4 / 120.0f, 1e-3);
        EXPECT_NEAR(tracks[0].box[2], 164 / 4 / 120.0f, 1e-3);
        EXPECT_NEAR(tracks[0].box[1], 100 / 4 / 67.0f, 1e-3);
        EXPECT_NEAR(tracks[0].box[3], 164 / 4 / 67.0f, 1e-3);
        ASSERT_TRUE(host_->SetParameter(c.index, c.restore));
    }
}

TEST_F(BlobLayer, IdsContinueAfterAGLCleanUp) {
    for (int frame = 0; frame < 4; ++frame) Frame(Square(60));
    ASSERT_EQ(fx_->Tracks().size(), 1u);
    const int32_t before = fx_->Tracks()[0].id;
    // The host recreates the instance's GL resources: clean-up, then a new initialisation.
    fx_->DeInitGL();
    FFGLViewportStruct viewport{0, 0, kW, kH};
    ASSERT_EQ(fx_->InitGL(&viewport), FF_SUCCESS);
    for (int frame = 0; frame < 30; ++frame) Frame(std::vector<uint8_t>(size_t(kW) * kH * 4, 0));
    EXPECT_TRUE(fx_->Tracks().empty()) << "the square is gone";
    for (int frame = 0; frame < 4; ++frame) Frame(Square(300));
    ASSERT_EQ(fx_->Tracks().size(), 1u);
    EXPECT_GT(fx_->Tracks()[0].id, before);
}
