#include "ffgl/GLLoader.h"

#include <GL/glew.h>

#include <cstdlib>
#include <mutex>

#include "ffgl/GLProcAddress.h"

namespace {

// Every entry point the plugin calls beyond OpenGL 1.1 (which the system's GL library exports
// itself), as GLEW names it. Loading only these, instead of GLEW's whole set of several
// thousand, keeps the first instantiation short: the host's output stands still meanwhile.
// A GL call added anywhere in the plugin needs its line here (a test compares the sources).
#define VRK_GL_ENTRY_POINTS(X) \
    X(ActiveTexture) X(AttachShader) X(BeginQuery) X(BindBuffer) X(BindBufferBase) X(BindFramebuffer) \
    X(BindVertexArray) X(BlendFuncSeparate) X(BufferData) X(BufferSubData) X(CheckFramebufferStatus) \
    X(ClearBufferfv) X(ClearBufferuiv) X(ClientWaitSync) X(CompileShader) X(CreateProgram) X(CreateShader) X(DeleteBuffers) \
    X(DeleteFramebuffers) X(DeleteProgram) X(DeleteQueries) X(DeleteShader) X(DeleteSync) \
    X(DeleteVertexArrays) X(DetachShader) X(DrawArraysInstanced) X(DrawBuffers) X(EnableVertexAttribArray) \
    X(EndQuery) X(FenceSync) X(FramebufferTexture2D) X(GenBuffers) X(GenFramebuffers) X(GenQueries) \
    X(GenVertexArrays) X(GetBufferParameteriv) X(GetBufferSubData) X(GetProgramInfoLog) X(GetProgramiv) \
    X(GetQueryObjectiv) X(GetQueryObjectui64v) X(GetShaderInfoLog) X(GetShaderiv) X(GetStringi) \
    X(GetUniformBlockIndex) X(GetUniformLocation) X(IsBuffer) X(LinkProgram) X(MapBufferRange) X(QueryCounter) \
    X(ShaderSource) X(Uniform1f) X(Uniform1i) X(Uniform2f) X(Uniform2i) X(Uniform3f) X(Uniform4f) \
    X(Uniform4fv) X(UniformBlockBinding) X(UnmapBuffer) X(UseProgram) X(VertexAttribPointer)

#define VRK_GL_NAME(name) "gl" #name,
constexpr const char* kNames[] = {VRK_GL_ENTRY_POINTS(VRK_GL_NAME)};
#undef VRK_GL_NAME

template <typename Function>
bool Resolve(Function& slot, const char* name) {
    slot = reinterpret_cast<Function>(GetGLProcAddress(name));
    return slot != nullptr;
}

// GLEW's own pointers are filled, so the code calls through GLEW's names as before; on a
// platform where the host shares GLEW's library they get the values the host's would.
bool ResolveAll() {
    bool all = true;
#define VRK_GL_RESOLVE(name) all = Resolve(__glew##name, "gl" #name) && all;
    VRK_GL_ENTRY_POINTS(VRK_GL_RESOLVE)
#undef VRK_GL_RESOLVE
    return all;
}

}  // namespace

bool LoadGLEntryPointsOnce() {
    static std::once_flag once;
    static bool loaded = false;
    std::call_once(once, [] { loaded = ResolveAll(); });
    return loaded;
}

bool CurrentContextRunsGL41() {
    // "4.6 (Core Profile) Mesa ...", "4.6.0 NVIDIA ...": the version leads; OpenGL ES says so first.
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    if (!version || *version < '0' || *version > '9') return false;
    char* end = nullptr;
    const long major = std::strtol(version, &end, 10);
    const long minor = *end == '.' ? std::strtol(end + 1, nullptr, 10) : 0;
    return major > 4 || (major == 4 && minor >= 1);
}

std::span<const char* const> LoadedGLEntryPointNames() { return kNames; }
