// Drives one FFGL plugin as a VJ host does: plugin info, host info and initialise, identity and
// parameter table, one instance rendering into the host's framebuffer, time and beat every frame,
// resize, and shutdown. The plugin's type decides its inputs: none for a source, one padded input
// texture for an effect, two for a mixer.
//
// Every call goes through plugMain with the host's GL state put in place first (HostGLState) and
// checked afterwards; each difference is kept as a StateViolation naming the call. After a
// violation the host restores its whole state, so one leak is reported once, not forever.
// What the plugin sends to the host's log (PluginLog.h) is kept with the call it came from.
//
// Needs a current GL context from Start to Stop. Nothing GL happens in the constructor or
// destructor: call Stop before destroying (and before unloading the plugin library).
#pragma once

#include "headless/GLStateSnapshot.h"
#include "headless/HostFramebuffer.h"
#include "headless/HostGLState.h"
#include "headless/InputTexture.h"
#include "headless/PluginCaller.h"
#include "headless/PluginDescription.h"
#include "headless/PluginLog.h"
#include "headless/StateViolation.h"

#include <optional>
#include <string>
#include <vector>

namespace vrk::headless {

struct HostSettings {
    uint32_t width = 640;
    uint32_t height = 360;
    FramebufferFormat outputFormat = FramebufferFormat::RGBA8;
    TexturePadding inputPadding = TexturePadding::PowerOfTwoAbove;
    bool checkState = true;  // benchmarks turn it off to time the plugin alone
    // GL's defaults, as FFGL hosts hand them over; Perturbed for the stricter test.
    HostStateMode stateMode = HostStateMode::GLDefaults;
};

class HostDriver final : private PluginCallObserver {
public:
    explicit HostDriver(FFPlugMainFunc plugMain);
    ~HostDriver() override = default;
    HostDriver(const HostDriver&) = delete;
    HostDriver& operator=(const HostDriver&) = delete;

    // Reads the plugin's type (0), creates the host framebuffer and input textures, then sends
    // host info (39) and initialise (34). False with *error on failure.
    bool Start(const HostSettings& settings, std::string* error);
    // Deinstantiates if needed (19), deinitialises (2) and releases the host's GL objects.
    void Stop();

    std::optional<PluginIdentity> Identity();  // 0, 13
    // Codes 4..51 for every parameter; asks with the instance once there is one.
    std::vector<ParameterInfo> Parameters();
    bool HasCapability(FFUInt32 capability);  // 10

    // 18 with the output viewport. False with *error when the plugin refuses.
    bool Instantiate(std::string* error);
    bool Deinstantiate();  // 19
    bool IsInstantiated() const { return instance_ != nullptr; }

    bool SetTime(double seconds);                       // 20
    bool SetBeatInfo(float bpm, float barPhase);        // 38
    bool SetParameter(uint32_t index, float value);     // 8
    std::optional<float> GetParameter(uint32_t index);  // 9

    // The plugin type read at Start (FF_EFFECT when the plugin gave no info) and the number of
    // input textures each process call passes for it (InputCountOf).
    uint32_t PluginType() const { return pluginType_; }
    uint32_t InputCount() const;

    // The next frame's picture: width * height * 4 bytes of RGBA8, bottom row first. Input 1 is
    // a mixer's second input; uploads to inputs the plugin does not take are ignored.
    void UploadInput(const uint8_t* rgbaBottomUp) { UploadInput(0, rgbaBottomUp); }
    void UploadInput(uint32_t input, const uint8_t* rgbaBottomUp);
    // Clears the output to transparent black and calls process (17) with the input textures.
    bool ProcessFrame();
    // New output size: recreates framebuffer and input texture, then resize (23).
    bool Resize(uint32_t width, uint32_t height, std::string* error);

    const std::vector<StateViolation>& Violations() const { return violations_; }
    void ClearViolations() { violations_.clear(); }
    // Legal answers worth a word to the plugin's author, each distinct one once.
    const std::vector<std::string>& Notes() const { return notes_; }
    void SetStateChecking(bool on) { settings_.checkState = on; }
    // What the plugin sent to the host's log, oldest first; past kMaxKeptLogLines only counted.
    const std::vector<PluginLogLine>& PluginLog() const { return pluginLog_; }
    uint64_t PluginLogLinesNotKept() const { return pluginLogNotKept_; }
    static constexpr size_t kMaxKeptLogLines = 1000;

    HostFramebuffer& Output() { return output_; }
    InputTexture& Input(uint32_t input = 0) { return inputs_[input]; }
    PluginCaller& Caller() { return caller_; }  // raw codes, still state-checked
    FFInstanceID Instance() const { return instance_; }
    uint64_t FramesProcessed() const { return framesProcessed_; }
    const HostSettings& Settings() const { return settings_; }

private:
    void BeforeCall(FFUInt32 code) override;
    void AfterCall(FFUInt32 code) override;
    void ProtocolFault(FFUInt32 code, const std::string& what) override;
    void ProtocolNote(FFUInt32 code, const std::string& what) override;

    bool CreateHostObjects(std::string* error);
    void Record(FFUInt32 code, const std::string& what, bool glState = true);
    void TakePluginLog(std::optional<FFUInt32> code);  // none: between calls
    uint64_t CurrentFrame() const { return instance_ != nullptr ? framesProcessed_ + 1 : 0; }

    PluginCaller caller_;
    HostSettings settings_;
    HostFramebuffer output_;
    static constexpr uint32_t kMaxInputs = 2;
    InputTexture inputs_[kMaxInputs];
    HostGLState hostState_{0, 0, 0};
    GLStateSnapshot expectedState_;
    bool started_ = false;
    bool resetWholeState_ = true;
    FFInstanceID instance_ = nullptr;
    uint32_t pluginType_ = FF_EFFECT;
    uint64_t framesProcessed_ = 0;
    FFGLTextureStruct inputDescriptions_[kMaxInputs]{};
    FFGLTextureStruct* inputList_[kMaxInputs] = {&inputDescriptions_[0], &inputDescriptions_[1]};
    std::vector<StateViolation> violations_;
    std::vector<std::string> notes_;
    std::vector<PluginLogLine> pluginLog_;
    uint64_t pluginLogNotKept_ = 0;
};

}  // namespace vrk::headless
