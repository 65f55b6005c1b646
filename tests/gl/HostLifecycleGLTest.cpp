// Plugins driven through the headless host on a real context: the table answers with and
// without an instance, instantiate/process/resize/deinstantiate cycles with the host's GL
// state intact after every call, the pass-through picture, and build failures: found at
// instantiation by an SDK effect, by the frames for a framework effect.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>

#include "headless/SyntheticClip.h"
#include "tests/PlugMainCalls.h"
#include "tests/gl/GLTestSupport.h"

using namespace vrk::test;
using vrk::headless::HostSettings;

namespace {

// Every table answer a host reads, printed, so two states of the plugin can be compared.
std::string TableAnswers(vrk::headless::PluginCaller& caller, FFInstanceID instance) {
    std::ostringstream out;
    const FFUInt32 count = caller.Call(FF_GET_NUM_PARAMETERS, U32(0), instance).UIntValue;
    out << "count " << count << "\n";
    for (FFUInt32 i = 0; i <= count; ++i) {  // one past the end too
        out << i << " name " << AsString(caller.Call(FF_GET_PARAMETER_NAME, U32(i), instance))
            << " default " << caller.Call(FF_GET_PARAMETER_DEFAULT, U32(i), instance).UIntValue
            << " type " << caller.Call(FF_GET_PARAMETER_TYPE, U32(i), instance).UIntValue
            << " visible " << caller.Call(FF_GET_PARAM_VISIBILITY, U32(i), instance).UIntValue;
        GetRangeStruct range{i, {}};
        caller.Call(FF_GET_RANGE, Ptr(&range), instance);
        out << " range " << range.range.min << ".." << range.range.max;
        const FFUInt32 elements = caller.Call(FF_GET_NUM_PARAMETER_ELEMENTS, U32(i), instance).UIntValue;
        out << " elements " << elements;
        for (FFUInt32 e = 0; e < 6; ++e) {
            GetElementNameStruct name{i, e};
            GetElementValueStruct value{i, e};
            out << " [" << AsString(caller.Call(FF_GET_PARAM_ELEMENT_NAME, Ptr(&name), instance)) << "="
                << caller.Call(FF_GET_PARAM_ELEMENT_DEFAULT, Ptr(&value), instance).UIntValue << "]";
        }
        out << "\n";
    }
    return out.str();
}

bool SamePicture(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int tolerance, std::string* where) {
    if (a.size() != b.size()) {
        *where = "sizes differ";
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::abs(int(a[i]) - int(b[i])) > tolerance) {
            *where = "byte " + std::to_string(i) + ": " + std::to_string(a[i]) + " vs " + std::to_string(b[i]);
            return false;
        }
    }
    return true;
}

}  // namespace

TEST(HostLifecycle, TableAnswersAreTheSameBeforeAndAfterAnInstanceExists) {
    VRK_REQUIRE_GL();
    auto session = PluginSession::Open("VrkProbe", HostSettings{});
    ASSERT_TRUE(session);
    auto& caller = session->host->Caller();
    const std::string before = TableAnswers(caller, nullptr);
    std::string error;
    ASSERT_TRUE(session->host->Instantiate(&error)) << error;
    EXPECT_EQ(TableAnswers(caller, nullptr), before);
    EXPECT_EQ(TableAnswers(caller, session->host->Instance()), before);
    EXPECT_EQ(session->ViolationReport(), "");
}

TEST(HostLifecycle, CyclesKeepTheHostStateAndPassThePictureThrough) {
    VRK_REQUIRE_GL();
    for (const char* plugin : {"VrkPassThrough", "VrkProbe"}) {
        SCOPED_TRACE(plugin);
        HostSettings settings;
        settings.width = 160;
        settings.height = 90;
        auto session = PluginSession::Open(plugin, settings);
        ASSERT_TRUE(session);
        auto& host = *session->host;
        const std::pair<uint32_t, uint32_t> sizes[] = {{160, 90}, {200, 120}, {96, 54}};
        for (int cycle = 0; cycle < 3; ++cycle) {
            std::string error;
            ASSERT_TRUE(host.Resize(160, 90, &error)) << error;
            ASSERT_TRUE(host.Instantiate(&error)) << error;
            if (std::string(plugin) == "VrkProbe") {
                ASSERT_TRUE(host.SetParameter(1, 4.0f));  // the input page
            }
            for (auto [w, h] : sizes) {
                ASSERT_TRUE(host.Resize(w, h, &error)) << error;
                vrk::headless::SyntheticClip clip(w, h, 30.0);
                for (uint64_t f = 0; f < 2; ++f) {
                    const std::vector<uint8_t> picture = clip.Frame(f + 10 * cycle);
                    host.UploadInput(picture.data());
                    ASSERT_TRUE(host.SetTime(double(f) / 30.0));
                    ASSERT_TRUE(host.ProcessFrame());
                    std::string where;
                    EXPECT_TRUE(SamePicture(host.Output().ReadRgba8(), picture, 0, &where))
                        << w << "x" << h << " frame " << f << ": " << where;
                }
            }
            ASSERT_TRUE(host.Deinstantiate());
        }
        EXPECT_EQ(session->ViolationReport(), "");
    }
}

