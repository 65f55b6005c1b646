// Leaks: a thousand instances created, run and destroyed, and a hundred GL contexts each with a
// fresh initialisation, must leave no GL object alive and no growth of the plugin's heap behind.
// GL names are counted on the context (GLObjectCensus). The plugin's heap is its own blocks,
// counted exactly (PluginHeapCensus), compared between the middle and the end of the run after
// a warm-up that fills caches. The process's heap in use and resident size are printed too, but
// held only to a loose limit: the driver's share of them swings by megabytes between readings,
// more than a leak of a KiB per life adds over the whole run.
// A copy of the plugin that leaks 1 KiB per instance life goes through the same measurements,
// which must fail on it.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "headless/GLContext.h"
#include "headless/GLObjectCensus.h"
#include "headless/ParameterLookup.h"
#include "headless/ProcessMemory.h"
#include "headless/SyntheticClip.h"
#include "tests/gl/GLTestSupport.h"
#include "tests/plugins/LeakyLife.h"
#include "tests/stress/PluginHeapCensus.h"
#include "tests/stress/StressSettings.h"

using namespace vrk::test;
using vrk::headless::GLObjectCensus;
using vrk::headless::HostSettings;

namespace {

// Plugin heap growth allowed per life between the middle and the end. Without a leak the exact
// count comes back to the same bytes after every life; the allowance leaves room for a cache
// that settles late, and is still 1/64 of the 1 KiB per life the leaky plugin must be caught with.
constexpr int64_t kPluginGrowthPerLife = 16;
// The process as a whole: its heap readings swing by up to about 10 MiB between readings (the
// driver's caches and a rendered frame's working memory). Only a gross leak of driver memory,
// a lost context or megabytes per life, goes past this.
constexpr double kProcessGrowthMiB = 64.0;

struct Reading {
    PluginHeap plugin;
    double heapMiB = 0, residentMiB = 0;
};

Reading Read() {
    glFinish();
    return {PluginHeapCensus::Now(), double(vrk::headless::HeapInUseBytes()) / 1048576.0,
            double(vrk::headless::ResidentBytes()) / 1048576.0};
}

// The readings of one run: after the warm-up, at the middle and at the end; `measured` lives
// lie between the middle and the end.
struct LeakRun {
    const char* what = "";
    uint64_t lives = 0, measured = 0;
    Reading warm, middle, end;

