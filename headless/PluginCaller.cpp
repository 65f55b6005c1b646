/*
 * Wraps plugMain in one typed method per function code. Each method builds the request struct or
 * packed value its code needs, sends it through Call and decodes the FFMixed answer. Call is the
 * single path into plugMain, so the observer sees BeforeCall and AfterCall around each call any
 * method makes. Answers are judged per code: most compare the low half with FF_SUCCESS or FF_FAIL,
 * text codes read a returned pointer or a host buffer, and count queries turn FF_FAIL into zero.
 */
#include "headless/PluginCaller.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace vrk::headless {
namespace {

// Only FF_SUCCESS counts as success; any other value is failure, not just FF_FAIL.
bool Succeeded(FFMixed answer) { return answer.UIntValue == FF_SUCCESS; }

// A pointer answer whose low half equals FF_FAIL is a refusal. Otherwise the text is copied up to
// its zero.
std::optional<std::string> TextAt(FFMixed answer) {
    if (answer.PointerValue == nullptr || answer.UIntValue == FF_FAIL) return std::nullopt;
    return std::string(static_cast<const char*>(answer.PointerValue));
}

// Names for report text. Unknown codes fall back to "code", and FunctionCodeName adds the number,
// so 99 gives "code (99)".
const char* FunctionRole(FFUInt32 code) {
    switch (code) {
        case FF_GET_INFO: return "get info";
        case FF_DEINITIALISE: return "deinitialise";
        case FF_GET_NUM_PARAMETERS: return "parameter count";
        case FF_GET_PARAMETER_NAME: return "parameter name";
        case FF_GET_PARAMETER_DEFAULT: return "parameter default";
        case FF_GET_PARAMETER_DISPLAY: return "parameter display";
        case FF_SET_PARAMETER: return "set parameter";
        case FF_GET_PARAMETER: return "get parameter";
        case FF_GET_PLUGIN_CAPS: return "capability";
        case FF_GET_EXTENDED_INFO: return "extended info";
        case FF_GET_PARAMETER_TYPE: return "parameter type";
        case FF_GET_INPUT_STATUS: return "input status";
        case FF_PROCESS_OPENGL: return "process";
        case FF_INSTANTIATE_GL: return "instantiate";
        case FF_DEINSTANTIATE_GL: return "deinstantiate";
        case FF_SET_TIME: return "set time";
        case FF_CONNECT: return "connect";
        case FF_DISCONNECT: return "disconnect";
        case FF_RESIZE: return "resize";
        case FF_GET_NUM_PARAMETER_ELEMENTS: return "element count";
        case FF_INITIALISE_V2: return "initialise";
        case FF_GET_PARAM_ELEMENT_NAME: return "element name";
        case FF_GET_PARAM_ELEMENT_DEFAULT: return "element value";
        case FF_SET_BEATINFO: return "beat info";
        case FF_SET_HOSTINFO: return "host info";
        case FF_GET_RANGE: return "range";
        case FF_GET_PARAM_GROUP: return "parameter group";
        case FF_GET_PARAM_DISPLAY_NAME: return "display name";
        default: return "code";
    }
}

}  // namespace

std::string FunctionCodeName(FFUInt32 code) {
    return std::string(FunctionRole(code)) + " (" + std::to_string(code) + ")";
}

// Without an observer, this only passes the call through. AfterCall runs only once plugMain has
// returned.
FFMixed PluginCaller::Call(FFUInt32 code, FFMixed input, FFInstanceID instance) {
    if (observer_ != nullptr) observer_->BeforeCall(code);
    const FFMixed answer = plugMain_(code, input, instance);
    if (observer_ != nullptr) observer_->AfterCall(code);
    return answer;
}

FFMixed PluginCaller::CallU32(FFUInt32 code, FFUInt32 value, FFInstanceID instance) {
    return Call(code, FFAnswerU32(value), instance);
}

FFMixed PluginCaller::CallPointer(FFUInt32 code, void* pointer, FFInstanceID instance) {
    return Call(code, FFAnswerPtr(pointer), instance);
}

const PluginInfoStruct* PluginCaller::GetInfo() {
    const FFMixed answer = CallU32(FF_GET_INFO, 0);
    // The plugin's pointer is returned as given; nothing is copied.
    if (answer.UIntValue == FF_FAIL) return nullptr;
    return static_cast<const PluginInfoStruct*>(answer.PointerValue);
}

