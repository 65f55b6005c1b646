// HostDriver with plugins built like third-party ones: a source gets no input, a mixer two, and
// display names and groups are read from a zeroed buffer with guard bytes behind it.
#include "GLTestContext.h"
#include "headless/ColourBars.h"
#include "headless/HostDriver.h"
#include "headless/ParameterLookup.h"
#include "headless/PluginLibrary.h"
#include "headless/SyntheticClip.h"

#include <cmath>

namespace vrk::headless {
namespace {

class PluginTypesTest : public testing::GLTest {
protected:
    // Stop runs before GLTest::TearDown so the plugin instance is released while the GL context
    // still exists; driver_ stays null when Open failed before making it, and then there is
    // nothing to stop.
    void TearDown() override {
        if (driver_) driver_->Stop();
        GLTest::TearDown();
    }
    // Loads the library, wraps its plugMain in a HostDriver, starts the host at the given size and
    // instantiates; a failed ASSERT here returns only from Open, not from the calling test.
    void Open(const char* plugin, uint32_t width, uint32_t height) {
        std::string error;
        library_ = PluginLibrary::Load(plugin, &error);
        ASSERT_TRUE(library_) << error;
        driver_ = std::make_unique<HostDriver>(library_->PlugMain());
        HostSettings settings;
        settings.width = width;
        settings.height = height;
        ASSERT_TRUE(driver_->Start(settings, &error)) << error;
        ASSERT_TRUE(driver_->Instantiate(&error)) << error;
    }
    // Resolves the assignment against the plugin's own parameter table (name, display name or
    // option label), then sends the resolved index and float to the instance.
    void Set(const std::string& assignment) {
        std::string error;
        const std::optional<ParameterAssignment> a = ResolveParameterAssignment(driver_->Parameters(), assignment, &error);
        ASSERT_TRUE(a) << error;
        ASSERT_TRUE(driver_->SetParameter(a->index, a->value));
    }
    // Gives an empty string when nothing was recorded, so failure messages can call it without
    // indexing an empty vector.
    std::string FirstViolation() const {
        return driver_->Violations().empty() ? "" : driver_->Violations()[0].ToString();
    }

