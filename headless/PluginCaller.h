// Typed calls into a plugin's plugMain, one method per function code the host uses.
// No GL here: an observer brackets every call (HostDriver checks GL state with it).
#pragma once

#include "ffgl/FFGLAbi.h"

#include <optional>
#include <string>

namespace vrk::headless {

class PluginCallObserver {
public:
    virtual ~PluginCallObserver() = default;
    virtual void BeforeCall(FFUInt32 code) = 0;
    virtual void AfterCall(FFUInt32 code) = 0;
    // The plugin broke the calling convention in a way only the caller can see.
    virtual void ProtocolFault(FFUInt32 code, const std::string& what) = 0;
    // Legal but worth telling the plugin's author (a text that fills its buffer, for one).
    virtual void ProtocolNote(FFUInt32 code, const std::string& what) = 0;
};

// "process (17)": the name a report uses for a call.
std::string FunctionCodeName(FFUInt32 code);

class PluginCaller {
public:
    // maxToWrite of the host's buffers for display names and groups.
    static constexpr FFUInt32 kStringBufferBytes = 256;

    explicit PluginCaller(FFPlugMainFunc plugMain) : plugMain_(plugMain) {}
    void SetObserver(PluginCallObserver* observer) { observer_ = observer; }

    FFMixed Call(FFUInt32 code, FFMixed input, FFInstanceID instance = nullptr);
    FFMixed CallU32(FFUInt32 code, FFUInt32 value, FFInstanceID instance = nullptr);
    FFMixed CallPointer(FFUInt32 code, void* pointer, FFInstanceID instance = nullptr);

    // Process-wide calls.
    const PluginInfoStruct* GetInfo();                  // 0; null on failure
    const PluginExtendedInfoStruct* GetExtendedInfo();  // 13; null on failure
    bool SetHostInfo(const char* name, const char* version);  // 39
    bool Initialise();                                  // 34
    bool Deinitialise();                                // 2
    bool HasCapability(FFUInt32 capability);            // 10

    // Parameter table; `instance` may be null where the plugin answers without one.
    FFUInt32 NumParameters();                                             // 4; 0 on failure
    std::optional<std::string> ParameterName(FFUInt32 index, FFInstanceID instance);          // 5
    std::optional<std::string> ParameterDisplayName(FFUInt32 index, FFInstanceID instance);   // 51
    std::optional<std::string> ParameterGroup(FFUInt32 index, FFInstanceID instance);         // 50
    FFUInt32 ParameterType(FFUInt32 index, FFInstanceID instance);                            // 15
    FFMixed ParameterDefault(FFUInt32 index, FFInstanceID instance);                          // 6, raw
    std::optional<RangeStruct> ParameterRange(FFUInt32 index, FFInstanceID instance);         // 41
    FFUInt32 ElementCount(FFUInt32 index, FFInstanceID instance);                             // 31; 0 on failure
    std::optional<std::string> ElementName(FFUInt32 index, FFUInt32 element, FFInstanceID instance);  // 35
    std::optional<float> ElementValue(FFUInt32 index, FFUInt32 element, FFInstanceID instance);       // 36

    // Instance calls.
    FFInstanceID Instantiate(const FFGLViewportStruct& viewport);  // 18; null when refused
    bool Deinstantiate(FFInstanceID instance);                     // 19
    bool SetTime(FFInstanceID instance, double seconds);           // 20
    bool SetBeatInfo(FFInstanceID instance, float bpm, float barPhase);  // 38
    bool SetParameter(FFInstanceID instance, FFUInt32 index, float value);  // 8
    FFMixed GetParameter(FFInstanceID instance, FFUInt32 index);   // 9, raw
    bool Process(FFInstanceID instance, ProcessOpenGLStruct& frame);  // 17
    bool Resize(FFInstanceID instance, const FFGLViewportStruct& viewport);  // 23

private:
    // Codes 50 and 51: the text the plugin copies into a host buffer, as a host reads it.
    std::optional<std::string> ParameterText(FFUInt32 code, FFUInt32 index, FFInstanceID instance);

    FFPlugMainFunc plugMain_;
    PluginCallObserver* observer_ = nullptr;
};

}  // namespace vrk::headless
