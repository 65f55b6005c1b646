// Soak: the lightning plugin run for thousands of small frames while every parameter is
// automated at random, out-of-range values and option indices past the list included, with
// resizes, render-scale changes and Material switched on and off. Every frame's output must be
// a valid premultiplied picture without NaN, and the host's GL state contract must hold after
// every call, GL errors included.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>

#include "headless/ParameterLookup.h"
#include "headless/PremultipliedAudit.h"
#include "headless/SyntheticClip.h"
#include "tests/gl/GLTestSupport.h"
#include "tests/stress/StressSettings.h"

using namespace vrk::test;
using vrk::headless::HostSettings;
using vrk::headless::ParameterInfo;

namespace {

// A value a host might send: mostly within the parameter's range, sometimes far outside it.
float AutomatedValue(const ParameterInfo& p, std::mt19937& rng) {
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const float pick = unit(rng);
    if (!p.options.empty()) {
        if (pick < 0.8f) return float(std::uniform_int_distribution<size_t>(0, p.options.size() - 1)(rng));
        if (pick < 0.9f) return float(p.options.size() + std::uniform_int_distribution<int>(0, 5)(rng));  // past the list
    }
    if (p.options.empty() && pick < 0.8f) {
        const float lo = p.hasRange ? p.rangeMin : 0.0f, hi = p.hasRange ? p.rangeMax : 1.0f;
        return lo + (hi - lo) * unit(rng);
    }
    constexpr float kWild[] = {-1.0f, -1e6f, 2.0f, 1e6f, 1e30f, -0.0f,
                               std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::denorm_min()};
    return kWild[std::uniform_int_distribution<size_t>(0, std::size(kWild) - 1)(rng)];
}

}  // namespace

TEST(Soak, RandomAutomationResizesAndMaterialSwitchingKeepEveryFrameValid) {
    VRK_REQUIRE_GL();
    const uint64_t frames = StressCount("VRK_SOAK_FRAMES", 2000);
    const uint64_t seed = StressCount("VRK_SOAK_SEED", 1);
    HostSettings settings;
    settings.width = 160;
    settings.height = 30;
    settings.outputFormat = vrk::headless::FramebufferFormat::RGBA32F;  // NaN and overflow survive the read-back
    auto session = PluginSession::Open("VrkLightning", settings);
    ASSERT_TRUE(session);
    auto& host = *session->host;
    std::string error;
    ASSERT_TRUE(host.Instantiate(&error)) << error;
    const std::vector<ParameterInfo> table = host.Parameters();
    ASSERT_FALSE(table.empty());
    const ParameterInfo* material = vrk::headless::FindParameter(table, "Material", &error);
    ASSERT_NE(material, nullptr);
    ASSERT_FALSE(material->options.empty());

    // Small sizes down to a single pixel. The analysis fields are 480 wide with the picture's
    // aspect, so wide pictures keep the run short; square and tall ones come up too.
    constexpr std::pair<uint32_t, uint32_t> kSizes[] = {{160, 30}, {128, 24}, {200, 36}, {96, 18},
                                                        {33, 7},   {7, 3},    {1, 1},    {48, 48}};
    std::mt19937 rng{static_cast<uint32_t>(seed)};
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    uint64_t changes = 0, resizes = 0, materialSwitches = 0, reinstantiations = 0;
    std::string lastChanges;
    const auto start = std::chrono::steady_clock::now();
    for (uint64_t f = 0; f < frames; ++f) {
        lastChanges.clear();
        for (int n = std::uniform_int_distribution<int>(0, 3)(rng); n > 0; --n) {
            const ParameterInfo& p = table[std::uniform_int_distribution<size_t>(0, table.size() - 1)(rng)];
            const float v = AutomatedValue(p, rng);
            ASSERT_TRUE(host.SetParameter(p.index, v)) << p.name << " = " << v;
            lastChanges += p.name + "=" + std::to_string(v) + " ";
            ++changes;
        }
        if (unit(rng) < 0.05f) {  // Material off, or on with a random material
            const float v = unit(rng) < 0.5f ? 0.0f : float(std::uniform_int_distribution<size_t>(1, material->options.size() - 1)(rng));
            ASSERT_TRUE(host.SetParameter(material->index, v));
            lastChanges += "Material=" + std::to_string(v) + " ";
            ++materialSwitches;
        }
        if (unit(rng) < 0.01f) {
            const auto [w, h] = kSizes[std::uniform_int_distribution<size_t>(0, std::size(kSizes) - 1)(rng)];
            ASSERT_TRUE(host.Resize(w, h, &error)) << error;
            lastChanges += "size=" + std::to_string(w) + "x" + std::to_string(h) + " ";
            ++resizes;
        }
        if (unit(rng) < 0.005f) {  // a host reloading the effect keeps nothing of the old instance
            ASSERT_TRUE(host.Deinstantiate());
            ASSERT_TRUE(host.Instantiate(&error)) << error;
            ++reinstantiations;
        }
        const uint32_t w = host.Output().Width(), h = host.Output().Height();
        const vrk::headless::SyntheticClip clip(w, h, 60.0);
        host.UploadInput(clip.Frame(f).data());
        ASSERT_TRUE(host.SetTime(double(f) / 60.0));
        if (f % 8 == 0) {
            ASSERT_TRUE(host.SetBeatInfo(120.0f + float(f % 60), float(f % 32) / 32.0f));
        }
        ASSERT_TRUE(host.ProcessFrame()) << "frame " << f << " after " << lastChanges;
        const std::string audit = vrk::headless::AuditPremultiplied(host.Output().ReadRgbaFloat(), w, h);
        ASSERT_EQ(audit, "") << "frame " << f << " at " << w << "x" << h << " after " << lastChanges;
        ASSERT_EQ(session->ViolationReport(), "") << "frame " << f << " after " << lastChanges;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("soak: %llu frames, %llu parameter changes, %llu Material switches, %llu resizes, %llu new instances, %.1f s\n",
                (unsigned long long)frames, (unsigned long long)changes, (unsigned long long)materialSwitches,
                (unsigned long long)resizes, (unsigned long long)reinstantiations, seconds);
}
