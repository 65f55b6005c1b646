/*
 * Scans a float RGBA read-back once, counts the pixels that break premultiplied bounds and formats
 * a report on the first of them.
 */
#include "headless/PremultipliedAudit.h"

#include <cmath>
#include <cstdio>

namespace vrk::headless {

std::string AuditPremultiplied(const std::vector<float>& rgba, uint32_t width, uint32_t height, float slack) {
    // A size mismatch is reported instead; with zero width and height and no floats, the image
    // passes.
    if (rgba.size() != size_t{width} * height * 4) return "read-back holds " + std::to_string(rgba.size()) + " floats";
    size_t bad = 0;
    size_t first = 0;
    for (size_t p = 0; p < rgba.size() / 4; ++p) {
        const float* px = &rgba[p * 4];
        const float a = px[3];
        bool ok = std::isfinite(a) && a >= -slack && a <= 1.0f + slack;
        for (int c = 0; c < 3 && ok; ++c) ok = std::isfinite(px[c]) && px[c] >= -slack && px[c] <= a + slack;
        if (!ok && bad++ == 0) first = p;
    }
    if (bad == 0) return {};
    const float* px = &rgba[first * 4];
    char text[200];
    // Coordinates come from the index with rows counted bottom-up: width 4 and index 9 give (1,
    // 2).
    std::snprintf(text, sizeof text, "%zu bad pixels; first at (%zu, %zu): %g %g %g %g", bad, first % width, first / width,
                  px[0], px[1], px[2], px[3]);
    return text;
}

}  // namespace vrk::headless
