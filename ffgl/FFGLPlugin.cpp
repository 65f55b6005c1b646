#include "ffgl/FFGLPlugin.h"

#include <cstdio>

CFFGLPlugin::CFFGLPlugin(bool supportTopLeftTextureOrientation) {
    SetTopLeftTextureOrientationSupported(supportTopLeftTextureOrientation);
}

char* CFFGLPlugin::GetParameterDisplay(FFUInt32 index) {
    // One buffer for the process, as hosts copy the text before the next call. snprintf cuts
    // long values ("%f" of 1e30 has 38 characters) to 15 characters and the terminating zero.
    static char display[16];
    std::snprintf(display, sizeof display, "%f", double(GetFloatParameter(index)));
    return display;
}

FFUInt32 CFFGLPlugin::SetTime(double time) {
    hostTime_ = time;
    return FF_SUCCESS;
}

void CFFGLPlugin::SetBeatInfo(float bpm, float barPhase) {
    bpm_ = bpm;
    barPhase_ = barPhase;
}

void CFFGLPlugin::SetHostInfo(const char* name, const char* version) {
    hostName_ = name ? name : "";
    hostVersion_ = version ? version : "";
}

void CFFGLPlugin::SetSampleRate(FFUInt32 sampleRate) { sampleRate_ = int32_t(sampleRate); }

FFUInt32 CFFGLPlugin::GetInputStatus(FFUInt32 index) { return index < GetMaxInputs() ? 1u : FF_FAIL; }

FFUInt32 CFFGLPlugin::Resize(const FFGLViewportStruct* viewport) {
    if (!viewport) return FF_FAIL;
    viewport_ = *viewport;
    return FF_SUCCESS;
}
