// Past input pictures for the main pass (EnableHistory): up to four targets at a fraction of
// the host size, one refreshed per interval, all refilled after a resize, a pause or a
// backwards jump.
#pragma once

#include "ffgl/ffglex/FFGLScreenQuad.h"
#include "ffgl/ffglex/FFGLShader.h"
#include "pipeline/FrameMath.h"
#include "pipeline/Pass.h"
#include "pipeline/RenderTarget.h"

namespace pipeline {

inline constexpr int kMaxHistory = 4;

// What an effect asks for in its constructor.
struct HistorySettings {
    int32_t count = 0;  // past frames kept, 0 (off) to 4
    float scale = 0.5f;
    float defaultInterval = 0.1f;  // seconds between captures without a `Delay` parameter
};

struct HistoryInputs {
    GLuint input = 0;  // the working input
    float maxU = 1.0f, maxV = 1.0f;
    int count = 0;  // frames kept, 1 to 4
    Size size;
    double now = 0.0;       // host time
    float interval = 0.1f;  // seconds between captures
};

class HistoryPass final : public Pass {
public:
    void Configure(const HistorySettings& settings);
    const HistorySettings& Settings() const { return settings_; }

    bool QueuePrograms(const FrameSwitches& switches) override;
    bool Settled(const FrameContext& frame) override;
    // Captures when due, then leaves the echoes for the main pass.
    void Run(FrameContext& frame) override;
    void Release() override;

    void Capture(const ffglex::FFGLScreenQuad& quad, const HistoryInputs& in);

    // The targets exist at the recorded size.
    bool Ready() const { return size_.width > 0 && targets_[0].IsReady(); }
    Size RecordedSize() const { return size_; }
    int WriteIndex() const { return write_; }
    GLuint Texture(int slot) const { return targets_[slot].GetTextureID(); }
    // Seconds since the target was captured, 0 when not positive.
    float Age(int slot, double now) const;

private:
    HistorySettings settings_;
    ffglex::FFGLShader copy_;
    RenderTarget targets_[kMaxHistory];
    double captureTime_[kMaxHistory] = {};
    Size size_;
    int write_ = 0;
    bool captured_ = false;
    double lastCapture_ = 0.0;
};

}  // namespace pipeline
