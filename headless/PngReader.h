// Reads a PNG as RGBA8, bottom row first (GL order), whatever its colour type.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vrk::headless {

struct RgbaImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgbaBottomUp;  // width * height * 4
};

bool ReadPngRgba8(const std::string& path, RgbaImage* image, std::string* error);

}  // namespace vrk::headless