    std::unique_ptr<PluginLibrary> library_;
    std::unique_ptr<HostDriver> driver_;
};

TEST_F(PluginTypesTest, SourceIsProcessedWithoutInputs) {
    Open(VRK_PLUGIN_VRKTESTSOURCE, 16, 8);
    EXPECT_EQ(driver_->PluginType(), static_cast<uint32_t>(FF_SOURCE));
    EXPECT_EQ(driver_->InputCount(), 0u);
    Set("Red=0.2");
    Set("Green=0.6");
    Set("Blue=1");
    // The test source fails any frame that comes with inputs.
    ASSERT_TRUE(driver_->ProcessFrame());
    // Red=0.2, Green=0.6 and Blue=1 become bytes 0.2*255=51, 0.6*255=153 and 255, with opaque
    // alpha 255 on every pixel.
    const std::vector<uint8_t> out = driver_->Output().ReadRgba8();
    // Steps one RGBA pixel (4 bytes) at a time; i / 4 is the pixel number shown on failure.
    for (size_t i = 0; i < out.size(); i += 4) {
        ASSERT_EQ(out[i], 51) << "pixel " << i / 4;
        ASSERT_EQ(out[i + 1], 153);
        ASSERT_EQ(out[i + 2], 255);
        ASSERT_EQ(out[i + 3], 255);
    }
    EXPECT_TRUE(driver_->Violations().empty()) << FirstViolation();
}

TEST_F(PluginTypesTest, MixerGetsBothInputsInOrder) {
    constexpr uint32_t kW = 40, kH = 24;
    Open(VRK_PLUGIN_VRKTESTMIXER, kW, kH);
    EXPECT_EQ(driver_->PluginType(), static_cast<uint32_t>(FF_MIXER));
    ASSERT_EQ(driver_->InputCount(), 2u);
    // Pictures that differ everywhere, in padded textures: swapped inputs or a maxUV taken from
    // the wrong one show at once.
    const std::vector<uint8_t> first = SyntheticClip(kW, kH, 30.0).Frame(7);
    // Same byte count as the first picture, filled by the colour bars so the two inputs differ.
    std::vector<uint8_t> second(first.size());
    ColourBars(kW, kH, 30.0).RenderFrame(7, second.data());
    driver_->UploadInput(0, first.data());
    driver_->UploadInput(1, second.data());
    // Mix=0.25 gives the output three quarters of input 0 and one quarter of input 1.
    Set("Mix=0.25");
    ASSERT_TRUE(driver_->ProcessFrame());
    const std::vector<uint8_t> out = driver_->Output().ReadRgba8();
    // Equal sizes let each output byte be compared with the same byte of both inputs.
    ASSERT_EQ(out.size(), first.size());
    for (size_t i = 0; i < out.size(); ++i) {
        // For example, first 200 and second 40 give 150 + 10 = 160; the tolerance of 1 allows for
        // rounding to a byte.
        const double expected = first[i] * 0.75 + second[i] * 0.25;
        ASSERT_LE(std::fabs(out[i] - expected), 1.0) << "byte " << i;
    }
    EXPECT_TRUE(driver_->Violations().empty()) << FirstViolation();
}

TEST_F(PluginTypesTest, NamesWithoutAZeroReadCleanlyAndAFullBufferIsANote) {
    Open(VRK_PLUGIN_VRKLONGSTRINGS, 16, 8);
    const std::optional<PluginIdentity> id = driver_->Identity();
    ASSERT_TRUE(id);
    // The name fills the record's 16 bytes with no terminating zero, and all 16 characters are
    // expected.
    EXPECT_EQ(id->name, "Vrk Long Strings");  // all 16 bytes of the record, no zero
    const std::vector<ParameterInfo> table = driver_->Parameters();
    ASSERT_EQ(table.size(), 2u);
    // Copied without a zero: only the host's zeroed buffer ends it.
    EXPECT_EQ(table[0].displayName, "Gain");
    EXPECT_EQ(table[0].group, "Levels");
    // Longer than the buffer: cut at maxToWrite, nothing of the guard behind it.
    EXPECT_EQ(table[1].displayName.size(), PluginCaller::kStringBufferBytes);
    EXPECT_EQ(table[1].displayName.rfind("Amount, said again, said again", 0), 0u) << table[1].displayName;
    // A 'Z' in the string would mean bytes from behind the buffer were read.
    EXPECT_EQ(table[1].displayName.find('Z'), std::string::npos) << table[1].displayName;
    EXPECT_EQ(table[1].group.size(), PluginCaller::kStringBufferBytes);
    EXPECT_EQ(table[1].group.rfind("Levels, said again, said again", 0), 0u) << table[1].group;
    EXPECT_EQ(table[1].group.find('Z'), std::string::npos) << table[1].group;
    // A buffer filled without a zero is reported as a note only; the empty violation list below
    // confirms it is not treated as a fault.
    EXPECT_EQ(driver_->Notes(), (std::vector<std::string>{
                                    "display name (51): text for #1 fills all 256 bytes without a terminating zero; "
                                    "shown cut there",
                                    "parameter group (50): text for #1 fills all 256 bytes without a terminating "
                                    "zero; shown cut there"}));
    EXPECT_TRUE(driver_->Violations().empty()) << FirstViolation();
}

TEST_F(PluginTypesTest, ZeroWrittenPastMaxToWriteIsAViolation) {
    Open(VRK_PLUGIN_VRKSTRINGOVERRUN, 16, 8);
    const std::vector<ParameterInfo> table = driver_->Parameters();
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table[0].displayName, "Gain");
    EXPECT_EQ(table[0].group, "Levels");
    // Only parameter #1 writes its zero past maxToWrite, once for the display name and once for
    // the group, so there are two violations while #0 still reads as "Gain" and "Levels".
    ASSERT_EQ(driver_->Violations().size(), 2u);
    EXPECT_EQ(driver_->Violations()[0].call, "display name (51)");
    EXPECT_EQ(driver_->Violations()[0].what, "wrote past maxToWrite (256 bytes) for #1");
    EXPECT_EQ(driver_->Violations()[1].call, "parameter group (50)");
    EXPECT_EQ(driver_->Violations()[1].what, "wrote past maxToWrite (256 bytes) for #1");
}

}  // namespace
}  // namespace vrk::headless
