// A small FFGL 2.1 effect for testing the headless host, written against the binary interface
// alone. Parameters: "Mode" (Copy input / Fill / Clock), "Fill_Red" (shown as "Fill Red") and
// "Leak", which makes process leave one piece of GL state changed; "Mode" and "Fill_Red" in the
// group "Picture", "Leak" in "Testing". It sends a line to the host's log when it makes an
// instance and when a frame switches Mode, and a two-line one when it refuses an instance.
// Built with FAKE_FAULTY it refuses to instantiate, writes past the display-name buffer and gives
// "Leak" a group with a control character in it.
// Built with FAKE_LEAKY it keeps every instance's GL objects and 128 KB of memory after
// deinstantiate, and gives Fill_Red a default outside its range; it also stands for the plugins
// that export no SetLogCallback.
#include "FakeRenderer.h"
#include "ffgl/FFGLAbi.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

enum Param : FFUInt32 { kMode, kFillRed, kLeak, kParamCount };

// The enumerators double as indices into every per-parameter table below and into
// Instance::values, and kParamCount (3) sizes those tables.
const char* const kNames[kParamCount] = {"Mode", "Fill_Red", "Leak"};
const char* const kDisplayNames[kParamCount] = {"Mode", "Fill Red", "Leak"};
#if defined(FAKE_FAULTY)
const char* const kGroups[kParamCount] = {"Picture", "Picture", "Test\ting"};
#else
const char* const kGroups[kParamCount] = {"Picture", "Picture", "Testing"};
#endif
const char* const kModeLabels[] = {"Copy input", "Fill", "Clock"};
#if defined(FAKE_LEAKY)
constexpr float kDefaults[kParamCount] = {0.0f, 1.5f, 0.0f};
#else
// Fill_Red's default of 0.25 lies inside the 0 to 1 range that FF_GET_RANGE reports for a
// parameter without elements.
constexpr float kDefaults[kParamCount] = {0.0f, 0.25f, 0.0f};
#endif

// Filled once during static initialisation. info{} zeroes every field first, so the bytes after
// the 13-character name stay zero, while the 4-byte ID is copied with no terminator.
PluginInfoStruct g_info = [] {
    PluginInfoStruct info{};
    info.APIMajorVersion = 2;
    info.APIMinorVersion = 1;
    std::memcpy(info.PluginUniqueID, "VTST", 4);
    std::memcpy(info.PluginName, "Vrk Test Fake", 13);
    info.PluginType = FF_EFFECT;
    return info;
}();
PluginExtendedInfoStruct g_extended{1, 2, "Test effect for the headless host", "vrk tests", 0, nullptr};

// Set only through SetLogCallback. In a FAKE_LEAKY build nothing sets it, so Log drops every
// message.
FFLogFunc g_hostLog = nullptr;

// As the host's log wants it: a writable copy of the text.
void Log(const char* text) {
    if (g_hostLog == nullptr) return;
    // snprintf truncates to 255 characters plus the zero, so a 300-character text reaches the host
    // as its first 255.
    char copy[256];
    std::snprintf(copy, sizeof copy, "%s", text);
    g_hostLog(copy);
}

// Code 50 and 51's answer: at most maxToWrite - 1 bytes and a zero.
FFMixed CopyText(const GetStringStruct* request, const char* text) {
    char* out = request->stringBuffer.address;
    const FFUInt32 size = request->stringBuffer.maxToWrite;
    // A zero size returns before size - 1 is taken, which would otherwise wrap to the largest
    // FFUInt32.
    if (out == nullptr || size == 0) return FFAnswerU32(FF_SUCCESS);
    // Example: maxToWrite 4 and "Picture" give n = 3, so the buffer holds "Pic" and its zero.
    const size_t n = std::min<size_t>(std::strlen(text), size - 1);
    std::memcpy(out, text, n);
    out[n] = '\0';
    return FFAnswerU32(FF_SUCCESS);
}

// One is made per successful FF_INSTANTIATE_GL. Its address is the instance ID the host passes
// back, and it lives until FF_DEINSTANTIATE_GL deletes it.
struct Instance {
    fake::FakeRenderer renderer;
    // Each value starts at its parameter's default, and FF_SET_PARAMETER later overwrites it
    // without clamping.
    float values[kParamCount] = {kDefaults[0], kDefaults[1], kDefaults[2]};
    int loggedMode = 0;  // the default's
    // Set by FF_SET_TIME and FF_SET_BEATINFO and read only by the clock mode.
    double time = 0.0;
    float bpm = 0.0f, barPhase = 0.0f;
};

// Option parameters report their label count: 3 for Mode, and one per fake::Leak before Count for
// Leak. Fill_Red and unknown indices report 0, which marks a parameter without elements.
FFUInt32 ElementCount(FFUInt32 index) {
    if (index == kMode) return 3;
    if (index == kLeak) return static_cast<FFUInt32>(fake::Leak::Count);
    return 0;
}