    int64_t PluginGrowth() const { return end.plugin.bytes - middle.plugin.bytes; }
    int64_t PluginLimit() const { return kPluginGrowthPerLife * int64_t(measured); }
};

void Print(const LeakRun& run) {
    std::printf("%s: %llu lives; plugin heap %lld B in %lld blocks after warm-up, %+lld B to the middle, %+lld B "
                "over the %llu lives to the end (limit %+lld B); process heap %.2f MiB, %+.3f, %+.3f MiB; "
                "resident %.1f MiB, %+.2f, %+.2f MiB\n",
                run.what, (unsigned long long)run.lives, (long long)run.warm.plugin.bytes,
                (long long)run.warm.plugin.blocks, (long long)(run.middle.plugin.bytes - run.warm.plugin.bytes),
                (long long)run.PluginGrowth(), (unsigned long long)run.measured, (long long)run.PluginLimit(),
                run.warm.heapMiB, run.middle.heapMiB - run.warm.heapMiB, run.end.heapMiB - run.middle.heapMiB,
                run.warm.residentMiB, run.middle.residentMiB - run.warm.residentMiB,
                run.end.residentMiB - run.middle.residentMiB);
}

// Empty when the run left nothing behind, else what grew.
std::string LeakVerdict(const LeakRun& run) {
    std::string verdict;
    if (run.PluginGrowth() > run.PluginLimit()) {
        verdict += "plugin heap +" + std::to_string(run.PluginGrowth()) + " B over " + std::to_string(run.measured) +
                   " lives (limit " + std::to_string(run.PluginLimit()) + " B); ";
    }
    if (run.end.heapMiB - run.middle.heapMiB > kProcessGrowthMiB) {
        verdict += "process heap +" + std::to_string(run.end.heapMiB - run.middle.heapMiB) + " MiB; ";
    }
    if (run.end.residentMiB - run.middle.residentMiB > kProcessGrowthMiB) {
        verdict += "resident +" + std::to_string(run.end.residentMiB - run.middle.residentMiB) + " MiB; ";
    }
    return verdict;
}

// Counts the plugin's heap blocks while it lives; stops before the library is unloaded.
struct TrackedPlugin {
    explicit TrackedPlugin(FFPlugMainFunc plugMain) : tracking(PluginHeapCensus::Track(reinterpret_cast<const void*>(plugMain))) {}
    ~TrackedPlugin() { PluginHeapCensus::Stop(); }
    bool tracking;
};

uint32_t MaterialIndex(vrk::headless::HostDriver& host) {
    std::string error;
    const auto* material = vrk::headless::FindParameter(host.Parameters(), "Material", &error);
    return material != nullptr ? material->index : 0;
}

// One host-like life of an instance: create, automate, run frames, destroy.
void InstanceLife(vrk::headless::HostDriver& host, uint32_t materialIndex, uint64_t k, uint32_t frames) {
    std::string error;
    ASSERT_TRUE(host.Instantiate(&error)) << error;
    ASSERT_TRUE(host.SetParameter(uint32_t(k % 8), float(k % 5) / 4.0f));
    if (k % 3 == 0) {
        ASSERT_TRUE(host.SetParameter(materialIndex, float(1 + k % 11)));  // debris on: its layer too
    }
    const vrk::headless::SyntheticClip clip(host.Output().Width(), host.Output().Height(), 30.0);
    for (uint32_t f = 0; f < frames; ++f) {
        host.UploadInput(clip.Frame(k + f).data());
        ASSERT_TRUE(host.SetTime(double(k + f) / 30.0));
        ASSERT_TRUE(host.ProcessFrame());
    }
    ASSERT_TRUE(host.Deinstantiate());
}

// `lives` instances one after another on one host, every tenth at another size.
void RunInstanceLives(const char* plugin, uint64_t lives, LeakRun* run) {
    HostSettings settings;
    settings.width = 160;
    settings.height = 30;
    glFinish();
    const GLObjectCensus empty = GLObjectCensus::Take();
    auto session = PluginSession::Open(plugin, settings);
    ASSERT_TRUE(session);
    const TrackedPlugin tracked(session->PlugMain());
    ASSERT_TRUE(tracked.tracking);
    auto& host = *session->host;
    const uint32_t material = MaterialIndex(host);
    // Built programs outlive their instance for the next one: a cache that fills once. The
    // first life runs until it has built everything the lightning queues, every material's
    // debris included; the host's deinitialise at the end must take all of it away.
    ASSERT_NO_FATAL_FAILURE(InstanceLife(host, material, 0, 80));
    glFinish();
    const GLObjectCensus before = GLObjectCensus::Take();

    const uint64_t warmUp = std::min<uint64_t>(20, lives / 3);
    const uint64_t middleAt = warmUp + (lives - warmUp) / 2;
    run->what = "instance lives";
    run->lives = lives;
    run->measured = lives - middleAt;
    for (uint64_t k = 1; k < lives; ++k) {
        // Every tenth life starts at another size, so targets of both sizes are made and freed.
        if (k >= warmUp && k % 10 == 0) {
            std::string error;
            const uint32_t w = k % 20 == 0 ? 192 : 160;
            ASSERT_TRUE(host.Resize(w, 30, &error)) << error;
        }
        ASSERT_NO_FATAL_FAILURE(InstanceLife(host, material, k, 1));
        if (k + 1 == warmUp) run->warm = Read();
        if (k + 1 == middleAt) run->middle = Read();
    }
    run->end = Read();
    const GLObjectCensus after = GLObjectCensus::Take();
    // The host's own framebuffer and input texture are among them; resizes give them new names.
    EXPECT_EQ(after.GrowthSince(before), "") << plugin;
    EXPECT_EQ(after.Total(), before.Total()) << plugin;
    std::printf("live GL objects: %zu after the first life, %zu after the last\n", before.Total(), after.Total());
    EXPECT_EQ(session->ViolationReport(), "") << plugin;
    session->host->Stop();
    glFinish();
    EXPECT_EQ(GLObjectCensus::Take().GrowthSince(empty), "") << plugin << ": left after the host's deinitialise";
}

// `contexts` GL contexts one after another, each with a host that initialises the plugin, runs
// one instance life and deinitialises it. Leaves the process's own context current.
void RunContextRecreations(const char* plugin, uint64_t contexts, LeakRun* run) {
    std::string error;
    auto library = vrk::headless::PluginLibrary::Load(PluginPath(plugin), &error);
    ASSERT_TRUE(library) << error;
    const TrackedPlugin tracked(library->PlugMain());
    ASSERT_TRUE(tracked.tracking);
    const uint64_t warmUp = std::min<uint64_t>(5, contexts / 3);
    const uint64_t middleAt = warmUp + (contexts - warmUp) / 2;
    run->what = "context re-creations";
    run->lives = contexts;
    run->measured = contexts - middleAt;
    for (uint64_t k = 0; k < contexts; ++k) {
        auto context = vrk::headless::GLContext::Create(&error);
        ASSERT_TRUE(context) << error;
        {
            HostSettings settings;
            settings.width = 160;
            settings.height = 30;
            vrk::headless::HostDriver host(library->PlugMain());
            ASSERT_TRUE(host.Start(settings, &error)) << error;
            ASSERT_NO_FATAL_FAILURE(InstanceLife(host, MaterialIndex(host), k, 2));
            host.Stop();
            for (const auto& v : host.Violations()) ADD_FAILURE() << plugin << ", context " << k << ": " << v.ToString();
        }
        glFinish();
        const GLObjectCensus left = GLObjectCensus::Take();
        ASSERT_EQ(left.Total(), 0u) << plugin << ", context " << k << ": " << left.GrowthSince(GLObjectCensus{});
        if (k + 1 == warmUp) run->warm = Read();
        if (k + 1 == middleAt) run->middle = Read();
        if (k + 1 == contexts) run->end = Read();
    }
    TestContext();  // the process's own context current again for whatever runs after
}

}  // namespace

