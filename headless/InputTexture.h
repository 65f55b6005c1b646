// The host's input texture: the picture a plugin processes. Its allocated (hardware) size is
// larger than the picture, as in hosts that round up to powers of two, so a plugin must sample
// at uv * maxUV with maxUV = picture size / hardware size.
//
// Orientation: the picture occupies the texture's bottom-left corner; uv origin bottom-left,
// y up. Row 0 of an upload is the BOTTOM row of the picture (GL's own texel order).
// The padding outside the picture is opaque magenta, so sampling past maxUV shows at once.
#pragma once

#include "ffgl/FFGLAbi.h"

#include <cstdint>
#include <string>

namespace vrk::headless {

enum class TexturePadding {
    PowerOfTwoAbove,  // each side: the smallest power of two strictly larger than the picture's
    None,             // hardware size = picture size
};

// The hardware side length chosen for a picture side.
uint32_t HardwareSide(uint32_t pictureSide, TexturePadding padding);

class InputTexture {
public:
    InputTexture() = default;  // no GL until Create
    InputTexture(InputTexture&& other) noexcept;
    InputTexture& operator=(InputTexture&& other) noexcept;
    InputTexture(const InputTexture&) = delete;
    InputTexture& operator=(const InputTexture&) = delete;
    ~InputTexture() = default;  // GL objects go in Release, called with the context current

    // Allocates the texture (RGBA8, linear filtering, clamped to edge) and fills the padding.
    bool Create(uint32_t width, uint32_t height, TexturePadding padding, std::string* error);
    // width * height * 4 bytes of RGBA8, bottom row first. Leaves unit 0 with no texture bound.
    void Upload(const uint8_t* rgbaBottomUp);
    void Release();

    FFGLTextureStruct Description() const { return {width_, height_, hardwareWidth_, hardwareHeight_, handle_}; }
    uint32_t Handle() const { return handle_; }
    uint32_t Width() const { return width_; }
    uint32_t Height() const { return height_; }
    uint32_t HardwareWidth() const { return hardwareWidth_; }
    uint32_t HardwareHeight() const { return hardwareHeight_; }

private:
    uint32_t handle_ = 0;
    uint32_t width_ = 0, height_ = 0;
    uint32_t hardwareWidth_ = 0, hardwareHeight_ = 0;
};

}  // namespace vrk::headless
