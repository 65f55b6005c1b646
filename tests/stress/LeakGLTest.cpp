// Leaks: a thousand instances created, run and destroyed, and a hundred GL contexts each with a
// fresh initialisation, must leave no GL object alive and no memory growth behind. GL names are
// counted on the context (GLObjectCensus); memory is the heap in use and the resident size,
// compared between the middle and the end of the run (the least reading over the lives before
// each), after a warm-up that fills caches.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <algorithm>
#include <cstdio>

#include "headless/GLContext.h"
#include "headless/GLObjectCensus.h"
#include "headless/ParameterLookup.h"
#include "headless/ProcessMemory.h"
#include "headless/SyntheticClip.h"
#include "tests/gl/GLTestSupport.h"
#include "tests/stress/StressSettings.h"

using namespace vrk::test;
using vrk::headless::GLObjectCensus;
using vrk::headless::HostSettings;

namespace {

struct Memory {
    double heapMiB, residentMiB;
};

Memory MeasureMemory() {
    glFinish();
    return {double(vrk::headless::HeapInUseBytes()) / 1048576.0, double(vrk::headless::ResidentBytes()) / 1048576.0};
}

// Growth allowed between the middle and the end of a run: allocator and driver noise, far below
// what a leak of one texture or one program per cycle would add.
constexpr double kHeapSlackMiB = 0.5;
constexpr double kResidentSlackMiB = 8.0;

void ExpectNoGrowth(const char* what, uint64_t cycles, const Memory& warm, const Memory& middle, const Memory& end) {
    std::printf("%s: %llu cycles; heap %.2f MiB after warm-up, %+.3f MiB to the middle, %+.3f MiB to the end; "
                "resident %.1f MiB, %+.2f, %+.2f MiB\n",
                what, (unsigned long long)cycles, warm.heapMiB, middle.heapMiB - warm.heapMiB, end.heapMiB - middle.heapMiB,
                warm.residentMiB, middle.residentMiB - warm.residentMiB, end.residentMiB - middle.residentMiB);
    if (end.heapMiB > 0) {
        EXPECT_LT(end.heapMiB - middle.heapMiB, kHeapSlackMiB) << what;
    }
    if (end.residentMiB > 0) {
        EXPECT_LT(end.residentMiB - middle.residentMiB, kResidentSlackMiB) << what;
    }
}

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

}  // namespace

TEST(Leaks, InstanceCyclesLeaveNoGLObjectsAndNoMemoryGrowth) {
    VRK_REQUIRE_GL();
    const uint64_t cycles = StressCount("VRK_LEAK_CYCLES", 1000);
    HostSettings settings;
    settings.width = 160;
    settings.height = 30;
    auto session = PluginSession::Open("VrkLightning", settings);
    ASSERT_TRUE(session);
    auto& host = *session->host;
    const uint32_t material = MaterialIndex(host);
    glFinish();
    const GLObjectCensus before = GLObjectCensus::Take();

    const uint64_t warmUp = std::min<uint64_t>(20, cycles);
    for (uint64_t k = 0; k < warmUp; ++k) ASSERT_NO_FATAL_FAILURE(InstanceLife(host, material, k, 1));
    const Memory warm = MeasureMemory();
    // The driver holds a varying amount between lives (a rendered frame's working memory, its
    // caches): a single reading swings by a few MiB either way. The least reading over the
    // last 20 lives before the middle and before the end is the floor a leak would raise.
    const uint64_t middleAt = warmUp + (cycles - warmUp) / 2, window = 20;
    Memory middle = warm, end = warm;
    auto lowest = [](Memory& floor, const Memory& reading, bool first) {
        floor.heapMiB = first ? reading.heapMiB : std::min(floor.heapMiB, reading.heapMiB);
        floor.residentMiB = first ? reading.residentMiB : std::min(floor.residentMiB, reading.residentMiB);
    };
    for (uint64_t k = warmUp; k < cycles; ++k) {
        // Every tenth life starts at another size, so targets of both sizes are made and freed.
        if (k % 10 == 0) {
            std::string error;
            const uint32_t w = k % 20 == 0 ? 192 : 160;
            ASSERT_TRUE(host.Resize(w, 30, &error)) << error;
        }
        ASSERT_NO_FATAL_FAILURE(InstanceLife(host, material, k, 1));
        if (k < middleAt && k + window >= middleAt) lowest(middle, MeasureMemory(), k + window == middleAt);
        if (k + window >= cycles) lowest(end, MeasureMemory(), k + window == cycles);
    }
    const GLObjectCensus after = GLObjectCensus::Take();
    // The host's own framebuffer and input texture are among them; resizes give them new names.
    EXPECT_EQ(after.GrowthSince(before), "");
    EXPECT_EQ(after.Total(), before.Total());
    std::printf("live GL objects: %zu before the first instance, %zu after the last\n", before.Total(), after.Total());
    EXPECT_EQ(session->ViolationReport(), "");
    ExpectNoGrowth("instance cycles", cycles, warm, middle, end);
}

// Runs last in its process: it replaces the current context with contexts of its own.
TEST(Leaks, ContextRecreationsEachWithAFreshInitialisationLeaveNothingBehind) {
    VRK_REQUIRE_GL();
    const uint64_t contexts = StressCount("VRK_LEAK_CONTEXTS", 100);
    std::string error;
    auto library = vrk::headless::PluginLibrary::Load(PluginPath("VrkLightning"), &error);
    ASSERT_TRUE(library) << error;
    const uint64_t warmUp = std::min<uint64_t>(5, contexts);
    Memory warm{}, middle{};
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
            for (const auto& v : host.Violations()) ADD_FAILURE() << "context " << k << ": " << v.ToString();
        }
        glFinish();
        const GLObjectCensus left = GLObjectCensus::Take();
        ASSERT_EQ(left.Total(), 0u) << "context " << k << ": " << left.GrowthSince(GLObjectCensus{});
        if (k + 1 == warmUp) warm = MeasureMemory();
        if (k + 1 == warmUp + (contexts - warmUp) / 2) middle = MeasureMemory();
    }
    const Memory end = MeasureMemory();
    TestContext();  // the process's own context current again for whatever runs after
    ExpectNoGrowth("context re-creations", contexts, warm, middle, end);
}
