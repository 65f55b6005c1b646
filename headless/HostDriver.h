// Drives one FFGL plugin as a VJ host does: host info and initialise, identity and parameter
// table, one instance rendering into the host's framebuffer from a padded input texture, time and
// beat every frame, resize, and shutdown.
//
// Every call goes through plugMain with the host's GL state put in place first (HostGLState) and
// checked afterwards; each difference is kept as a StateViolation naming the call. After a
// violation the host restores its whole state, so one leak is reported once, not forever.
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
};

class HostDriver final : private PluginCallObserver {
public:
    explicit HostDriver(FFPlugMainFunc plugMain);
    ~HostDriver() override = default;
    HostDriver(const HostDriver&) = delete;
    HostDriver& operator=(const HostDriver&) = delete;

    // Creates the host framebuffer and input texture, then sends host info (39) and
    // initialise (34). False with *error on failure.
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

    // The next frame's picture: width * height * 4 bytes of RGBA8, bottom row first.
    void UploadInput(const uint8_t* rgbaBottomUp);
    // Clears the output to transparent black and calls process (17) with the input texture.
    bool ProcessFrame();
    // New output size: recreates framebuffer and input texture, then resize (23).
    bool Resize(uint32_t width, uint32_t height, std::string* error);

    const std::vector<StateViolation>& Violations() const { return violations_; }
    void ClearViolations() { violations_.clear(); }
    void SetStateChecking(bool on) { settings_.checkState = on; }

    HostFramebuffer& Output() { return output_; }
    InputTexture& Input() { return input_; }
    PluginCaller& Caller() { return caller_; }  // raw codes, still state-checked
    FFInstanceID Instance() const { return instance_; }
    uint64_t FramesProcessed() const { return framesProcessed_; }
    const HostSettings& Settings() const { return settings_; }

private:
    void BeforeCall(FFUInt32 code) override;
    void AfterCall(FFUInt32 code) override;
    void ProtocolFault(FFUInt32 code, const std::string& what) override;

    bool CreateHostObjects(std::string* error);
    void Record(FFUInt32 code, const std::string& what);
    uint64_t CurrentFrame() const { return instance_ != nullptr ? framesProcessed_ + 1 : 0; }

    PluginCaller caller_;
    HostSettings settings_;
    HostFramebuffer output_;
    InputTexture input_;
    HostGLState hostState_{0, 0, 0};
    GLStateSnapshot expectedState_;
    bool started_ = false;
    bool resetWholeState_ = true;
    FFInstanceID instance_ = nullptr;
    uint64_t framesProcessed_ = 0;
    FFGLTextureStruct inputDescription_{};
    FFGLTextureStruct* inputList_[1] = {&inputDescription_};
    std::vector<StateViolation> violations_;
};

}  // namespace vrk::headless
