#include "headless/GLObjectCensus.h"

#include <GL/glew.h>

namespace vrk::headless {

GLObjectCensus GLObjectCensus::Take() {
    GLObjectCensus c;
    for (GLuint id = 1; id <= kHighestName; ++id) {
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