const PluginExtendedInfoStruct* PluginCaller::GetExtendedInfo() {
    const FFMixed answer = CallU32(FF_GET_EXTENDED_INFO, 0);
    if (answer.UIntValue == FF_FAIL) return nullptr;
    return static_cast<const PluginExtendedInfoStruct*>(answer.PointerValue);
}

bool PluginCaller::SetHostInfo(const char* name, const char* version) {
    SetHostinfoStruct info{name, version};
    // info lives on this stack frame, so it exists only for the length of the call.
    return Succeeded(CallPointer(FF_SET_HOSTINFO, &info));
}

bool PluginCaller::Initialise() { return Succeeded(CallU32(FF_INITIALISE_V2, 0)); }
bool PluginCaller::Deinitialise() { return Succeeded(CallU32(FF_DEINITIALISE, 0)); }

bool PluginCaller::HasCapability(FFUInt32 capability) {
    const FFMixed answer = CallU32(FF_GET_PLUGIN_CAPS, capability);
    // Both FF_FAIL and 0 mean the capability is absent; any other value means present.
    return answer.UIntValue != FF_FAIL && answer.UIntValue != 0;
}

FFUInt32 PluginCaller::NumParameters() {
    const FFMixed answer = CallU32(FF_GET_NUM_PARAMETERS, 0);
    // A refused count reads as no parameters.
    return answer.UIntValue == FF_FAIL ? 0 : answer.UIntValue;
}

std::optional<std::string> PluginCaller::ParameterName(FFUInt32 index, FFInstanceID instance) {
    return TextAt(CallU32(FF_GET_PARAMETER_NAME, index, instance));
}

std::optional<std::string> PluginCaller::ParameterDisplayName(FFUInt32 index, FFInstanceID instance) {
    return ParameterText(FF_GET_PARAM_DISPLAY_NAME, index, instance);
}

std::optional<std::string> PluginCaller::ParameterGroup(FFUInt32 index, FFInstanceID instance) {
    return ParameterText(FF_GET_PARAM_GROUP, index, instance);
}

std::optional<std::string> PluginCaller::ParameterText(FFUInt32 code, FFUInt32 index, FFInstanceID instance) {
    // Zeroed as hosts do: plugins built on the standard's SDK copy a text that fills the buffer
    // without a terminating zero. The bytes past maxToWrite carry a guard pattern so that an
    // overrun is seen, not just survived.
    constexpr size_t kGuardBytes = 16;
    constexpr char kGuard = '\x5A';
    // The guard fills all 272 bytes first; the zeroing then covers only the first 256, leaving 16
    // guard bytes behind them.
    std::array<char, kStringBufferBytes + kGuardBytes> buffer;
    buffer.fill(kGuard);
    std::fill_n(buffer.begin(), kStringBufferBytes, '\0');
    // maxToWrite is kStringBufferBytes, not the array's size, so the guard bytes lie outside what
    // the plugin is told it may write.
    GetStringStruct request{index, {buffer.data(), kStringBufferBytes}};
    const FFMixed answer = CallPointer(code, &request, instance);
    const std::string who = "#" + std::to_string(index);
    // Checked before the answer is judged, so an overrun is reported even when the call fails.
    // There is one report per call, at the first changed guard byte.
    for (size_t i = kStringBufferBytes; i < buffer.size(); ++i) {
        if (buffer[i] != kGuard) {
            if (observer_ != nullptr)
                observer_->ProtocolFault(code, "wrote past maxToWrite (" + std::to_string(kStringBufferBytes) +
                                                   " bytes) for " + who);
            break;
        }
    }
    // A refused call returns empty even if the buffer holds text.
    if (!Succeeded(answer)) return std::nullopt;
    // A text exactly 256 bytes long leaves no zero in the buffer. It is kept at 256 bytes, because
    // building from data() alone would run into the guard bytes.
    const void* end = std::memchr(buffer.data(), '\0', kStringBufferBytes);
    if (end == nullptr) {
        if (observer_ != nullptr)
            observer_->ProtocolNote(code, "text for " + who + " fills all " + std::to_string(kStringBufferBytes) +
                                              " bytes without a terminating zero; shown cut there");
        return std::string(buffer.data(), kStringBufferBytes);
    }
    return std::string(buffer.data());
}