// Checking against ElementCount also rejects every element of Fill_Red or of an unknown parameter,
// whose count is 0; for example, parameter 1 with element 0 gives nullptr.
const char* ElementLabel(FFUInt32 index, FFUInt32 element) {
    if (element >= ElementCount(index)) return nullptr;
    return index == kMode ? kModeLabels[element] : fake::kLeakLabels[element];
}

FFMixed Fail() { return FFAnswerU32(FF_FAIL); }

FFMixed Process(Instance* instance, const ProcessOpenGLStruct* frame) {
    if (instance == nullptr || frame == nullptr) return Fail();
    // Mode is truncated to an int, so 1.7 acts as Fill. A line is logged only when that int
    // differs from the last one logged, so a steady Mode logs once.
    if (const int mode = static_cast<int>(instance->values[kMode]); mode != instance->loggedMode) {
        instance->loggedMode = mode;
        // Any value other than 0 or 1 is logged as the clock, matching the switch's default case.
        Log(mode == 0 ? "mode: copy input" : mode == 1 ? "mode: fill" : "mode: clock");
    }
    switch (static_cast<int>(instance->values[kMode])) {
        case 0: instance->renderer.Copy(*frame); break;
        case 1: instance->renderer.Fill(*frame, instance->values[kFillRed], 0.0f, 0.0f, 1.0f); break;
        default:
            // The clock as a colour, exact in a float framebuffer.
            instance->renderer.Fill(*frame, static_cast<float>(instance->time / 10.0), instance->barPhase,
                                    instance->bpm / 1000.0f, 1.0f);
            break;
    }
    const int leak = static_cast<int>(instance->values[kLeak]);
    // 0 (None) and values at or past Leak::Count change nothing. Any other value leaves its state
    // behind after every processed frame.
    if (leak > 0 && leak < static_cast<int>(fake::Leak::Count)) instance->renderer.LeaveBehind(static_cast<fake::Leak>(leak));
    return FFAnswerU32(FF_SUCCESS);
}

