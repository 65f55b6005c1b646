/*
 * Owns a host framebuffer with one single-level colour texture, RGBA8 or RGBA32F, and reads it
 * back into client memory. Create releases any previous objects first, so it serves both first
 * creation and recreation at a new size; Clear and ReadPixels leave their framebuffer bound.
 */
#include "headless/HostFramebuffer.h"

#include <GL/glew.h>

#include <utility>

namespace vrk::headless {
namespace {

template <typename Texel>
std::vector<Texel> ReadPixels(GLuint framebuffer, uint32_t width, uint32_t height, GLenum type) {
    // Four components per pixel: 640x360 reads 921600 bytes or floats.
    std::vector<Texel> pixels(size_t{width} * height * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    // No pack buffer sends the data to client memory, and alignment 4 with row length 0 keeps rows
    // tight, as every RGBA row is a multiple of 4 bytes.
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glReadPixels(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), GL_RGBA, type, pixels.data());
    return pixels;
}

}  // namespace

HostFramebuffer::HostFramebuffer(HostFramebuffer&& other) noexcept { *this = std::move(other); }

// Swaps each member, so each GL name stays held by exactly one of the two objects.
HostFramebuffer& HostFramebuffer::operator=(HostFramebuffer&& other) noexcept {
    std::swap(framebuffer_, other.framebuffer_);
    std::swap(colorTexture_, other.colorTexture_);
    std::swap(width_, other.width_);
    std::swap(height_, other.height_);
    std::swap(format_, other.format_);
    return *this;
}

bool HostFramebuffer::Create(uint32_t width, uint32_t height, FramebufferFormat format, std::string* error) {
    Release();
    glGenTextures(1, &colorTexture_);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, colorTexture_);
    const GLenum internalFormat = format == FramebufferFormat::RGBA32F ? GL_RGBA32F : GL_RGBA8;
    glTexStorage2D(GL_TEXTURE_2D, 1, internalFormat, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &framebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colorTexture_, 0);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    width_ = width;
    height_ = height;
    format_ = format;
    // Size and format are stored before this check, but a failure releases and resets them; only
    // one pending error is read.
    if (status != GL_FRAMEBUFFER_COMPLETE || glGetError() != GL_NO_ERROR) {
        *error = "host framebuffer " + std::to_string(width) + "x" + std::to_string(height) + " is incomplete";
        Release();
        return false;
    }
    return true;
}

void HostFramebuffer::Release() {
    if (framebuffer_ != 0) glDeleteFramebuffers(1, &framebuffer_);
    if (colorTexture_ != 0) glDeleteTextures(1, &colorTexture_);
    *this = HostFramebuffer();
}

void HostFramebuffer::Clear(float r, float g, float b, float a) {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    // Scissor test and colour mask both limit glClear, so a plugin's leftover setting could leave
    // regions or channels uncleared.
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(r, g, b, a);
    glClear(GL_COLOR_BUFFER_BIT);
}

std::vector<uint8_t> HostFramebuffer::ReadRgba8() {
    return ReadPixels<uint8_t>(framebuffer_, width_, height_, GL_UNSIGNED_BYTE);
}

std::vector<float> HostFramebuffer::ReadRgbaFloat() { return ReadPixels<float>(framebuffer_, width_, height_, GL_FLOAT); }

}  // namespace vrk::headless
