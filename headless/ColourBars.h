// The host's second built-in picture, for a mixer's second input: eight opaque vertical colour
// bars (white, yellow, cyan, green, magenta, red, blue, black) scrolling right by one bar width
// every kBarSeconds, so it moves and differs from the built-in clip everywhere.
// Pixels are RGBA8, bottom row first, like InputTexture uploads.
#pragma once

#include <cstdint>
#include <vector>

namespace vrk::headless {

class ColourBars {
public:
    static constexpr double kBarSeconds = 0.5;
    static constexpr uint32_t kBars = 8;

    ColourBars(uint32_t width, uint32_t height, double fps) : width_(width), height_(height), fps_(fps) {}

    void RenderFrame(uint64_t index, uint8_t* rgbaBottomUp) const;  // width * height * 4 bytes
    // The bar (0 = white .. 7 = black) column x shows on frame `index`.
    uint32_t BarAt(uint32_t x, uint64_t index) const;

private:
    uint32_t width_;
    uint32_t height_;
    double fps_;
};

// The RGB of bar `bar`, 0 or 255 per channel.
void ColourBarRgb(uint32_t bar, uint8_t rgb[3]);

}  // namespace vrk::headless
