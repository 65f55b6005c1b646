#include "pipeline/HistoryCapture.h"

#include "glsl/pass_history_copy.h"
#include "pipeline/PassSupport.h"

namespace pipeline {

bool HistoryCapture::Build(BuildMode mode) { return BuildQuadProgram(copy_, vrk::glsl::pass_history_copy, mode); }

void HistoryCapture::Release() {
    copy_.FreeGLResources();
    for (RenderTarget& t : targets_) t.Release();
    size_ = {};
    write_ = 0;
    captured_ = false;
}

float HistoryCapture::Age(int slot, double now) const {
    const double age = now - captureTime_[slot];
    return age > 0.0 ? float(age) : 0.0f;
}

void HistoryCapture::Capture(const ffglex::FFGLScreenQuad& quad, const HistoryInputs& in) {
    const int n = in.count < 1 ? 1 : in.count > kMaxHistory ? kMaxHistory : in.count;
    bool reset = false;
    if (!(in.size == size_) || !targets_[0].IsReady()) {
        for (RenderTarget& t : targets_) t.Release();
        bool all = true;
        for (int i = 0; i < n && all; ++i) all = targets_[i].Initialise(in.size.width, in.size.height, GL_RGBA8);
        size_ = all ? in.size : Size{};
        reset = true;
    }
    const double sinceLast = in.now - lastCapture_;
    if (!captured_ || !(sinceLast >= 0.0) || sinceLast > 1.5) reset = true;
    if (size_.width == 0 || !copy_.IsReady()) return;
    if (!reset && sinceLast < in.interval) return;

    {
        ffglex::ScopedShaderBinding program(copy_.GetGLID());
        copy_.Set("inputTexture", int(kUnitInput));
        copy_.Set("maxUV", in.maxU, in.maxV);
        BindUnit(kUnitInput, in.input);
        const int first = reset ? 0 : write_;
        const int last = reset ? n - 1 : write_;
        for (int i = first; i <= last; ++i) {
            TargetScope scope(targets_[i]);
            quad.Draw();
            captureTime_[i] = in.now;
        }
    }
    UnbindUnits({kUnitInput});
    write_ = reset ? 0 : (write_ + 1) % n;
    captured_ = true;
    lastCapture_ = in.now;
}

}  // namespace pipeline
