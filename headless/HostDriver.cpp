/*
 * Runs one FFGL plugin through a host's life cycle on top of PluginCaller and checks GL state
 * around each call through the observer hooks. Each plugin call made through caller_ passes
 * BeforeCall, which files stray log lines, records the host's own errors and applies hostState_,
 * and then AfterCall, which files the call's log lines and diffs a fresh capture against
 * expectedState_. Start comes first; calls that need an instance return false without one.
 * CreateHostObjects serves both Start and Resize, rebuilding output, inputs and expected state
 * together.
 */
#include "headless/HostDriver.h"

#include "headless/HostVersion.h"
#include "headless/ParameterTable.h"

#include <GL/glew.h>

#include <algorithm>

namespace vrk::headless {
namespace {

constexpr char kHostName[] = "vrkhost";

FFGLViewportStruct ViewportOf(const HostSettings& s) { return {0, 0, s.width, s.height}; }

}  // namespace

// Registering as observer routes every call made through caller_ into BeforeCall and AfterCall.
HostDriver::HostDriver(FFPlugMainFunc plugMain) : caller_(plugMain) { caller_.SetObserver(this); }

uint32_t HostDriver::InputCount() const { return InputCountOf(pluginType_); }

bool HostDriver::CreateHostObjects(std::string* error) {
    if (!output_.Create(settings_.width, settings_.height, settings_.outputFormat, error)) return false;
    // Sources get an input texture all the same: commands and benchmarks copy it as the host's
    // own reference work.
    const uint32_t textures = std::max(InputCount(), 1u);
    // Widening to size_t before multiplying keeps large sizes from overflowing 32 bits; at 640x360
    // this is 921600 zero bytes.
    const std::vector<uint8_t> black(size_t{settings_.width} * settings_.height * 4, 0);
    for (uint32_t i = 0; i < textures; ++i) {
        if (!inputs_[i].Create(settings_.width, settings_.height, settings_.inputPadding, error)) return false;
        // The plugin's first sight of an input must be a picture, not the padding colour.
        inputs_[i].Upload(black.data());
    }
    hostState_ = HostGLState(output_.Name(), static_cast<int>(settings_.width), static_cast<int>(settings_.height),
                             settings_.stateMode);
    // Rebuilt together with the host state because both depend on the output's name and size;
    // resetWholeState_ makes the next call apply all of it.
    expectedState_ = hostState_.Expected(CheckedTextureUnitCount());
    resetWholeState_ = true;
    return true;
}

bool HostDriver::Start(const HostSettings& settings, std::string* error) {
    settings_ = settings;
    if (settings.width == 0 || settings.height == 0) {
        *error = "output size must not be zero";
        return false;
    }
    // Drains errors left by earlier code; HostFramebuffer::Create reads glGetError after building
    // and would otherwise report the framebuffer incomplete.
    while (glGetError() != GL_NO_ERROR) {
    }
    // A host reads the plugin info first, so it knows which inputs the plugin takes. Unchecked:
    // the host's state is not in place yet, and get info has no GL business anyway.
    if (const PluginInfoStruct* info = caller_.GetInfo()) pluginType_ = info->PluginType;
    if (!CreateHostObjects(error)) return false;
    // Set before host info and initialise so those calls are state-checked; from here Stop also
    // sends deinitialise, even if initialise fails below.
    started_ = true;
    caller_.SetHostInfo(kHostName, HostVersion());
    if (!caller_.Initialise()) {
        *error = "plugin refused to initialise (code 34 failed)";
        return false;
    }
    return true;
}

void HostDriver::Stop() {
    if (started_) {
        if (instance_ != nullptr) Deinstantiate();
        caller_.Deinitialise();
        started_ = false;
    }
    // Released even when Start failed before started_ was set.
    output_.Release();
    for (InputTexture& input : inputs_) input.Release();
}

std::optional<PluginIdentity> HostDriver::Identity() { return ReadPluginIdentity(caller_); }

std::vector<ParameterInfo> HostDriver::Parameters() { return ReadParameterTable(caller_, instance_); }

bool HostDriver::HasCapability(FFUInt32 capability) { return caller_.HasCapability(capability); }

bool HostDriver::Instantiate(std::string* error) {
    // A second call keeps the existing instance; a new one restarts the frame count, so its first
    // frame is numbered 1.
    if (instance_ != nullptr) return true;
    instance_ = caller_.Instantiate(ViewportOf(settings_));
    if (instance_ == nullptr) {
        *error = "plugin refused to instantiate at " + std::to_string(settings_.width) + "x" +
                 std::to_string(settings_.height) + " (code 18 failed)";
        return false;
    }
    framesProcessed_ = 0;
    return true;
}

bool HostDriver::Deinstantiate() {
    if (instance_ == nullptr) return false;
    const bool ok = caller_.Deinstantiate(instance_);
    // Cleared even when the plugin reports failure, so the old id is never passed again.
    instance_ = nullptr;
    return ok;
}

bool HostDriver::SetTime(double seconds) { return instance_ != nullptr && caller_.SetTime(instance_, seconds); }

bool HostDriver::SetBeatInfo(float bpm, float barPhase) {
    return instance_ != nullptr && caller_.SetBeatInfo(instance_, bpm, barPhase);
}

bool HostDriver::SetParameter(uint32_t index, float value) {
    return instance_ != nullptr && caller_.SetParameter(instance_, index, value);
}

std::optional<float> HostDriver::GetParameter(uint32_t index) {
    if (instance_ == nullptr) return std::nullopt;
    const FFMixed answer = caller_.GetParameter(instance_, index);
    return FFMixedToFloat(answer);
}

void HostDriver::UploadInput(uint32_t input, const uint8_t* rgbaBottomUp) {
    // An index at or past InputCount is dropped, e.g. input 1 for an effect, which takes one.
    if (input < InputCount()) inputs_[input].Upload(rgbaBottomUp);
}

bool HostDriver::ProcessFrame() {
    if (instance_ == nullptr) return false;
    // A plugin that draws nothing leaves transparent black rather than the previous frame.
    output_.Clear(0.0f, 0.0f, 0.0f, 0.0f);
    const uint32_t count = InputCount();
    // Refreshed every frame because Resize may have recreated the textures; inputList_ points into
    // inputDescriptions_.
    for (uint32_t i = 0; i < count; ++i) inputDescriptions_[i] = inputs_[i].Description();
    // A source still gets a valid (empty) list: plugins may check the pointer before the count.
    ProcessOpenGLStruct frame{count, inputList_, output_.Name()};
    const bool ok = caller_.Process(instance_, frame);
    // Counted after the call and even on failure, so records made during the first process call
    // carry frame 1 and later calls frame 2.
    ++framesProcessed_;
    return ok;
}

bool HostDriver::Resize(uint32_t width, uint32_t height, std::string* error) {
    if (width == 0 || height == 0) {
        *error = "output size must not be zero";
        return false;
    }
    // Stored before recreating, so a failed resize still leaves settings_ at the new size.
    settings_.width = width;
    settings_.height = height;
    if (!CreateHostObjects(error)) return false;
    if (instance_ != nullptr && !caller_.Resize(instance_, ViewportOf(settings_))) {
        *error = "plugin refused to resize to " + std::to_string(width) + "x" + std::to_string(height) +
                 " (code 23 failed)";
        return false;
    }
    return true;
}

void HostDriver::BeforeCall(FFUInt32 code) {
    TakePluginLog(std::nullopt);  // sent from another thread, or during another driver's call
    if (!started_) return;
    if (settings_.checkState) {
        // Errors raised between plugin calls are the host's own; keep them apart from the plugin's.
        for (GLenum e = glGetError(); e != GL_NO_ERROR; e = glGetError())
            Record(code, "host's own GL error " + GLEnumName(e) + " before the call");
    }
    // Always: the plugin needs the framebuffer and viewport even when nobody checks afterwards.
    hostState_.Apply(resetWholeState_);
    // Only the first call after objects were built or after a leak gets the whole state applied.
    resetWholeState_ = false;
}

void HostDriver::AfterCall(FFUInt32 code) {
    TakePluginLog(code);
    if (!settings_.checkState || !started_) return;
    const std::vector<std::string> leaks = GLStateSnapshot::Capture().DiffFrom(expectedState_);
    for (const std::string& leak : leaks) Record(code, leak);
    if (!leaks.empty()) resetWholeState_ = true;
}

void HostDriver::ProtocolFault(FFUInt32 code, const std::string& what) { Record(code, what, false); }

void HostDriver::ProtocolNote(FFUInt32 code, const std::string& what) {
    const std::string note = FunctionCodeName(code) + ": " + what;
    // Matched on the full "name: text" line, so the same text from two different calls is kept
    // twice.
    if (std::find(notes_.begin(), notes_.end(), note) == notes_.end()) notes_.push_back(note);
}

void HostDriver::Record(FFUInt32 code, const std::string& what, bool glState) {
    violations_.push_back({CurrentFrame(), FunctionCodeName(code), what, glState});
}

void HostDriver::TakePluginLog(std::optional<FFUInt32> code) {
    std::vector<std::string> texts = TakePluginLogTexts();
    if (texts.empty()) return;
    const std::string call = code ? FunctionCodeName(*code) : "between calls";
    for (std::string& text : texts) {
        // Past the cap the newest lines are dropped and only counted: 1005 lines keep the first
        // 1000 and count 5.
        if (pluginLog_.size() >= kMaxKeptLogLines) {
            ++pluginLogNotKept_;
            continue;
        }
        pluginLog_.push_back({CurrentFrame(), call, std::move(text)});
    }
}

}  // namespace vrk::headless
