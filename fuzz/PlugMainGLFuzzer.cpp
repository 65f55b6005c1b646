// libFuzzer target with a GL context: each input is one host session of the plugin (host info,
// initialise, instances created and destroyed, parameters set to anything, frames of the
// synthetic clip processed, resizes to odd sizes, time and beat, odd frame descriptions, string
// queries into exact-size buffers, deinitialise). Besides AddressSanitizer and UBSan, it stops on
// anything a host would see go wrong: a GL state change or GL error left after a call, a frame
// that is not a valid premultiplied picture, or GL objects still alive when the session ends.
#include <fuzzer/FuzzedDataProvider.h>

#include <GL/glew.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "ffgl/FFGLAbi.h"
#include "fuzz/FuzzValues.h"
#include "headless/GLContext.h"
#include "headless/GLObjectCensus.h"
#include "headless/HostDriver.h"
#include "headless/PremultipliedAudit.h"
#include "headless/SyntheticClip.h"

FFGL_EXPORT FFMixed FFGL_CALL plugMain(FFUInt32 functionCode, FFMixed inputValue, FFInstanceID instance);

namespace {

using vrk::fuzz::AnyFloat;
using vrk::fuzz::AnyIndex;
using vrk::headless::HostDriver;

// Frames cost tens of milliseconds on a software renderer; a few per input keep runs quick.
constexpr int kMaxFramesPerInput = 4;
constexpr int kMaxStepsPerInput = 48;

std::unique_ptr<vrk::headless::GLContext> g_context;
bool g_trace = false;  // VRK_FUZZ_TRACE set: each step printed, to see what a finding does
vrk::headless::GLObjectCensus g_emptyContext;
uint64_t g_steps = 0, g_frames = 0, g_sessions = 0;

[[noreturn]] void Fault(const std::string& what) {
    std::fprintf(stderr, "==fault== %s\n", what.c_str());
    std::abort();
}

void FaultOnViolations(const HostDriver& host, const char* after) {
    if (host.Violations().empty()) return;
    std::string report = std::string("GL state contract broken after ") + after + ":\n";
    for (const auto& v : host.Violations()) report += "  " + v.ToString() + "\n";
    Fault(report);
}

// Mostly small and wide (cheap frames); now and then any small shape, however tall or wide.
std::pair<uint32_t, uint32_t> AnySize(FuzzedDataProvider& in) {
    if (in.ConsumeIntegralInRange<int>(0, 7) == 0)
        return {in.ConsumeIntegralInRange<uint32_t>(1, 64), in.ConsumeIntegralInRange<uint32_t>(1, 64)};
    const uint32_t w = in.ConsumeIntegralInRange<uint32_t>(32, 200);
    return {w, in.ConsumeIntegralInRange<uint32_t>(1, w / 3)};
}

void AuditOutput(HostDriver& host, const char* after) {
    const std::string audit =
        vrk::headless::AuditPremultiplied(host.Output().ReadRgbaFloat(), host.Output().Width(), host.Output().Height());
    if (!audit.empty()) Fault(std::string("output after ") + after + ": " + audit);
}

void UploadClipFrame(HostDriver& host, uint64_t index) {
    const vrk::headless::SyntheticClip clip(host.Output().Width(), host.Output().Height(), 30.0);
    host.UploadInput(clip.Frame(index).data());
}

// A process call whose frame description the fuzzer writes: texture counts, sizes that disagree
// with the texture, no texture at all.
void ProcessOddFrame(HostDriver& host, FuzzedDataProvider& in) {
    FFGLTextureStruct texture = host.Input().Description();
    if (in.ConsumeBool()) {
        texture.Width = in.ConsumeIntegralInRange<FFUInt32>(0, 5000);
        texture.Height = in.ConsumeIntegralInRange<FFUInt32>(0, 5000);
    }
    if (in.ConsumeBool()) {
        texture.HardwareWidth = in.ConsumeIntegral<FFUInt32>();
        texture.HardwareHeight = in.ConsumeIntegral<FFUInt32>();
    }
    if (in.ConsumeBool()) texture.Handle = 0;
    FFGLTextureStruct* list[2] = {&texture, in.ConsumeBool() ? nullptr : &texture};
    ProcessOpenGLStruct frame{in.ConsumeIntegralInRange<FFUInt32>(0, 2), in.ConsumeBool() ? list : nullptr,
                              host.Output().Name()};
    host.Output().Clear(0.0f, 0.0f, 0.0f, 0.0f);
    host.Caller().CallPointer(FF_PROCESS_OPENGL, &frame, host.Instance());
}

// Queries a host makes of an instance, with string buffers allocated at exactly the stated size.
void Query(HostDriver& host, FuzzedDataProvider& in) {
    auto& caller = host.Caller();
    const FFInstanceID instance = in.ConsumeBool() ? host.Instance() : nullptr;
    switch (in.ConsumeIntegralInRange<int>(0, 4)) {
        case 0: caller.CallU32(FF_GET_PARAMETER, AnyIndex(in), instance); break;
        case 1: caller.CallU32(FF_GET_PARAMETER_DISPLAY, AnyIndex(in), instance); break;
        case 2: {
            GetElementNameStruct q{AnyIndex(in), AnyIndex(in)};
            caller.CallPointer(in.ConsumeBool() ? FF_GET_PARAM_ELEMENT_NAME : FF_GET_PARAM_ELEMENT_DEFAULT, &q, instance);
            break;
        }
        case 3: {
            SetElementValueStruct s{AnyIndex(in), AnyIndex(in), FFAnswerFloat(AnyFloat(in))};
            caller.CallPointer(FF_SET_PARAM_ELEMENT_VALUE, &s, instance);
            break;
        }
        default: {
            const size_t size = in.ConsumeIntegralInRange<size_t>(0, 40);
            std::unique_ptr<char[]> buffer(new char[size == 0 ? 1 : size]);
            GetStringStruct q{};
            q.parameterNumber = AnyIndex(in);
            q.stringBuffer.address = buffer.get();
            q.stringBuffer.maxToWrite = FFUInt32(size);
            caller.CallPointer(in.ConsumeBool() ? FF_GET_PARAM_DISPLAY_NAME : FF_GET_PARAM_GROUP, &q, instance);
            break;
        }
    }
}

}  // namespace

