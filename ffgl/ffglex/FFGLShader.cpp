/*
 * Wraps one cache entry. Compile and Request release the held entry and request the new sources,
 * and Compile then builds at once. IsReady fetches the program name lazily once the cache's steps
 * finish it, and uniform locations are looked up only after that.
 */
#include "ffgl/ffglex/FFGLShader.h"

namespace ffglex {

bool FFGLShader::Compile(const std::string& vertex, const std::string& fragment) {
    return Compile(vertex, std::string(), fragment);
}

bool FFGLShader::Compile(const std::string& vertex, const std::string& geometry, const std::string& fragment) {
    // Drops the old entry's reference and its cached locations, which belonged to the old program.
    FreeGLResources();
    entry_ = RequestProgram(vertex, geometry, fragment);
    return BuildNow();
}

bool FFGLShader::Request(const std::string& vertex, const std::string& fragment) {
    FreeGLResources();
    entry_ = RequestProgram(vertex, std::string(), fragment);
    return entry_ != nullptr;
}

bool FFGLShader::BuildNow() {
    program_ = BuildProgramNow(entry_);
    return program_ != 0;
}

bool FFGLShader::IsReady() const {
    // A program queued by Request becomes ready in a later StepProgramBuilds. Its name is fetched
    // then and kept, so later calls skip the cache's lock.
    if (!program_ && entry_) program_ = ProgramName(entry_);
    return program_ != 0;
}

void FFGLShader::FreeGLResources() {
    ReleaseProgramEntry(entry_);
    entry_ = nullptr;
    program_ = 0;
    locations_.clear();
}

GLint FFGLShader::FindUniform(std::string_view name) {
    if (!IsReady()) return -1;
    if (auto it = locations_.find(name); it != locations_.end()) return it->second;
    // Misses are stored too, including -1 for absent uniforms, so each name reaches the driver
    // once.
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
