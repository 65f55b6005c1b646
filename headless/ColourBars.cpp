/*
 * Draws the bars one row at a time: each column's bar is its position minus the number of whole
 * kBarSeconds steps elapsed, wrapped into 0..7, and that row is copied to every other row because
 * the bars are vertical.
 */
#include "headless/ColourBars.h"

#include <cmath>
#include <cstring>

namespace vrk::headless {

void ColourBarRgb(uint32_t bar, uint8_t rgb[3]) {
    static constexpr uint8_t kRgb[ColourBars::kBars][3] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255},
                                                           {0, 255, 0},     {255, 0, 255},   {255, 0, 0},
                                                           {0, 0, 255},     {0, 0, 0}};
    std::memcpy(rgb, kRgb[bar % ColourBars::kBars], 3);
}

uint32_t ColourBars::BarAt(uint32_t x, uint64_t index) const {
    const double shiftBars = std::floor(static_cast<double>(index) / fps_ / kBarSeconds);
    const double barWidth = static_cast<double>(width_) / kBars;
    // Example: width 640, 30 fps, frame 45: shift is 3, bar width 80, column 100 gives 1 - 3 = -2,
    // which wraps to 6, blue.
    const double bar = std::floor((x + 0.5) / barWidth) - shiftBars;
    const double wrapped = bar - kBars * std::floor(bar / kBars);
    return static_cast<uint32_t>(wrapped) % kBars;
}

void ColourBars::RenderFrame(uint64_t index, uint8_t* rgbaBottomUp) const {
    if (width_ == 0 || height_ == 0) return;
    uint8_t* row = rgbaBottomUp;
    for (uint32_t x = 0; x < width_; ++x) {
        ColourBarRgb(BarAt(x, index), row + size_t{x} * 4);
        row[size_t{x} * 4 + 3] = 255;
    }
    for (uint32_t y = 1; y < height_; ++y) std::memcpy(rgbaBottomUp + size_t{y} * width_ * 4, row, size_t{width_} * 4);
}

}  // namespace vrk::headless
