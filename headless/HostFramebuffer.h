// The framebuffer the host wants a plugin's result in: one colour texture of the output size.
// Read-backs come bottom row first, like the input texture's uploads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vrk::headless {

enum class FramebufferFormat {
    RGBA8,    // what a host shows
    RGBA32F,  // exact floats, for tests that compare numbers
};

class HostFramebuffer {
public:
    HostFramebuffer() = default;  // no GL until Create
    HostFramebuffer(HostFramebuffer&& other) noexcept;
    HostFramebuffer& operator=(HostFramebuffer&& other) noexcept;
    HostFramebuffer(const HostFramebuffer&) = delete;
    HostFramebuffer& operator=(const HostFramebuffer&) = delete;
    ~HostFramebuffer() = default;  // GL objects go in Release, called with the context current

    bool Create(uint32_t width, uint32_t height, FramebufferFormat format, std::string* error);
    void Release();

    // Binds it (draw and read) and clears every pixel to the colour.
    void Clear(float r, float g, float b, float a);
    std::vector<uint8_t> ReadRgba8();   // width * height * 4, bottom row first
    std::vector<float> ReadRgbaFloat();  // width * height * 4, bottom row first

    uint32_t Name() const { return framebuffer_; }
    uint32_t ColorTexture() const { return colorTexture_; }
    uint32_t Width() const { return width_; }
    uint32_t Height() const { return height_; }
    FramebufferFormat Format() const { return format_; }

private:
    uint32_t framebuffer_ = 0;
    uint32_t colorTexture_ = 0;
    uint32_t width_ = 0, height_ = 0;
    FramebufferFormat format_ = FramebufferFormat::RGBA8;
};

}  // namespace vrk::headless
