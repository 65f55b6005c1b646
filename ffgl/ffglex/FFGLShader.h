// A program from the per-context cache, with its uniform locations cached by name. Compile
// builds it at once; Request only queues it, and the cache's steps build it later.
#pragma once

#include <GL/glew.h>

#include <string>
#include <string_view>
#include <unordered_map>

#include "ffgl/ffglex/FFGLProgramCache.h"

namespace ffglex {

class FFGLShader {
public:
    FFGLShader() = default;
    FFGLShader(const FFGLShader&) = delete;
    FFGLShader& operator=(const FFGLShader&) = delete;
    ~FFGLShader() = default;  // GL objects are released by FreeGLResources, never here

    bool Compile(const std::string& vertex, const std::string& fragment);
    bool Compile(const std::string& vertex, const std::string& geometry, const std::string& fragment);
    // Queues the program without building anything; false without a current context.
    bool Request(const std::string& vertex, const std::string& fragment);
    // Moves a queued program ahead of those nobody needs yet.
    void Need() { NeedProgram(entry_); }
    // Builds a requested program now, whole; false when it fails.
    bool BuildNow();
    void FreeGLResources();

    bool Requested() const { return entry_ != nullptr; }
    bool IsReady() const;
    // The build failed (logged once by the cache); it is not tried again while held.
    bool Failed() const { return entry_ && StateOf(entry_) == ProgramState::Failed; }
    // Requested, neither built nor failed yet.
    bool Pending() const { return entry_ && !IsReady() && !Failed(); }
    GLuint GetGLID() const { return IsReady() ? program_ : 0; }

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
    ProgramEntry* entry_ = nullptr;
    mutable GLuint program_ = 0;  // the entry's program, once it is ready
    std::unordered_map<std::string, GLint, NameHash, std::equal_to<>> locations_;
};

}  // namespace ffglex
