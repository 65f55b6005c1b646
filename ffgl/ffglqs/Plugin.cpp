/*
 * Ties the parameter list to the host's parameter table and to the main program. Each AddParam
 * appends to params_ and registers the parameter under the next host index, and SetFloatParameter
 * and GetFloatParameter look parameters up by that index in params_. InitGL stores the viewport,
 * builds the main program from header, parameter uniforms and fragment code, prepares the quad and
 * then calls Init. ProcessOpenGL steps the clock, binds the program, uploads the standard and
 * parameter uniforms, then runs Update and Render.
 */
#include "ffgl/ffglqs/Plugin.h"

#include "ffgl/ffglex/FFGLScopedBindings.h"
#include "glsl/plugin_fragment_header.h"

namespace ffglqs {

Plugin::Plugin(bool supportTopLeftTextureOrientation) : CFFGLPlugin(supportTopLeftTextureOrientation) {}

void Plugin::AddParam(const std::shared_ptr<ParamRange>& param, std::string_view group) {
    // Taken before the append, so the new parameter's host index is the count of parameters
    // registered so far.
    const FFUInt32 index = GetNumParams();
    params_.push_back(param);
    SetParamInfo(index, param->GetName().c_str(), FF_TYPE_STANDARD, param->GetValue());
    SetParamRange(index, param->GetRange().min, param->GetRange().max);
    SetParamGroup(index, group);
}

void Plugin::AddParam(const std::shared_ptr<ParamOption>& param, std::string_view group) {
    const FFUInt32 index = GetNumParams();
    params_.push_back(param);
    const auto& options = param->GetOptions();
    SetOptionParamInfo(index, param->GetName().c_str(), FFUInt32(options.size()), param->GetValue());
    for (size_t i = 0; i < options.size(); ++i)
        SetParamElementInfo(index, FFUInt32(i), options[i].name.c_str(), float(i));
    SetParamGroup(index, group);
}

void Plugin::AddParam(const std::shared_ptr<Param>& param, std::string_view group) {
    const FFUInt32 index = GetNumParams();
    params_.push_back(param);
    SetParamInfo(index, param->GetName().c_str(), param->GetType(), param->GetValue());
    SetParamGroup(index, group);
}

Param* Plugin::FindParam(std::string_view name) const {
    for (const auto& p : params_)
        if (p->GetName() == name) return p.get();
    return nullptr;
}

std::string Plugin::FragmentHeader() const { return vrk::glsl::plugin_fragment_header; }

std::string Plugin::BuildFragmentSource(const std::string& code) const {
    // Shared snippets could be inserted between the declarations and the code; none are used.
    return FragmentHeader() + DeclareParamUniforms(params_) + code;
}

FFUInt32 Plugin::InitGL(const FFGLViewportStruct* viewport) {
    if (!viewport) return FF_FAIL;
    // Stored first: a plugin that builds programs for its output size reads it in Init. A
    // failed initialisation deletes the instance, viewport and all.
    StoreViewport(*viewport);
    if (!BuildMainProgram()) return FF_FAIL;
    if (!quad.Initialise()) return FF_FAIL;
    if (Init() != FF_SUCCESS) return FF_FAIL;
    return FF_SUCCESS;
}

bool Plugin::BuildMainProgram() { return shader.Compile(VertexShaderCode(), BuildFragmentSource(fragmentCode_)); }

FFUInt32 Plugin::DeInitGL() {
    shader.FreeGLResources();
    quad.Release();
    Clean();
    return FF_SUCCESS;
}

FFUInt32 Plugin::SetFloatParameter(FFUInt32 index, float value) {
    // An index past the list fails without touching it; an option parameter still checks its own
    // value in SetValue.
    if (index >= params_.size()) return FF_FAIL;
    params_[index]->SetValue(value);
    return FF_SUCCESS;
}

float Plugin::GetFloatParameter(FFUInt32 index) {
    return index < params_.size() ? params_[index]->GetValue() : 0.0f;
}

void Plugin::UploadDefaultUniforms(ffglex::FFGLShader& program) {
    program.Set("time", clock_.Time());
    program.Set("deltaTime", clock_.Delta());
    program.Set("frame", int(clock_.Frame()));
    program.Set("resolution", float(GetViewport().width), float(GetViewport().height));
    program.Set("bpm", GetBpm());
    program.Set("phase", GetBarPhase());
}

FFUInt32 Plugin::ProcessOpenGL(ProcessOpenGLStruct* frame) {
    clock_.Step(GetHostTime());
    // A plugin that builds its programs over its frames skips the ready check and the uniform
    // upload, and does both itself on whichever program it chooses.
    if (RendersWhileBuilding()) {
        Update();
        return Render(frame);
    }
    // Until the main program is compiled, every frame fails.
    if (!shader.IsReady()) return FF_FAIL;
    ffglex::ScopedShaderBinding bindProgram(shader.GetGLID());
    UploadDefaultUniforms(shader);
    UploadParamUniforms(shader, params_);
    Update();
    // No trigger parameters exist, so nothing is reset after the render.
    return Render(frame);
}

}  // namespace ffglqs