FFMixed Dispatch(FFUInt32 code, FFMixed input, Instance* instance) {
    // Read for every code, but meaningful only for codes that pass a number rather than a pointer.
    const FFUInt32 index = input.UIntValue;
    // This first switch answers codes that need no instance, so they work with a null instance ID;
    // every other code falls through to the instance check below.
    switch (code) {
        case FF_GET_INFO: return FFAnswerPtr(&g_info);
        case FF_GET_EXTENDED_INFO: return FFAnswerPtr(&g_extended);
        case FF_INITIALISE_V2:
        case FF_DEINITIALISE:
        case FF_SET_HOSTINFO:
        case FF_CONNECT:
        case FF_DISCONNECT: return FFAnswerU32(FF_SUCCESS);
        // Answers 1 only for the set-time capability and 0 for every other capability query.
        case FF_GET_PLUGIN_CAPS: return FFAnswerU32(index == FF_CAP_SET_TIME ? 1 : 0);
        case FF_GET_NUM_PARAMETERS: return FFAnswerU32(kParamCount);
        case FF_GET_PARAMETER_NAME: return index < kParamCount ? FFAnswerPtr(kNames[index]) : FFAnswerPtr(nullptr);
        case FF_GET_PARAMETER_TYPE:
            if (index >= kParamCount) return Fail();
            // Fill_Red is the only standard parameter; Mode and Leak are options.
            return FFAnswerU32(index == kFillRed ? FF_TYPE_STANDARD : FF_TYPE_OPTION);
        case FF_GET_PARAMETER_DEFAULT: return index < kParamCount ? FFAnswerFloat(kDefaults[index]) : Fail();
        case FF_GET_NUM_PARAMETER_ELEMENTS: return index < kParamCount ? FFAnswerU32(ElementCount(index)) : Fail();
        case FF_GET_PARAM_ELEMENT_NAME: {
            const auto* request = static_cast<const GetElementNameStruct*>(input.PointerValue);
            return FFAnswerPtr(ElementLabel(request->ParameterNumber, request->ElementNumber));
        }
        case FF_GET_PARAM_ELEMENT_DEFAULT: {
            const auto* request = static_cast<const GetElementValueStruct*>(input.PointerValue);
            if (ElementLabel(request->ParameterNumber, request->ElementNumber) == nullptr) return Fail();
            // An element's default value is its own index, so an option's value is the element
            // number that Process casts back to an int.
            return FFAnswerFloat(static_cast<float>(request->ElementNumber));
        }
        case FF_GET_RANGE: {
            auto* request = static_cast<GetRangeStruct*>(input.PointerValue);
            const FFUInt32 p = request->parameterNumber;
            // Options range from 0 to their last element (Mode 0 to 2). Fill_Red and unknown
            // parameter numbers get 0 to 1.
            request->range = {0.0f, p < kParamCount && ElementCount(p) > 0 ? static_cast<float>(ElementCount(p) - 1) : 1.0f};
            return FFAnswerU32(FF_SUCCESS);
        }
        case FF_GET_PARAM_DISPLAY_NAME: {
            auto* request = static_cast<GetStringStruct*>(input.PointerValue);
            // An unknown parameter fails here, whereas the group query below answers an empty
            // string with success.
            if (request->parameterNumber >= kParamCount) return Fail();
#if defined(FAKE_FAULTY)
            char* out = request->stringBuffer.address;
            const FFUInt32 size = request->stringBuffer.maxToWrite;
            if (out == nullptr || size == 0) return FFAnswerU32(FF_SUCCESS);
            std::memset(out, 'x', size + 1);
            out[size - 1] = '\0';
            return FFAnswerU32(FF_SUCCESS);
#else
            return CopyText(request, kDisplayNames[request->parameterNumber]);
#endif
        }
        case FF_GET_PARAM_GROUP: {
            auto* request = static_cast<GetStringStruct*>(input.PointerValue);
            return CopyText(request, request->parameterNumber < kParamCount ? kGroups[request->parameterNumber] : "");
        }
        case FF_INSTANTIATE_GL: {
#if defined(FAKE_FAULTY)
            Log("refusing the instance:\nbuilt to fail");
            return Fail();
#else
            // The viewport is used only for the log line, but a null one still refuses the
            // instance.
            const auto* viewport = static_cast<const FFGLViewportStruct*>(input.PointerValue);
            if (viewport == nullptr) return Fail();
            auto* created = new (std::nothrow) Instance();
            if (created == nullptr) return Fail();
            // On a failed InitGL, ReleaseGL deletes whatever GL objects were already made before
            // the Instance itself is freed.
            if (!created->renderer.InitGL()) {
                created->renderer.ReleaseGL();
                delete created;
                return Fail();
            }
            char text[64];
            std::snprintf(text, sizeof text, "instance made at %ux%u", viewport->width, viewport->height);
            Log(text);
            return FFAnswerPtr(created);
#endif
        }
        default: break;
    }
    // Every code past this point acts on an instance, so a null ID fails them all.
    if (instance == nullptr) return Fail();
    switch (code) {
        case FF_DEINSTANTIATE_GL:
#if defined(FAKE_LEAKY)
            std::memset(new char[128 * 1024], 1, 128 * 1024);  // touched, so it stays resident
#else
            instance->renderer.ReleaseGL();
#endif
            // After this the instance ID no longer refers to a live Instance.
            delete instance;
            return FFAnswerU32(FF_SUCCESS);
        case FF_SET_PARAMETER: {
            const auto* request = static_cast<const SetParameterStruct*>(input.PointerValue);
            if (request->ParameterNumber >= kParamCount) return Fail();
            // Stored as given, with no clamping to the reported range, so a Mode of 2.9 acts as 2.
            instance->values[request->ParameterNumber] = FFMixedToFloat(request->NewParameterValue);
            return FFAnswerU32(FF_SUCCESS);
        }
        case FF_GET_PARAMETER: return index < kParamCount ? FFAnswerFloat(instance->values[index]) : Fail();
        // The time arrives as a pointer to a double, not as a value in the mixed word.
        case FF_SET_TIME: instance->time = *static_cast<const double*>(input.PointerValue); return FFAnswerU32(FF_SUCCESS);
        case FF_SET_BEATINFO: {
            const auto* beat = static_cast<const SetBeatinfoStruct*>(input.PointerValue);
            instance->bpm = beat->bpm;
            instance->barPhase = beat->barPhase;
            return FFAnswerU32(FF_SUCCESS);
        }
        // Nothing is kept per size, because Copy reads the viewport afresh each frame.
        case FF_RESIZE: return FFAnswerU32(FF_SUCCESS);
        case FF_PROCESS_OPENGL: return Process(instance, static_cast<const ProcessOpenGLStruct*>(input.PointerValue));
        default: return Fail();
    }
}

}  // namespace

// Every host call enters here. The instance ID is cast straight to Instance*, and the codes in
// Dispatch's first switch ignore it.
FFGL_EXPORT FFMixed FFGL_CALL plugMain(FFUInt32 functionCode, FFMixed inputValue, FFInstanceID instanceID) {
    return Dispatch(functionCode, inputValue, static_cast<Instance*>(instanceID));
}

#if !defined(FAKE_LEAKY)
// Absent from FAKE_LEAKY builds, so such a plugin never receives a log function.
FFGL_EXPORT void FFGL_CALL SetLogCallback(FFLogFunc log) { g_hostLog = log; }
#endif
