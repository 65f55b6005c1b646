#include "ffgl/ffglex/FFGLShader.h"

#include "ffgl/ffglex/FFGLProgramCache.h"

namespace ffglex {

bool FFGLShader::Compile(const std::string& vertex, const std::string& fragment) {
    return Compile(vertex, std::string(), fragment);
}

bool FFGLShader::Compile(const std::string& vertex, const std::string& geometry, const std::string& fragment) {
    FreeGLResources();
    program_ = AcquireProgram(vertex, geometry, fragment);
    return program_ != 0;
}

void FFGLShader::FreeGLResources() {
    ReleaseProgram(program_);
    program_ = 0;
    locations_.clear();
}

GLint FFGLShader::FindUniform(std::string_view name) {
    if (!program_) return -1;
    if (auto it = locations_.find(name); it != locations_.end()) return it->second;
    std::string key(name);
    GLint location = glGetUniformLocation(program_, key.c_str());
    locations_.emplace(std::move(key), location);
    return location;
}

void FFGLShader::Set(std::string_view name, float v) {
    if (GLint l = FindUniform(name); l >= 0) glUniform1f(l, v);
}
void FFGLShader::Set(std::string_view name, int v) {
    if (GLint l = FindUniform(name); l >= 0) glUniform1i(l, v);
}
void FFGLShader::Set(std::string_view name, float x, float y) {
    if (GLint l = FindUniform(name); l >= 0) glUniform2f(l, x, y);
}
void FFGLShader::Set(std::string_view name, float x, float y, float z) {
    if (GLint l = FindUniform(name); l >= 0) glUniform3f(l, x, y, z);
}
void FFGLShader::Set(std::string_view name, float x, float y, float z, float w) {
    if (GLint l = FindUniform(name); l >= 0) glUniform4f(l, x, y, z, w);
}

}  // namespace ffglex