FFUInt32 PluginCaller::ParameterType(FFUInt32 index, FFInstanceID instance) {
    return CallU32(FF_GET_PARAMETER_TYPE, index, instance).UIntValue;
}

FFMixed PluginCaller::ParameterDefault(FFUInt32 index, FFInstanceID instance) {
    return CallU32(FF_GET_PARAMETER_DEFAULT, index, instance);
}

std::optional<RangeStruct> PluginCaller::ParameterRange(FFUInt32 index, FFInstanceID instance) {
    // The range is preset to 0..1, so a plugin that reports success without writing yields that
    // range.
    GetRangeStruct request{index, {0.0f, 1.0f}};
    if (!Succeeded(CallPointer(FF_GET_RANGE, &request, instance))) return std::nullopt;
    return request.range;
}

FFUInt32 PluginCaller::ElementCount(FFUInt32 index, FFInstanceID instance) {
    const FFMixed answer = CallU32(FF_GET_NUM_PARAMETER_ELEMENTS, index, instance);
    // A refused element count reads as no elements.
    return answer.UIntValue == FF_FAIL ? 0 : answer.UIntValue;
}

std::optional<std::string> PluginCaller::ElementName(FFUInt32 index, FFUInt32 element, FFInstanceID instance) {
    GetElementNameStruct request{index, element};
    return TextAt(CallPointer(FF_GET_PARAM_ELEMENT_NAME, &request, instance));
}

std::optional<float> PluginCaller::ElementValue(FFUInt32 index, FFUInt32 element, FFInstanceID instance) {
    GetElementValueStruct request{index, element};
    const FFMixed answer = CallPointer(FF_GET_PARAM_ELEMENT_DEFAULT, &request, instance);
    // Only FF_FAIL is a refusal here; any other answer is read as a float by FFMixedToFloat.
    if (answer.UIntValue == FF_FAIL) return std::nullopt;
    return FFMixedToFloat(answer);
}

FFInstanceID PluginCaller::Instantiate(const FFGLViewportStruct& viewport) {
    // Copied so the plugin gets a writable pointer while the caller's viewport stays const.
    FFGLViewportStruct copy = viewport;
    const FFMixed answer = CallPointer(FF_INSTANTIATE_GL, &copy);
    // Failure is 0xFFFFFFFF in the low half; no real instance pointer has those low bits.
    if (answer.UIntValue == FF_FAIL) return nullptr;
    return answer.PointerValue;
}

bool PluginCaller::Deinstantiate(FFInstanceID instance) { return Succeeded(CallU32(FF_DEINSTANTIATE_GL, 0, instance)); }

bool PluginCaller::SetTime(FFInstanceID instance, double seconds) {
    // The time goes by address, as a double on this stack frame.
    return Succeeded(CallPointer(FF_SET_TIME, &seconds, instance));
}

bool PluginCaller::SetBeatInfo(FFInstanceID instance, float bpm, float barPhase) {
    SetBeatinfoStruct beat{bpm, barPhase};
    return Succeeded(CallPointer(FF_SET_BEATINFO, &beat, instance));
}

bool PluginCaller::SetParameter(FFInstanceID instance, FFUInt32 index, float value) {
    SetParameterStruct request;
    request.ParameterNumber = index;
    // The float is packed into the request's FFMixed field by FFAnswerFloat.
    request.NewParameterValue = FFAnswerFloat(value);
    return Succeeded(CallPointer(FF_SET_PARAMETER, &request, instance));
}

FFMixed PluginCaller::GetParameter(FFInstanceID instance, FFUInt32 index) {
    // Raw answer: the caller decides by the parameter's type whether it is a float or a pointer.
    return CallU32(FF_GET_PARAMETER, index, instance);
}

bool PluginCaller::Process(FFInstanceID instance, ProcessOpenGLStruct& frame) {
    // frame goes by address, and the caller keeps ownership of it.
    return Succeeded(CallPointer(FF_PROCESS_OPENGL, &frame, instance));
}

bool PluginCaller::Resize(FFInstanceID instance, const FFGLViewportStruct& viewport) {
    FFGLViewportStruct copy = viewport;
    return Succeeded(CallPointer(FF_RESIZE, &copy, instance));
}

}  // namespace vrk::headless
