// The frame pipeline's cost on this machine's GL, at render scale Full: the whole FXBase frame
// next to the host's own copy of the input at the same size, and each analysis pass group run
// on its own. Every iteration ends with glFinish, so each figure is finished GPU work; the
// per-pass figures are the pipeline's pass objects driven directly with the frame's inputs.
// Run with FX_PASS_TIMES set for the frame's own GPU split per pass (one line per 30 frames).
#include <benchmark/benchmark.h>

#include "bench/BenchContext.h"

#include <GL/glew.h>

#include <memory>
#include <string>

#include "framework/FXBase.h"
#include "headless/GLContext.h"
#include "headless/HostFramebuffer.h"
#include "headless/HostGLState.h"
#include "headless/InputCopyPass.h"
#include "headless/InputTexture.h"
#include "headless/SyntheticClip.h"
#include "pipeline/FieldTargets.h"
#include "pipeline/MaskField.h"
#include "pipeline/MotionField.h"
#include "pipeline/Physics.h"
#include "pipeline/Stabilisation.h"
#include "tests/gl/ProgramBuilds.h"

namespace {

using namespace vrk::headless;

using vrk::bench::Context;

// The lightning's shape of work: motion analysis, a 512 x 18 fixed pre table, a light main.
class BenchEffect : public FXBase {
public:
    BenchEffect() {
        EnableMotionAnalysis();
        EnablePre(0.5f, 1036800.0, 512, 18);
        SetupEffect(
            "vec4 fxPre( vec2 uv ) { return vec4( uv, beatClock, 1.0 ); }\n"
            "void main()\n{\n\tvec4 c = texture( inputTexture, i_uv );\n"
            "\tfragColor = c + texture( maskField, i_uv / maxUV ) * 0.1 + texture( preTex, vec2( 0.5 ) ) * 0.01;\n}\n",
            false, 0, 0);
    }
};

// Host objects of one size with the synthetic clip's frame 30 as input.
struct Host {
    HostFramebuffer output;
    InputTexture input;
    bool Create(benchmark::State& state, int w, int h) {
        std::string error;
        if (!output.Create(uint32_t(w), uint32_t(h), FramebufferFormat::RGBA8, &error) ||
            !input.Create(uint32_t(w), uint32_t(h), TexturePadding::PowerOfTwoAbove, &error)) {
            state.SkipWithError(error.c_str());
            return false;
        }
        SyntheticClip clip(uint32_t(w), uint32_t(h), 60.0);
        input.Upload(clip.Frame(30).data());
        return true;
    }
    void Release() {
        output.Release();
        input.Release();
    }
};

void BM_PipelineFrame(benchmark::State& state) {
    if (!Context()) return state.SkipWithError("no GL context");
    const int w = int(state.range(0)), h = int(state.range(1));
    Host host;
    if (!host.Create(state, w, h)) return;
    HostGLState hostState(host.output.Name(), w, h);
    hostState.Apply(true);
    BenchEffect fx;
    const FFGLViewportStruct viewport{0, 0, uint32_t(w), uint32_t(h)};
    if (fx.InitGL(&viewport) != FF_SUCCESS) return state.SkipWithError("GL initialisation failed");
    for (FFUInt32 i = 0; i < fx.GetNumParams(); ++i)
        if (fx.GetParamInfo(i)->name == "Render_Scale") fx.SetFloatParameter(i, 1.0f);  // Full
    FFGLTextureStruct texture = host.input.Description();
    FFGLTextureStruct* list[1] = {&texture};
    ProcessOpenGLStruct frame{1, list, host.output.Name()};
    double t = 0.0;
    for (auto _ : state) {
        fx.SetTime(t += 1.0 / 60.0);
        hostState.Apply(false);
        fx.ProcessOpenGL(&frame);
        glFinish();
    }
    fx.DeInitGL();
    host.Release();
}

void BM_HostCopy(benchmark::State& state) {
    if (!Context()) return state.SkipWithError("no GL context");
    const int w = int(state.range(0)), h = int(state.range(1));
    Host host;
    if (!host.Create(state, w, h)) return;
    InputCopyPass copy;
    std::string error;
    if (!copy.Create(&error)) return state.SkipWithError(error.c_str());
    glBindFramebuffer(GL_FRAMEBUFFER, host.output.Name());
    glViewport(0, 0, w, h);
    for (auto _ : state) {
        copy.Draw(host.input);
        glFinish();
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    copy.Release();
    host.Release();
}

// One pass group of the frame on its own, at the field size the frame would use.
enum class Group { Stabilisation, Mask, Motion, Physics };

void BM_PassGroup(benchmark::State& state, Group group) {
    if (!Context()) return state.SkipWithError("no GL context");
    const int w = int(state.range(0)), h = int(state.range(1));
    Host host;
    if (!host.Create(state, w, h)) return;
    ffglex::FFGLScreenQuad quad;
    pipeline::FieldTargets fields;
    pipeline::MaskFieldPass mask;
    pipeline::MotionFieldPass motion;
    pipeline::PhysicsPass physics;
    pipeline::StabilisationPass stab;
    const pipeline::Size field = pipeline::FieldSize(uint32_t(w), uint32_t(h));
    pipeline::FrameSwitches switches;
    switches.motionAnalysis = true;
    const bool queued = mask.QueuePrograms(switches) && motion.QueuePrograms(switches) &&
                        physics.QueuePrograms(switches) && stab.QueuePrograms(switches);
    vrk::test::SettleProgramBuilds();
    if (!quad.Initialise() || !queued ||
        fields.Ensure(field.width, field.height, true, true) == pipeline::FieldTargets::Result::Failed)
        return state.SkipWithError("pass set-up failed");
    const FFGLTextureStruct in = host.input.Description();
    const float mu = float(in.Width) / float(in.HardwareWidth), mv = float(in.Height) / float(in.HardwareHeight);
    for (auto _ : state) {
        switch (group) {
            case Group::Stabilisation: {
                pipeline::StabilisationInputs s;
                s.input = in.Handle;
                s.width = int(in.HardwareWidth);
                s.height = int(in.HardwareHeight);
                s.amin = 0.28f;
                stab.Draw(quad, s);
                break;
            }
            case Group::Mask: mask.Draw(quad, fields, {in.Handle, mu, mv, 0.0f, 0.12f, 0.28f}); break;
            case Group::Motion: motion.Draw(quad, fields, {in.Handle, mu, mv, 0.6f, 0.92f}); break;
            case Group::Physics: physics.Draw(quad, fields, 1.0f / 60.0f, 1.0f); break;
        }
        glFinish();
    }
    stab.Release();
    physics.Release();
    motion.Release();
    mask.Release();
    fields.Release();
    quad.Release();
    host.Release();
}

#define VRK_SIZES ->Args({640, 360})->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond)
BENCHMARK(BM_PipelineFrame) VRK_SIZES;
BENCHMARK(BM_HostCopy) VRK_SIZES;
BENCHMARK_CAPTURE(BM_PassGroup, stab, Group::Stabilisation) VRK_SIZES;
BENCHMARK_CAPTURE(BM_PassGroup, fields_mask, Group::Mask) VRK_SIZES;
BENCHMARK_CAPTURE(BM_PassGroup, fields_motion, Group::Motion) VRK_SIZES;
BENCHMARK_CAPTURE(BM_PassGroup, fields_physics, Group::Physics) VRK_SIZES;

}  // namespace

BENCHMARK_MAIN();
