// Checks a float read-back of a plugin's output: every value finite, alpha within 0..1 and each
// colour channel within 0..alpha, as a premultiplied picture must be for a host to composite it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vrk::headless {

// Empty when every pixel is valid; otherwise the first bad pixel and how many there are.
// `rgba` is width * height * 4 floats, bottom row first; `slack` allows filtering rounding.
std::string AuditPremultiplied(const std::vector<float>& rgba, uint32_t width, uint32_t height, float slack = 1.0f / 512.0f);

}  // namespace vrk::headless
