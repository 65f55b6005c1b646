// The instance base every plugin derives from: the host-facing virtual steps, in the order
// hosts and derived classes rely on, and the host state each instance keeps.
#pragma once

#include <string>

#include "ffgl/FFGLPluginManager.h"

class CFFGLPlugin : public CFFGLPluginManager {
public:
    explicit CFFGLPlugin(bool supportTopLeftTextureOrientation);
    ~CFFGLPlugin() override = default;

    virtual FFUInt32 InitGL(const FFGLViewportStruct* viewport) { return FF_SUCCESS; }
    virtual FFUInt32 DeInitGL() { return FF_SUCCESS; }
    // The current value as "%f" in a 16-byte buffer that lives until the next call.
    virtual char* GetParameterDisplay(FFUInt32 index);
    virtual FFUInt32 SetFloatParameter(FFUInt32 index, float value) { return FF_FAIL; }
    virtual FFUInt32 SetTextParameter(FFUInt32 index, const char* text) { return FF_FAIL; }
    virtual float GetFloatParameter(FFUInt32 index) { return 0.0f; }
    virtual char* GetTextParameter(FFUInt32 index) { return nullptr; }
    virtual FFUInt32 ProcessOpenGL(ProcessOpenGLStruct* frame) { return FF_FAIL; }
    virtual FFUInt32 SetTime(double time);
    virtual void SetBeatInfo(float bpm, float barPhase);
    virtual void SetHostInfo(const char* name, const char* version);
    virtual void SetSampleRate(FFUInt32 sampleRate);
    virtual void OnBeforeParamEvents() {}
    virtual FFUInt32 GetInputStatus(FFUInt32 index);
    virtual void* GetPluginPointer() { return nullptr; }
    virtual void Connect() {}
    virtual void Disconnect() {}
    virtual FFUInt32 Resize(const FFGLViewportStruct* viewport);

    bool IsConnected() const { return connected_; }
    void SetConnected(bool on) { connected_ = on; }

    double GetHostTime() const { return hostTime_; }
    float GetBpm() const { return bpm_; }
    float GetBarPhase() const { return barPhase_; }
    const FFGLViewportStruct& GetViewport() const { return viewport_; }

protected:
    void StoreViewport(const FFGLViewportStruct& viewport) { viewport_ = viewport; }

private:
    bool connected_ = false;
    double hostTime_ = 0.0;
    float bpm_ = 120.0f;
    float barPhase_ = 0.0f;
    FFGLViewportStruct viewport_{0, 0, 0, 0};
    std::string hostName_;
    std::string hostVersion_;
    int32_t sampleRate_ = 0;
};
