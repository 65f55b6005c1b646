// The part of the GL context that a plugin must hand back to the host unchanged: framebuffers,
// viewport, program, texture units, vertex array, buffer bindings, polygon mode and culling, blend,
// depth, scissor and colour mask, plus any pending GL error.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vrk::headless {

// Texture targets checked on every unit; a leak on any of them breaks the host's next draw.
enum class TextureTarget : uint8_t { Texture2D, Texture2DArray, Texture3D, CubeMap, Rectangle };
inline constexpr size_t kTextureTargetCount = 5;

struct GLStateSnapshot {
    // Units checked: min(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, 32). A whole capture with 32 units
    // costs about 11 us on llvmpipe; going up to the 96-192 units drivers report would cost more
    // for units no plugin comes near.
    static constexpr int kMaxCheckedTextureUnits = 32;

    uint32_t drawFramebuffer = 0;
    uint32_t readFramebuffer = 0;
    std::array<int32_t, 4> viewport{};
    uint32_t program = 0;
    uint32_t activeTextureUnit = 0;  // 0 for GL_TEXTURE0
    // textures[unit][target]; only the first checkedTextureUnits entries are meaningful.
    std::vector<std::array<uint32_t, kTextureTargetCount>> textures;
    uint32_t vertexArray = 0;
    uint32_t elementArrayBuffer = 0;  // of the bound vertex array
    uint32_t arrayBuffer = 0;
    uint32_t uniformBuffer = 0;  // the generic binding points, not the indexed ones
    uint32_t pixelPackBuffer = 0;
    uint32_t pixelUnpackBuffer = 0;
    uint32_t drawIndirectBuffer = 0;
    uint32_t transformFeedbackBuffer = 0;
    uint32_t polygonMode = 0;  // core profile has one mode for both faces
    bool cullFace = false;
    uint32_t frontFace = 0;
    bool blend = false;
    uint32_t blendSrcRgb = 0, blendDstRgb = 0, blendSrcAlpha = 0, blendDstAlpha = 0;
    uint32_t blendEquationRgb = 0, blendEquationAlpha = 0;
    bool depthTest = false;
    uint32_t depthFunc = 0;
    bool depthMask = true;
    bool scissorTest = false;
    // Always read by Capture; an expectation without one accepts any box.
    std::optional<std::array<int32_t, 4>> scissorBox;
    std::array<bool, 4> colorMask{true, true, true, true};
    bool programPointSize = false;  // the vertex stage sets the point size
    uint32_t pendingError = 0;  // GL_NO_ERROR when none

    // Reads the current context. Drains glGetError into pendingError (first error kept).
    // Leaves the active texture unit as it found it.
    static GLStateSnapshot Capture();

    // One human-readable line per difference, e.g. "draw framebuffer 5 (expected 3)",
    // "texture unit 2: texture 7 bound (expected 0)". Empty when nothing leaked.
    std::vector<std::string> DiffFrom(const GLStateSnapshot& expected) const;
};

// "GL_INVALID_OPERATION", "GL_ONE_MINUS_SRC_ALPHA", ... or the number in hex.
std::string GLEnumName(uint32_t value);

}  // namespace vrk::headless
