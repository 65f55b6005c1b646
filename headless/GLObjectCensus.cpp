#include "headless/GLObjectCensus.h"

#include <GL/glew.h>

#include <algorithm>

namespace vrk::headless {

namespace {

// Names are handed out counting up, and some drivers do not reuse freed ones for a long time, so
// a fixed bound misses objects after many creations. A fresh name of each kind shows how high
// names have gone; it is freed again at once and never becomes an object.
GLuint HighestNameInUse() {
    GLuint highest = 0;
    const auto probe = [&](auto gen, auto del) {
        GLuint name = 0;
        gen(1, &name);
        del(1, &name);
        highest = std::max(highest, name);
    };
    probe(glGenTextures, glDeleteTextures);
    probe(glGenFramebuffers, glDeleteFramebuffers);
    probe(glGenRenderbuffers, glDeleteRenderbuffers);
    probe(glGenBuffers, glDeleteBuffers);
    probe(glGenVertexArrays, glDeleteVertexArrays);
    probe(glGenSamplers, glDeleteSamplers);
    probe(glGenQueries, glDeleteQueries);
    const GLuint shader = glCreateShader(GL_FRAGMENT_SHADER);  // programs and shaders share their names
    glDeleteShader(shader);
    return std::max(highest, shader);
}

}  // namespace

GLObjectCensus GLObjectCensus::Take() {
    GLObjectCensus c;
    const GLuint bound = std::max<GLuint>(kHighestName, HighestNameInUse() + kHighestName);
    for (GLuint id = 1; id <= bound; ++id) {
        if (glIsTexture(id)) c.textures.push_back(id);
        if (glIsFramebuffer(id)) c.framebuffers.push_back(id);
        if (glIsRenderbuffer(id)) c.renderbuffers.push_back(id);
        if (glIsBuffer(id)) c.buffers.push_back(id);
        if (glIsProgram(id)) c.programs.push_back(id);
        if (glIsShader(id)) c.shaders.push_back(id);
        if (glIsVertexArray(id)) c.vertexArrays.push_back(id);
        if (glIsSampler(id)) c.samplers.push_back(id);
        if (glIsQuery(id)) c.queries.push_back(id);
    }
    return c;
}

size_t GLObjectCensus::Total() const {
    return textures.size() + framebuffers.size() + renderbuffers.size() + buffers.size() + programs.size() +
           shaders.size() + vertexArrays.size() + samplers.size() + queries.size();
}

std::string GLObjectCensus::GrowthSince(const GLObjectCensus& before) const {
    std::string text;
    const auto add = [&](const char* kind, const std::vector<uint32_t>& now, const std::vector<uint32_t>& then) {
        if (now.size() <= then.size()) return;
        if (!text.empty()) text += ", ";
        text += std::string(kind) + " +" + std::to_string(now.size() - then.size());
    };
    add("textures", textures, before.textures);
    add("framebuffers", framebuffers, before.framebuffers);
    add("renderbuffers", renderbuffers, before.renderbuffers);
    add("buffers", buffers, before.buffers);
    add("programs", programs, before.programs);
    add("shaders", shaders, before.shaders);
    add("vertex arrays", vertexArrays, before.vertexArrays);
    add("samplers", samplers, before.samplers);
    add("queries", queries, before.queries);
    return text;
}

}  // namespace vrk::headless
