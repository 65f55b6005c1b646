/*
 * Allocates the host's input texture at its padded hardware size, fills all of it with magenta,
 * then lets Upload overwrite only the picture's width by height rectangle at the origin. The
 * picture sits bottom-left and the padding stays magenta. Create validates the sizes and sets the
 * fields only on success; Release deletes the texture and returns the object to its empty default,
 * which the move operations rely on.
 */
#include "headless/InputTexture.h"

#include <GL/glew.h>

#include <utility>
#include <vector>

namespace vrk::headless {

// Doubles from 1 until the side passes the picture's, so 640 gives 1024, 512 also gives 1024
// (strictly larger), and 0 gives 1.
uint32_t HardwareSide(uint32_t pictureSide, TexturePadding padding) {
    if (padding == TexturePadding::None) return pictureSide;
    uint32_t side = 1;
    while (side <= pictureSide) side *= 2;
    return side;
}

// Swaps with a default-constructed object, so the source ends up empty and owns nothing.
InputTexture::InputTexture(InputTexture&& other) noexcept { *this = std::move(other); }

InputTexture& InputTexture::operator=(InputTexture&& other) noexcept {
    std::swap(handle_, other.handle_);
    std::swap(width_, other.width_);
    std::swap(height_, other.height_);
    std::swap(hardwareWidth_, other.hardwareWidth_);
    std::swap(hardwareHeight_, other.hardwareHeight_);
    return *this;
}

bool InputTexture::Create(uint32_t width, uint32_t height, TexturePadding padding, std::string* error) {
    // Re-creating frees the previous texture first, so on a failed check the object is already
    // empty.
    Release();
    GLint maxSide = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSide);
    const uint32_t hardwareWidth = HardwareSide(width, padding);
    const uint32_t hardwareHeight = HardwareSide(height, padding);
    if (width == 0 || height == 0 || hardwareWidth > static_cast<uint32_t>(maxSide) ||
        hardwareHeight > static_cast<uint32_t>(maxSide)) {
        *error = "input texture " + std::to_string(hardwareWidth) + "x" + std::to_string(hardwareHeight) +
                 " for a " + std::to_string(width) + "x" + std::to_string(height) +
                 " picture exceeds GL_MAX_TEXTURE_SIZE " + std::to_string(maxSide);
        return false;
    }
    // The buffer covers the whole hardware size, so every texel outside the picture starts opaque
    // magenta.
    const std::vector<uint8_t> magenta = [&] {
        std::vector<uint8_t> texels(size_t{hardwareWidth} * hardwareHeight * 4);
        for (size_t i = 0; i < texels.size(); i += 4) {
            texels[i] = 255;
            texels[i + 1] = 0;
            texels[i + 2] = 255;
            texels[i + 3] = 255;
        }
        return texels;
    }();
    glGenTextures(1, &handle_);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, handle_);
    // RGBA8 rows are a multiple of 4 bytes, so alignment 4 never adds padding. A row length of 0
    // makes GL take rows as exactly the upload's width, whatever a plugin left set.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(hardwareWidth), static_cast<GLsizei>(hardwareHeight),
                 0, GL_RGBA, GL_UNSIGNED_BYTE, magenta.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    // Set last, so a failed Create never reports a size without a texture.
    width_ = width;
    height_ = height;
    hardwareWidth_ = hardwareWidth;
    hardwareHeight_ = hardwareHeight;
    return true;
}

// Must follow a successful Create. Only the picture rectangle at (0,0) is written, so the padding
// keeps its magenta.
void InputTexture::Upload(const uint8_t* rgbaBottomUp) {
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, handle_);
    // With no unpack buffer bound, the pointer is read as client memory and not as an offset into
    // a buffer a plugin may have left bound.
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(width_), static_cast<GLsizei>(height_), GL_RGBA,
                    GL_UNSIGNED_BYTE, rgbaBottomUp);
    glBindTexture(GL_TEXTURE_2D, 0);
}

void InputTexture::Release() {
    if (handle_ != 0) glDeleteTextures(1, &handle_);
    *this = InputTexture();
}

}  // namespace vrk::headless
