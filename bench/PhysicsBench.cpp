// The physics pass alone, against the two-stage reference program it replaced, on the same
// inputs: the mask field of the built-in clip's frame 30 and warm physics and spring fields.
// Each figure is finished GPU work (glFinish after each pass). BM_PhysicsPair times both in
// every iteration, one after the other, so that load from elsewhere on the machine falls on
// both alike; its counters are the mean milliseconds of each and their ratio.
#include <benchmark/benchmark.h>

#include "bench/BenchContext.h"

#include <GL/glew.h>

#include <chrono>
#include <string>

#include "ffgl/ffglex/FFGLScreenQuad.h"
#include "headless/InputTexture.h"
#include "headless/SyntheticClip.h"
#include "pipeline/FieldTargets.h"
#include "pipeline/FrameMath.h"
#include "pipeline/MaskField.h"
#include "pipeline/Physics.h"
#include "tests/gl/ProgramBuilds.h"
#include "tests/gl/reference_passes/ReferencePhysics.h"

namespace {

using vrk::bench::Context;

// The field passes of one output size, with the reference's own outputs beside them.
struct PhysicsSetup {
    vrk::headless::InputTexture input;
    ffglex::FFGLScreenQuad quad;
    pipeline::FieldTargets fields;
    pipeline::MaskFieldPass mask;
    pipeline::PhysicsPass physics;
    vrk::test::ReferencePhysics reference;
    pipeline::RenderTarget refSpring, refPhys;
    static constexpr float kDt = 1.0f / 60.0f;

    bool Create(benchmark::State& state, int w, int h) {
        std::string error;
        if (!input.Create(uint32_t(w), uint32_t(h), vrk::headless::TexturePadding::PowerOfTwoAbove, &error)) {
            state.SkipWithError(error.c_str());
            return false;
        }
        const pipeline::Size field = pipeline::FieldSize(uint32_t(w), uint32_t(h));
        const bool queued = mask.QueuePrograms({}) && physics.QueuePrograms({});
        vrk::test::SettleProgramBuilds();
        if (!quad.Initialise() || !queued || !reference.Build() ||
            fields.Ensure(field.width, field.height, false, false) == pipeline::FieldTargets::Result::Failed ||
            !pipeline::Remake(refSpring, field.width, field.height, GL_RGBA16F) ||
            !pipeline::Remake(refPhys, field.width, field.height, GL_RGBA16F)) {
            state.SkipWithError("pass set-up failed");
            return false;
        }
        // Past the warm-up, on a moving figure: every input the pass reads holds real values.
        const vrk::headless::SyntheticClip clip(uint32_t(w), uint32_t(h), 30.0);
        const FFGLTextureStruct in = input.Description();
        for (uint64_t frame = 26; frame <= 30; ++frame) {
            input.Upload(clip.Frame(frame).data());
            mask.Draw(quad, fields,
                     {in.Handle, float(in.Width) / float(in.HardwareWidth), float(in.Height) / float(in.HardwareHeight),
                      0.0f, 0.12f, 0.28f});
            physics.Draw(quad, fields, kDt, 1.0f);
        }
        glFinish();
        return true;
    }
    void RunNew() { physics.Draw(quad, fields, kDt, 1.0f); }
    void RunReference() {
        reference.Run(quad,
                      {fields.smooth.Latest().GetTextureID(), fields.phys.Latest().GetTextureID(),
                       fields.spring.Latest().GetTextureID(), kDt, fields.physWarm.Warm(), 1.0f},
                      refSpring, refPhys);
    }
    void Release() {
        refSpring.Release();
        refPhys.Release();
        reference.Release();
        physics.Release();
        mask.Release();
        fields.Release();
        quad.Release();
        input.Release();
    }
};

enum class Program { New, Reference };

void BM_Physics(benchmark::State& state, Program program) {
    if (!Context()) return state.SkipWithError("no GL context");
    PhysicsSetup setup;
    if (!setup.Create(state, int(state.range(0)), int(state.range(1)))) return;
    for (auto _ : state) {
        program == Program::New ? setup.RunNew() : setup.RunReference();
        glFinish();
    }
    setup.Release();
}

void BM_PhysicsPair(benchmark::State& state) {
    if (!Context()) return state.SkipWithError("no GL context");
    PhysicsSetup setup;
    if (!setup.Create(state, int(state.range(0)), int(state.range(1)))) return;
    using Clock = std::chrono::steady_clock;
    double newSeconds = 0.0, referenceSeconds = 0.0;
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        setup.RunReference();
        glFinish();
        const Clock::time_point t1 = Clock::now();
        setup.RunNew();
        glFinish();
        const Clock::time_point t2 = Clock::now();
        referenceSeconds += std::chrono::duration<double>(t1 - t0).count();
        newSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    const double n = double(state.iterations());
    state.counters["reference_ms"] = 1e3 * referenceSeconds / n;
    state.counters["new_ms"] = 1e3 * newSeconds / n;
    state.counters["ratio"] = newSeconds > 0.0 ? referenceSeconds / newSeconds : 0.0;
    setup.Release();
}

// Both give the default field of 480 x 270.
#define VRK_SIZES ->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond)
BENCHMARK_CAPTURE(BM_Physics, new, Program::New) VRK_SIZES;
BENCHMARK_CAPTURE(BM_Physics, reference, Program::Reference) VRK_SIZES;
BENCHMARK(BM_PhysicsPair) VRK_SIZES;

}  // namespace

BENCHMARK_MAIN();
