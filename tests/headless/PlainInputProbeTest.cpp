// PlainInputProbe against the test plugin copying its input into the host framebuffer, at a size
// whose input texture is padded: an exact copy is the plain input, one pixel changed anywhere is
// not, and the probe leaves the host's state as the next call expects it.
#include "FakePluginTest.h"
#include "headless/HostDriver.h"
#include "headless/ParameterLookup.h"
#include "headless/PlainInputProbe.h"
#include "headless/PluginLibrary.h"
#include "headless/SyntheticClip.h"

namespace vrk::headless {
namespace {

class PlainInputProbeTest : public testing::FakePluginTest {
protected:
    static constexpr uint32_t kWidth = 33, kHeight = 17;  // padded to 64 x 32

    void SetUp() override {
        FakePluginTest::SetUp();
        if (!Ready()) return;
        driver_ = std::make_unique<HostDriver>(library_->PlugMain());
        std::string error;
        HostSettings settings;
        settings.width = kWidth;
        settings.height = kHeight;
        ASSERT_TRUE(driver_->Start(settings, &error)) << error;
        ASSERT_TRUE(driver_->Instantiate(&error)) << error;
        driver_->UploadInput(SyntheticClip(kWidth, kHeight, 30.0).Frame(12).data());
    }
    // One output pixel (x right, y up) set to a colour no input pixel has.
    void ChangePixel(int x, int y) {
        glBindFramebuffer(GL_FRAMEBUFFER, driver_->Output().Name());
        glEnable(GL_SCISSOR_TEST);
        glScissor(x, y, 1, 1);
        glClearColor(0.0f, 1.0f, 0.0f, 0.5f);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    }

    PlainInputProbe probe_;
};

TEST_F(PlainInputProbeTest, AnExactCopyIsThePlainInputAndOnePixelChangedIsNot) {
    ASSERT_TRUE(driver_->ProcessFrame());
    EXPECT_TRUE(probe_.OutputIsPlainInput(*driver_));
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{32, 16}, std::pair{32, 0}, std::pair{0, 16}}) {
        ASSERT_TRUE(driver_->ProcessFrame());
        ChangePixel(x, y);
        EXPECT_FALSE(probe_.OutputIsPlainInput(*driver_)) << "pixel " << x << ", " << y;
    }
    // The next call finds the host's state: the probe left nothing bound that the plugin is blamed for.
    ASSERT_TRUE(driver_->ProcessFrame());
    EXPECT_TRUE(driver_->Violations().empty()) << driver_->Violations().front().ToString();
}

TEST_F(PlainInputProbeTest, AFilledOutputIsNotThePlainInput) {
    std::string error;
    const std::optional<ParameterAssignment> fill =
        ResolveParameterAssignment(driver_->Parameters(), "Mode=Fill", &error);
    ASSERT_TRUE(fill) << error;
    ASSERT_TRUE(driver_->SetParameter(fill->index, fill->value));
    ASSERT_TRUE(driver_->ProcessFrame());
    EXPECT_FALSE(probe_.OutputIsPlainInput(*driver_));
}

}  // namespace
}  // namespace vrk::headless
