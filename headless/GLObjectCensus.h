// Live GL object names of each kind in the current context. GL gives no list of live objects,
// so names are asked about one by one, up to past the highest name handed out so far.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vrk::headless {

struct GLObjectCensus {
    static constexpr uint32_t kHighestName = 4096;  // names asked about past the highest in use

    std::vector<uint32_t> textures, framebuffers, renderbuffers, buffers, programs, shaders, vertexArrays, samplers,
        queries;

    static GLObjectCensus Take();  // needs a current context
    size_t Total() const;
    // "textures +2, programs +1" for the kinds that grew since `before`; empty when none did.
    std::string GrowthSince(const GLObjectCensus& before) const;
    bool operator==(const GLObjectCensus&) const = default;
};

}  // namespace vrk::headless
