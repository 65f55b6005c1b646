// The lightning as a host drives it in a live show: no call builds more than one program, the
// output shows the input unchanged until the programs its settings need are built, then the
// effect; built programs outlive their instance, so the next instance draws at once, and the
// host's deinitialise deletes them.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <memory>
#include <string>
#include <vector>

#include "headless/GLObjectCensus.h"
#include "headless/ParameterLookup.h"
#include "headless/SyntheticClip.h"
#include "tests/gl/GLTestSupport.h"

using namespace vrk::test;
using vrk::headless::GLObjectCensus;

namespace {

constexpr uint32_t kW = 64, kH = 36;

size_t LivePrograms() {
    glFinish();
    return GLObjectCensus::Take().programs.size();
}

// An opaque frame of the built-in clip: the input copy is exact, whatever premultiplies it.
std::vector<uint8_t> OpaqueFrame(uint64_t k) {
    std::vector<uint8_t> picture = vrk::headless::SyntheticClip(kW, kH, 30.0).Frame(k);
    for (size_t i = 3; i < picture.size(); i += 4) picture[i] = 255;
    return picture;
}

struct FrameResult {
    bool unchanged = false;    // the output is the input, byte for byte
    size_t newPrograms = 0;    // programs made during the call
};

FrameResult Frame(vrk::headless::HostDriver& host, uint64_t k) {
    const std::vector<uint8_t> input = OpaqueFrame(k);
    host.UploadInput(input.data());
    const size_t before = LivePrograms();
    EXPECT_TRUE(host.SetTime(double(k) / 30.0));
    EXPECT_TRUE(host.ProcessFrame());
    const size_t after = LivePrograms();
    return {host.Output().ReadRgba8() == input, after > before ? after - before : 0};
}

// The lightning loaded by a host with one instance made, on a small output.
std::unique_ptr<PluginSession> InstantiatedLightning() {
    vrk::headless::HostSettings settings;
    settings.width = kW;
    settings.height = kH;
    auto session = PluginSession::Open("VrkLightning", settings);
    std::string error;
    if (session && !session->host->Instantiate(&error)) {
        ADD_FAILURE() << error;
        return nullptr;
    }
    return session;
}

}  // namespace

TEST(LiveBuilds, TheInputShowsUnchangedUntilTheProgramsAreBuiltThenTheEffectWithOneLinkPerCall) {
    VRK_REQUIRE_GL();
    vrk::headless::HostSettings settings;
    settings.width = kW;
    settings.height = kH;
    auto session = PluginSession::Open("VrkLightning", settings);
    ASSERT_TRUE(session);
    auto& host = *session->host;
    const size_t baseline = LivePrograms();
    std::string error;
    ASSERT_TRUE(host.Instantiate(&error)) << error;
    // An instantiation builds nothing; the first frame builds the input copy it shows.
    EXPECT_EQ(LivePrograms(), baseline);
    int firstEffect = -1;
    size_t mostPerCall = 0;
    for (int k = 0; k < 60; ++k) {
        const FrameResult r = Frame(host, uint64_t(k));
        mostPerCall = std::max(mostPerCall, r.newPrograms);
        if (k == 0) {
            EXPECT_TRUE(r.unchanged) << "the first frame is the input, bit for bit";
            EXPECT_EQ(r.newPrograms, 1u) << "the first frame builds the input copy";
        }
        if (firstEffect < 0 && !r.unchanged) firstEffect = k;
        if (firstEffect >= 0) {
            EXPECT_FALSE(r.unchanged) << "frame " << k << ": the effect went away again";
        }
    }
    EXPECT_LE(mostPerCall, 1u);
    // The default set (input copy, fields, pre, main) is about a dozen programs.
    EXPECT_GT(firstEffect, 3) << "built more than a step per call";
    EXPECT_LT(firstEffect, 30);
    EXPECT_EQ(session->ViolationReport(), "");
}

TEST(LiveBuilds, BuiltProgramsOutliveTheInstanceUntilTheHostDeinitialises) {
    VRK_REQUIRE_GL();
    const size_t baseline = LivePrograms();
    auto session = InstantiatedLightning();
    ASSERT_TRUE(session);
    auto& host = *session->host;
    // Long enough for everything queued, every material's debris included.
    for (int k = 0; k < 80; ++k) Frame(host, uint64_t(k));
    const size_t built = LivePrograms();
    ASSERT_TRUE(host.Deinstantiate());
    EXPECT_EQ(LivePrograms(), built) << "kept for the next instance";

    std::string error;
    ASSERT_TRUE(host.Instantiate(&error)) << error;
    EXPECT_EQ(LivePrograms(), built) << "the second instance built again";
    EXPECT_FALSE(Frame(host, 0).unchanged) << "the effect from the first frame";
    // Debris with Sparks: built in the background, drawn at once.
    std::string why;
    const auto* material = vrk::headless::FindParameter(host.Parameters(), "Material", &why);
    const auto* debris = vrk::headless::FindParameter(host.Parameters(), "Debris", &why);
    ASSERT_TRUE(material && debris) << why;
    ASSERT_TRUE(host.SetParameter(material->index, 9.0f));  // Sparks
    ASSERT_TRUE(host.SetParameter(debris->index, 1.0f));
    for (int k = 1; k < 4; ++k) EXPECT_EQ(Frame(host, uint64_t(k)).newPrograms, 0u) << "frame " << k;
    EXPECT_EQ(LivePrograms(), built);
    EXPECT_EQ(session->ViolationReport(), "");
    host.Stop();  // deinstantiate, then deinitialise
    EXPECT_EQ(LivePrograms(), baseline);
}
