// The quick-start plugin: an ordered parameter list mirrored in the host table, a main
// program built from the parameter declarations and the plugin's fragment code, the screen
// quad, the frame clock and the standard uniforms.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "ffgl/FFGLPlugin.h"
#include "ffgl/ffglex/FFGLScreenQuad.h"
#include "ffgl/ffglex/FFGLShader.h"
#include "ffgl/ffglqs/FrameClock.h"
#include "ffgl/ffglqs/Param.h"
#include "ffgl/ffglqs/UniformCode.h"

namespace ffglqs {

class Plugin : public CFFGLPlugin {
public:
    explicit Plugin(bool supportTopLeftTextureOrientation);
    ~Plugin() override = default;

    FFUInt32 InitGL(const FFGLViewportStruct* viewport) override;
    FFUInt32 DeInitGL() override;
    FFUInt32 SetFloatParameter(FFUInt32 index, float value) override;
    float GetFloatParameter(FFUInt32 index) override;
    FFUInt32 ProcessOpenGL(ProcessOpenGLStruct* frame) override;

    // Steps a derived plugin fills in: after the main program is built, before and for each
    // frame's render, and at GL clean-up.
    virtual FFUInt32 Init() { return FF_SUCCESS; }
    virtual void Update() {}
    virtual FFUInt32 Render(ProcessOpenGLStruct* frame) { return FF_SUCCESS; }
    virtual void Clean() {}

    const ParamList& GetParams() const { return params_; }
    // Exact, case-sensitive, first in list order; null when absent.
    Param* FindParam(std::string_view name) const;
    // The complete fragment text of the main program (header, uniforms, fragment code).
    std::string BuildFragmentSource(const std::string& code) const;
    const std::string& GetFragmentCode() const { return fragmentCode_; }
    const FrameClock& GetClock() const { return clock_; }
    // Hosts never call this; tests use it to put an instance hours into its life.
    void ReplaceFrameClock(const FrameClock& clock) { clock_ = clock; }

protected:
    // Appends to the list and the host's table; `group` is the heading a host shows it under.
    void AddParam(const std::shared_ptr<ParamRange>& param, std::string_view group = {});
    void AddParam(const std::shared_ptr<ParamOption>& param, std::string_view group = {});
    void AddParam(const std::shared_ptr<Param>& param, std::string_view group = {});
    using CFFGLPluginManager::SetParamDisplayName;
    void SetFragmentShader(std::string code) { fragmentCode_ = std::move(code); }

    // Per-program-kind texts; ffglqs::Effect supplies the effect versions.
    virtual std::string FragmentHeader() const;
    virtual std::string VertexShaderCode() const = 0;

    // The standard uniforms of this frame on the given (current) program.
    void UploadDefaultUniforms(ffglex::FFGLShader& program);
    // GL initialisation's main program: built here, whole, unless a plugin builds its
    // programs over its frames. Such a plugin renders every frame, chooses the program it draws
    // with and puts this frame's uniforms on it itself.
    virtual bool BuildMainProgram();
    virtual bool RendersWhileBuilding() const { return false; }

    ffglex::FFGLShader shader;
    ffglex::FFGLScreenQuad quad;

private:
    ParamList params_;
    std::string fragmentCode_;
    FrameClock clock_;
};

}  // namespace ffglqs