TEST(HostLifecycle, AShaderThatFailsToCompileRefusesInstantiationAndSaysWhy) {
    VRK_REQUIRE_GL();
    auto session = PluginSession::Open("VrkBroken", HostSettings{});
    ASSERT_TRUE(session);
    testing::internal::CaptureStdout();
    std::string error;
    const bool created = session->host->Instantiate(&error);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(created);
    EXPECT_NE(printed.find("Fragment Shader error: "), std::string::npos) << printed;
    EXPECT_NE(printed.find("undefinedProbeValue"), std::string::npos) << printed;
    // The host's log gets the same report, during the instantiation that failed.
    const std::vector<vrk::headless::PluginLogLine>& log = session->host->PluginLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].call, "instantiate (18)");
    EXPECT_EQ(log[0].text.rfind("Fragment Shader error: ", 0), 0u) << log[0].text;
    EXPECT_NE(log[0].text.find("undefinedProbeValue"), std::string::npos) << log[0].text;
    EXPECT_EQ(session->ViolationReport(), "");
}

// A framework effect builds its programs over its first frames, so instantiation cannot find
// an error in its source: it succeeds, the frames show the input, the frame whose build step
// finds a program's error reports it, and the frames go on showing the input without
// reporting it again.
TEST(HostLifecycle, AFrameworkEffectThatCannotBuildShowsItsInputAndSaysWhyOnce) {
    VRK_REQUIRE_GL();
    HostSettings settings;
    settings.width = 64;
    settings.height = 36;
    auto session = PluginSession::Open("VrkBrokenFX", settings);
    ASSERT_TRUE(session);
    auto& host = *session->host;
    std::string error;
    ASSERT_TRUE(host.Instantiate(&error)) << error;
    EXPECT_TRUE(host.PluginLog().empty());
    vrk::headless::SyntheticClip clip(64, 36, 30.0);
    const auto frame = [&](uint64_t k) {
        std::vector<uint8_t> picture = clip.Frame(k);
        for (size_t i = 3; i < picture.size(); i += 4) picture[i] = 255;  // opaque: the copy is exact
        host.UploadInput(picture.data());
        EXPECT_TRUE(host.SetTime(double(k) / 30.0));
        EXPECT_TRUE(host.ProcessFrame()) << "frame " << k;
        std::string where;
        EXPECT_TRUE(SamePicture(host.Output().ReadRgba8(), picture, 0, &where)) << "frame " << k << ": " << where;
    };
    // Long enough for everything queued and for the general program a failed variant falls
    // back to; each program that fails is reported by the frame that builds it.
    uint64_t k = 0;
    for (; k < 90; ++k) frame(k);
    const std::vector<vrk::headless::PluginLogLine> found = host.PluginLog();
    ASSERT_FALSE(found.empty()) << "no build error reported in " << k << " frames";
    for (const vrk::headless::PluginLogLine& line : found) {
        EXPECT_EQ(line.call, "process (17)");
        EXPECT_EQ(line.text.rfind("Fragment Shader error: ", 0), 0u) << line.text;
        EXPECT_NE(line.text.find("undefinedProbeValue"), std::string::npos) << line.text;
    }
    for (const uint64_t end = k + 30; k < end; ++k) frame(k);
    EXPECT_EQ(host.PluginLog().size(), found.size()) << "reported again";
    EXPECT_TRUE(host.Deinstantiate());
    EXPECT_EQ(session->ViolationReport(), "");
}

TEST(HostLifecycle, AnInstantiateWithoutAContextDoesNotSpoilLaterOnes) {
    std::string whyNot;
    vrk::headless::GLContext* context = TestContext(&whyNot);
    if (!context) GTEST_SKIP() << whyNot;
    // A private copy of the library, so that its once-per-process GL loading has not run yet.
    const auto copy = std::filesystem::temp_directory_path() / ("vrk_probe_copy_" + std::to_string(getpid()) +
                                                                std::filesystem::path(PluginPath("VrkProbe")).extension().string());
    std::filesystem::copy_file(PluginPath("VrkProbe"), copy, std::filesystem::copy_options::overwrite_existing);
    std::string error;
    auto library = vrk::headless::PluginLibrary::Load(copy.string(), &error);
    ASSERT_TRUE(library) << error;
    FFGLViewportStruct viewport{0, 0, 64, 36};
    context->ReleaseCurrent();
    EXPECT_EQ(library->PlugMain()(FF_INSTANTIATE_GL, Ptr(&viewport), nullptr).UIntValue, FF_FAIL);
    ASSERT_TRUE(context->MakeCurrent());
    {
        vrk::headless::HostDriver host(library->PlugMain());
        HostSettings settings;
        settings.width = 64;
        settings.height = 36;
        ASSERT_TRUE(host.Start(settings, &error)) << error;
        EXPECT_TRUE(host.Instantiate(&error)) << error;
        EXPECT_TRUE(host.ProcessFrame());
        host.Stop();
        EXPECT_TRUE(host.Violations().empty());
    }
    library.reset();
    std::filesystem::remove(copy);
}
