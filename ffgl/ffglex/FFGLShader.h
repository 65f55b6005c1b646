// A linked program from the per-context cache, with its uniform locations cached by name.
#pragma once

#include <GL/glew.h>

#include <string>
#include <string_view>
#include <unordered_map>

namespace ffglex {

class FFGLShader {
public:
    FFGLShader() = default;
    FFGLShader(const FFGLShader&) = delete;
    FFGLShader& operator=(const FFGLShader&) = delete;
    ~FFGLShader() = default;  // GL objects are released by FreeGLResources, never here

    bool Compile(const std::string& vertex, const std::string& fragment);
    bool Compile(const std::string& vertex, const std::string& geometry, const std::string& fragment);
    void FreeGLResources();

    bool IsReady() const { return program_ != 0; }
    GLuint GetGLID() const { return program_; }

    // -1 when the program has no such active uniform; looked up once per name.
    GLint FindUniform(std::string_view name);

    // Each setter works on the current program; a missing uniform is skipped.
    void Set(std::string_view name, float v);
    void Set(std::string_view name, int v);
    void Set(std::string_view name, float x, float y);
    void Set(std::string_view name, float x, float y, float z);
    void Set(std::string_view name, float x, float y, float z, float w);

private:
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    GLuint program_ = 0;
    std::unordered_map<std::string, GLint, NameHash, std::equal_to<>> locations_;
};

}  // namespace ffglex