// The GL driver keeps allocations of its own until the process ends, which LeakSanitizer would
// report at exit; leaks on the GL paths are measured by the leak tests (GL names, heap, resident size).
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string error;
    g_context = vrk::headless::GLContext::Create(&error);
    if (!g_context) {
        std::fprintf(stderr, "no GL context: %s\n", error.c_str());
        std::exit(1);
    }
    g_emptyContext = vrk::headless::GLObjectCensus::Take();
    g_trace = std::getenv("VRK_FUZZ_TRACE") != nullptr;
    std::atexit([] {
        std::fprintf(stderr, "GL fuzzing: %llu host sessions, %llu host steps, %llu frames\n",
                     (unsigned long long)g_sessions, (unsigned long long)g_steps, (unsigned long long)g_frames);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    vrk::headless::HostSettings settings;
    std::tie(settings.width, settings.height) = AnySize(in);
    settings.outputFormat = vrk::headless::FramebufferFormat::RGBA32F;  // NaN survives the read-back
    HostDriver host(plugMain);
    std::string error;
    if (!host.Start(settings, &error)) Fault("host start: " + error);
    ++g_sessions;
    int frames = 0;
    for (int step = 0; step < kMaxStepsPerInput && in.remaining_bytes() > 0; ++step) {
        const char* what = "";
        switch (in.ConsumeIntegralInRange<int>(0, 9)) {
            case 0: what = "instantiate"; host.Instantiate(&error); break;
            case 1: what = "deinstantiate"; host.Deinstantiate(); break;
            case 2: what = "set parameter"; host.Caller().SetParameter(host.Instance(), AnyIndex(in), AnyFloat(in)); break;
            case 3:
            case 4:
                what = "process";
                if (!host.IsInstantiated() || frames >= kMaxFramesPerInput) break;
                UploadClipFrame(host, uint64_t(frames));
                host.ProcessFrame();
                ++frames;
                AuditOutput(host, what);
                break;
            case 5: {
                what = "resize";
                const auto [w, h] = AnySize(in);
                host.Resize(w, h, &error);
                break;
            }
            case 6: {
                what = "resize with an odd viewport";
                const FFGLViewportStruct viewport{in.ConsumeIntegral<FFUInt32>(), in.ConsumeIntegral<FFUInt32>(),
                                                  in.ConsumeIntegralInRange<FFUInt32>(0, 5000),
                                                  in.ConsumeIntegralInRange<FFUInt32>(0, 5000)};
                host.Caller().Resize(host.Instance(), viewport);
                if (g_trace) std::fprintf(stderr, "  viewport %u x %u\n", viewport.width, viewport.height);
                break;
            }
            case 7:
                what = "time and beat";
                host.Caller().SetTime(host.Instance(), vrk::fuzz::AnyTime(in));
                host.Caller().SetBeatInfo(host.Instance(), AnyFloat(in), AnyFloat(in));
                break;
            case 8:
                what = "process with an odd frame description";
                if (!host.IsInstantiated() || frames >= kMaxFramesPerInput) break;
                ProcessOddFrame(host, in);
                ++frames;
                AuditOutput(host, what);
                break;
            default: what = "query"; Query(host, in); break;
        }
        ++g_steps;
        if (g_trace) std::fprintf(stderr, "%s (output %u x %u)\n", what, host.Output().Width(), host.Output().Height());
        FaultOnViolations(host, what);
    }
    g_frames += uint64_t(frames);
    host.Stop();
    FaultOnViolations(host, "shutdown");
    glFinish();
    const vrk::headless::GLObjectCensus left = vrk::headless::GLObjectCensus::Take();
    if (left.Total() != g_emptyContext.Total())
        Fault("GL objects alive after the session: " + left.GrowthSince(g_emptyContext));
    return 0;
}
