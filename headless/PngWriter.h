// Writes RGBA8 pixels as a PNG. Pixels come bottom row first (GL order); the file's first row is
// the picture's top, as every image viewer expects.
#pragma once

#include <cstdint>
#include <string>

namespace vrk::headless {

bool WritePngRgba8(const std::string& path, uint32_t width, uint32_t height, const uint8_t* rgbaBottomUp,
                   std::string* error);

}  // namespace vrk::headless
