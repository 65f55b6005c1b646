#include "ffgl/ffglex/FFGLProgramCache.h"

#include <map>
#include <mutex>
#include <tuple>
#include <vector>

#include "ffgl/FFGLLog.h"
#include "platform/CurrentContext.h"

namespace ffglex {

namespace {

struct ProgramKey {
    void* context;
    std::string vertex, geometry, fragment;
    bool operator<(const ProgramKey& o) const {
        return std::tie(context, vertex, geometry, fragment) < std::tie(o.context, o.vertex, o.geometry, o.fragment);
    }
};

struct CachedProgram {
    GLuint program = 0;
    int references = 0;
};

// Hosts may create instances from several threads; the cache is the one shared structure
// they all touch at GL initialisation.
std::mutex g_mutex;
std::map<ProgramKey, CachedProgram> g_programs;

std::string InfoLog(GLuint object, bool isProgram) {
    GLint length = 0;
    isProgram ? glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length) : glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    std::string log(size_t(length > 0 ? length : 1), '\0');
    GLsizei written = 0;
    isProgram ? glGetProgramInfoLog(object, length, &written, log.data())
              : glGetShaderInfoLog(object, length, &written, log.data());
    log.resize(size_t(written > 0 ? written : 0));
    return log;
}

const char* StagePrefix(GLenum stage) {
    switch (stage) {
        case GL_VERTEX_SHADER: return "Vertex Shader error: ";
        case GL_GEOMETRY_SHADER: return "Geometry Shader error: ";
        default: return "Fragment Shader error: ";
    }
}

GLuint CompileStage(GLenum stage, const std::string& source) {
    GLuint shader = glCreateShader(stage);
    if (!shader) return 0;
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        LogMessage(StagePrefix(stage), InfoLog(shader, false).c_str());
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

GLuint BuildProgram(const std::string& vertex, const std::string& geometry, const std::string& fragment) {
    std::vector<GLuint> shaders;
    auto cleanup = [&shaders] {
        for (GLuint s : shaders) glDeleteShader(s);
    };
    const std::pair<GLenum, const std::string*> stages[] = {
        {GL_VERTEX_SHADER, &vertex}, {GL_GEOMETRY_SHADER, &geometry}, {GL_FRAGMENT_SHADER, &fragment}};
    for (const auto& [stage, source] : stages) {
        if (stage == GL_GEOMETRY_SHADER && source->empty()) continue;
        GLuint s = CompileStage(stage, *source);
        if (!s) {
            cleanup();
            return 0;
        }
        shaders.push_back(s);
    }
    GLuint program = glCreateProgram();
    for (GLuint s : shaders) glAttachShader(program, s);
    glLinkProgram(program);
    for (GLuint s : shaders) glDetachShader(program, s);
    cleanup();
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        // Link errors carry the fragment prefix: that is where the host's user looks.
        LogMessage(StagePrefix(GL_FRAGMENT_SHADER), InfoLog(program, true).c_str());
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

}  // namespace

GLuint AcquireProgram(const std::string& vertex, const std::string& geometry, const std::string& fragment) {
    void* context = vrk::platform::CurrentGLContextKey();
    if (!context) return 0;
    std::lock_guard lock(g_mutex);
    ProgramKey key{context, vertex, geometry, fragment};
    if (auto it = g_programs.find(key); it != g_programs.end()) {
        ++it->second.references;
        return it->second.program;
    }
    GLuint program = BuildProgram(vertex, geometry, fragment);
    if (program) g_programs.emplace(std::move(key), CachedProgram{program, 1});
    return program;
}

void ReleaseProgram(GLuint program) {
    if (!program) return;
    void* context = vrk::platform::CurrentGLContextKey();
    std::lock_guard lock(g_mutex);
    for (auto it = g_programs.begin(); it != g_programs.end(); ++it) {
        if (it->first.context != context || it->second.program != program) continue;
        if (--it->second.references <= 0) {
            glDeleteProgram(program);
            g_programs.erase(it);
        }
        return;
    }
}

size_t CachedProgramCount() {
    void* context = vrk::platform::CurrentGLContextKey();
    std::lock_guard lock(g_mutex);
    size_t n = 0;
    for (const auto& [key, entry] : g_programs) n += key.context == context;
    return n;
}

}  // namespace ffglex