TEST(Leaks, InstanceCyclesLeaveNoGLObjectsAndNoMemoryGrowth) {
    VRK_REQUIRE_GL();
    LeakRun run;
    ASSERT_NO_FATAL_FAILURE(RunInstanceLives("VrkLightning", StressCount("VRK_LEAK_CYCLES", 1000), &run));
    Print(run);
    EXPECT_EQ(LeakVerdict(run), "");
}

// The measurements above on a plugin that leaks kLeakedPerLife bytes per instance life: a few
// dozen lives are enough, since the count is exact. The growth must be the whole leak, both the
// part allocated in plugin code and the part allocated inside libstdc++ on its behalf.
TEST(Leaks, AKiBLostPerInstanceLifeFailsBothMeasurements) {
    VRK_REQUIRE_GL();
    LeakRun instances, contexts;
    ASSERT_NO_FATAL_FAILURE(RunInstanceLives("VrkLeakyLightning", 60, &instances));
    ASSERT_NO_FATAL_FAILURE(RunContextRecreations("VrkLeakyLightning", 15, &contexts));
    for (const LeakRun* run : {&instances, &contexts}) {
        Print(*run);
        const int64_t leaked = int64_t(kLeakedPerLife * run->measured);
        EXPECT_GE(run->PluginGrowth(), leaked) << run->what;
        EXPECT_LE(run->PluginGrowth(), leaked + run->PluginLimit()) << run->what;
        EXPECT_NE(LeakVerdict(*run), "") << run->what;
        std::printf("%s: the leak of %lld B shows as %+lld B, %.0f times the limit\n", run->what, (long long)leaked,
                    (long long)run->PluginGrowth(), double(run->PluginGrowth()) / double(run->PluginLimit()));
    }
}

// Runs last in its process: it replaces the current context with contexts of its own.
TEST(Leaks, ContextRecreationsEachWithAFreshInitialisationLeaveNothingBehind) {
    VRK_REQUIRE_GL();
    LeakRun run;
    ASSERT_NO_FATAL_FAILURE(RunContextRecreations("VrkLightning", StressCount("VRK_LEAK_CONTEXTS", 100), &run));
    Print(run);
    EXPECT_EQ(LeakVerdict(run), "");
}
