// HostDriver against the test plugin: identity and parameter table, pictures going through,
// time and beat arriving, every leak caught with the call's name, refusals reported.
#include "FakePluginTest.h"
#include "headless/HostDriver.h"
#include "headless/ParameterLookup.h"
#include "headless/PluginLibrary.h"
#include "headless/SyntheticClip.h"

namespace vrk::headless {
namespace {

// The driver is made only when the base SetUp neither skipped nor failed; otherwise driver_ stays
// null and TearDown does not stop it.
class HostDriverTest : public testing::FakePluginTest {
protected:
    void SetUp() override {
        FakePluginTest::SetUp();
        if (Ready()) driver_ = std::make_unique<HostDriver>(library_->PlugMain());
    }
    // Start must succeed before Instantiate; each step reports its own error text on failure.
    void StartAndInstantiate(const HostSettings& settings) {
        std::string error;
        ASSERT_TRUE(driver_->Start(settings, &error)) << error;
        ASSERT_TRUE(driver_->Instantiate(&error)) << error;
    }
    // Resolves "name=value" against the table the driver reads from the plugin, so a display name
    // ("Fill Red") or an option label ("Mode=Fill") works as well as the plain name.
    void Set(const std::string& assignment) {
        std::string error;
        const std::optional<ParameterAssignment> a = ResolveParameterAssignment(driver_->Parameters(), assignment, &error);
        ASSERT_TRUE(a) << error;
        ASSERT_TRUE(driver_->SetParameter(a->index, a->value));
    }
    // One string per recorded violation, in the order the driver recorded them; an empty list
    // means no call left state changed.
    std::vector<std::string> ViolationLines() const {
        std::vector<std::string> lines;
        for (const StateViolation& v : driver_->Violations()) lines.push_back(v.ToString());
        return lines;
    }
};

// The test plugin reports a type of 0, API version 2.1, plugin version 1.2 and the set-time
// capability.
TEST_F(HostDriverTest, ReadsIdentityAndParameterTable) {
    StartAndInstantiate({});
    const std::optional<PluginIdentity> id = driver_->Identity();
    ASSERT_TRUE(id);
    EXPECT_EQ(id->uniqueId, "VTST");
    EXPECT_EQ(id->name, "Vrk Test Fake");
    EXPECT_EQ(id->type, 0u);
    EXPECT_EQ(id->apiMajor, 2u);
    EXPECT_EQ(id->apiMinor, 1u);
    EXPECT_TRUE(id->hasExtendedInfo);
    EXPECT_EQ(id->pluginMajor, 1u);
    EXPECT_EQ(id->pluginMinor, 2u);
    EXPECT_TRUE(driver_->HasCapability(FF_CAP_SET_TIME));

    // Three parameters: an option list whose third entry has the value 2.0, and a standard
    // parameter with a default of 0.25 and a range up to 1.0.
    const std::vector<ParameterInfo> table = driver_->Parameters();
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(table[0].name, "Mode");
    EXPECT_EQ(table[0].type, static_cast<uint32_t>(FF_TYPE_OPTION));
    ASSERT_EQ(table[0].options.size(), 3u);
    EXPECT_EQ(table[0].options[1].label, "Fill");
    EXPECT_EQ(table[0].options[2].value, 2.0f);
    EXPECT_EQ(table[1].name, "Fill_Red");
    EXPECT_EQ(table[1].displayName, "Fill Red");
    EXPECT_EQ(table[1].type, static_cast<uint32_t>(FF_TYPE_STANDARD));
    EXPECT_EQ(table[1].defaultValue, 0.25f);
    EXPECT_TRUE(table[1].hasRange);
    EXPECT_EQ(table[1].rangeMax, 1.0f);
    EXPECT_TRUE(table[1].options.empty());
    // gtest evaluates the streamed message only when the expectation fails, so ViolationLines()[0]
    // is read only when the list is not empty.
    EXPECT_TRUE(driver_->Violations().empty()) << ViolationLines()[0];
}

// Two unrelated frames, 0 and 13, must come back byte for byte, and the frame count must be
// exactly 2.
TEST_F(HostDriverTest, PicturePassesThroughUnchanged) {
    HostSettings settings;
    settings.width = 160;
    settings.height = 90;
    StartAndInstantiate(settings);
    const SyntheticClip clip(160, 90, 30.0);
    for (uint64_t k : {0u, 13u}) {
        const std::vector<uint8_t> picture = clip.Frame(k);
        driver_->UploadInput(picture.data());
        ASSERT_TRUE(driver_->ProcessFrame());
        EXPECT_EQ(driver_->Output().ReadRgba8(), picture) << "frame " << k;
    }
    EXPECT_EQ(driver_->FramesProcessed(), 2u);
    EXPECT_TRUE(driver_->Violations().empty()) << ViolationLines()[0];
}

TEST_F(HostDriverTest, ParameterValueReachesThePlugin) {
    StartAndInstantiate({});
    Set("Mode=Fill");
    Set("Fill Red=0.2");
    EXPECT_EQ(driver_->GetParameter(1), 0.2f);
    ASSERT_TRUE(driver_->ProcessFrame());
    const std::vector<uint8_t> out = driver_->Output().ReadRgba8();
    EXPECT_EQ(out[0], 51);  // 0.2 * 255
    EXPECT_EQ(out[3], 255);
}

// A float output keeps the values exact without 8-bit rounding. Clock mode writes time / 10 into
// red (2.5 gives 0.25), the beat position into green, tempo / 1000 into blue (128 gives 0.128) and
// 1 into alpha.
TEST_F(HostDriverTest, TimeAndBeatArriveExactly) {
    HostSettings settings;
    settings.width = 8;
    settings.height = 8;
    settings.outputFormat = FramebufferFormat::RGBA32F;
    StartAndInstantiate(settings);
    Set("Mode=Clock");
    ASSERT_TRUE(driver_->SetTime(2.5));
    ASSERT_TRUE(driver_->SetBeatInfo(128.0f, 0.625f));
    ASSERT_TRUE(driver_->ProcessFrame());
    const std::vector<float> out = driver_->Output().ReadRgbaFloat();
    EXPECT_EQ(out[0], static_cast<float>(2.5 / 10.0));
    EXPECT_EQ(out[1], 0.625f);
    EXPECT_EQ(out[2], 128.0f / 1000.0f);
    EXPECT_EQ(out[3], 1.0f);
}

// After a resize to 96x40, input and output report the new width, and the input's hardware width
// is larger than 96. A frame of the new size must still pass through unchanged.
TEST_F(HostDriverTest, ResizeRecreatesHostObjectsAtTheNewSize) {
    StartAndInstantiate({});
    std::string error;
    ASSERT_TRUE(driver_->Resize(96, 40, &error)) << error;
    EXPECT_EQ(driver_->Output().Width(), 96u);
    EXPECT_EQ(driver_->Input().Width(), 96u);
    EXPECT_GT(driver_->Input().HardwareWidth(), 96u);
    const std::vector<uint8_t> picture = SyntheticClip(96, 40, 30.0).Frame(3);
    driver_->UploadInput(picture.data());
    ASSERT_TRUE(driver_->ProcessFrame());
    EXPECT_EQ(driver_->Output().ReadRgba8(), picture);
    EXPECT_TRUE(driver_->Violations().empty()) << ViolationLines()[0];
}

// One option of the test plugin's Leak parameter and the start of the single line it must cause.
struct PluginLeakCase {
    const char* label;  // the test plugin's "Leak" option
    const char* reported;  // what the host must name, after "frame 1, process (17): "
    // Most cases use GL's defaults; a case that only shows as a leak against the perturbed state
    // names that mode.
    HostStateMode mode = HostStateMode::GLDefaults;
};

void PrintTo(const PluginLeakCase& c, std::ostream* os) { *os << c.label; }

class HostDriverLeakTest : public HostDriverTest, public ::testing::WithParamInterface<PluginLeakCase> {};

// rfind with position 0 can only match at index 0, so the comparison is a prefix check on the
// first line. The Leak=None frame afterwards shows the host undid the leak and that no report
// lingers.
TEST_P(HostDriverLeakTest, NamesTheCallAndWhatLeakedOnce) {
    HostSettings settings;
    settings.stateMode = GetParam().mode;
    StartAndInstantiate(settings);
    Set(std::string("Leak=") + GetParam().label);
    ASSERT_TRUE(driver_->ProcessFrame());
    const std::vector<std::string> lines = ViolationLines();
    ASSERT_EQ(lines.size(), 1u) << (lines.empty() ? "" : lines[0] + " / " + lines.back());
    EXPECT_EQ(lines[0].rfind(std::string("frame 1, process (17): ") + GetParam().reported, 0) == 0, true) << lines[0];
    // The host restores its state: a well-behaved frame after the leak reports nothing new.
    Set("Leak=None");
    driver_->ClearViolations();
    ASSERT_TRUE(driver_->SetTime(1.0));
    ASSERT_TRUE(driver_->ProcessFrame());
    EXPECT_TRUE(driver_->Violations().empty()) << ViolationLines()[0];
}

// The viewport and scissor lines use 640x360, the size the default HostSettings produce, as
// FaultyPluginTest's error shows too. Depth func appears twice because its expected value differs
// by mode.
INSTANTIATE_TEST_SUITE_P(
    EveryOption, HostDriverLeakTest,
    ::testing::Values(PluginLeakCase{"Draw framebuffer", "draw framebuffer "},
                      PluginLeakCase{"Read framebuffer", "read framebuffer "},
                      PluginLeakCase{"Viewport", "viewport 0,0,1,1 (expected 0,0,640,360)"},
                      PluginLeakCase{"Program", "program "},
                      PluginLeakCase{"Active texture", "active texture unit 5 (expected 0)"},
                      PluginLeakCase{"Texture unit 3", "texture unit 3: texture "},
                      PluginLeakCase{"Array texture on unit 3", "texture unit 3: 2D array texture "},
                      PluginLeakCase{"Vertex array", "vertex array "},
                      PluginLeakCase{"Array buffer", "array buffer "},
                      PluginLeakCase{"Pixel pack buffer", "pixel pack buffer "},
                      PluginLeakCase{"Pixel unpack buffer", "pixel unpack buffer "},
                      PluginLeakCase{"Blend", "blend enabled (expected disabled)"},
                      PluginLeakCase{"Blend equation", "blend colour equation GL_MAX (expected GL_FUNC_ADD)"},
                      PluginLeakCase{"Depth test", "depth test enabled"},
                      PluginLeakCase{"Depth func", "depth func GL_ALWAYS (expected GL_LESS)"},
                      PluginLeakCase{"Depth func", "depth func GL_ALWAYS (expected GL_LEQUAL)",
                                     HostStateMode::Perturbed},
                      PluginLeakCase{"Depth mask", "depth mask off (expected on)"},
                      PluginLeakCase{"Scissor test", "scissor test enabled"},
                      // GL's default box is the window's size: only the perturbed state checks it.
                      PluginLeakCase{"Scissor box", "scissor box 1,2,3,4 (expected 0,0,640,360)",
                                     HostStateMode::Perturbed},
                      PluginLeakCase{"Colour mask", "colour mask rgba 1011 (expected 1111)"},
                      PluginLeakCase{"GL error", "GL error GL_INVALID_ENUM pending"}));

// Both modes run in one test: the driver is stopped and its violations are cleared between them,
// so the second Start begins with no old lines.
TEST_F(HostDriverTest, BlendFuncLeakNamesEachChangedFactor) {
    // GL_ONE, GL_ONE for colour and alpha: against GL's defaults (one / zero) the two destination
    // factors differ; against the perturbed host state three of the four.
    struct Case {
        HostStateMode mode;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {HostStateMode::GLDefaults,
         {"frame 1, process (17): blend destination colour factor GL_ONE (expected GL_ZERO)",
          "frame 1, process (17): blend destination alpha factor GL_ONE (expected GL_ZERO)"}},
        {HostStateMode::Perturbed,
         {"frame 1, process (17): blend source colour factor GL_ONE (expected GL_SRC_ALPHA)",
          "frame 1, process (17): blend destination colour factor GL_ONE (expected GL_ONE_MINUS_SRC_ALPHA)",
          "frame 1, process (17): blend destination alpha factor GL_ONE (expected GL_ONE_MINUS_SRC_ALPHA)"}},
    };
    for (const Case& c : cases) {
        HostSettings settings;
        settings.stateMode = c.mode;
        StartAndInstantiate(settings);
        Set("Leak=Blend func");
        ASSERT_TRUE(driver_->ProcessFrame());
        EXPECT_EQ(ViolationLines(), c.lines);
        driver_->Stop();
        driver_->ClearViolations();
    }
}

// Only process leaks in this plugin. A set time right after it must not add a line, so exactly one
// violation remains, tied to process (17) on frame 1.
TEST_F(HostDriverTest, LeakOutsideProcessNamesThatCall) {
    StartAndInstantiate({});
    Set("Leak=Program");
    // Only process leaks in the test plugin; set time right after must be clean, proving the
    // report is tied to the call that leaked and not smeared over the next ones.
    ASSERT_TRUE(driver_->ProcessFrame());
    ASSERT_TRUE(driver_->SetTime(0.5));
    ASSERT_EQ(driver_->Violations().size(), 1u);
    EXPECT_EQ(driver_->Violations()[0].call, "process (17)");
    EXPECT_EQ(driver_->Violations()[0].frame, 1u);
}

// Built on GLTest and not FakePluginTest, because it loads a different library and owns its driver
// locally.
class FaultyPluginTest : public testing::GLTest {};

TEST_F(FaultyPluginTest, RefusedInstanceAndBufferOverrunAreReported) {
    std::string error;
    const std::unique_ptr<PluginLibrary> library = PluginLibrary::Load(VRK_FAKE_PLUGIN_FAULTY, &error);
    ASSERT_TRUE(library) << error;
    HostDriver driver(library->PlugMain());
    ASSERT_TRUE(driver.Start({}, &error)) << error;
    // The refusal must come back as false, with an error that names the size and the failed call.
    EXPECT_FALSE(driver.Instantiate(&error));
    EXPECT_EQ(error, "plugin refused to instantiate at 640x360 (code 18 failed)");
    // The return value is ignored: reading the table is what makes the plugin write a name, and
    // that write is recorded as the overrun checked below.
    driver.Parameters();
    ASSERT_FALSE(driver.Violations().empty());
    EXPECT_EQ(driver.Violations()[0].ToString(), "display name (51): wrote past maxToWrite (256 bytes) for #0");
    driver.Stop();
}

}  // namespace
}  // namespace vrk::headless
