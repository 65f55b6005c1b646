// Conversions at the file boundary. FFGL textures hold premultiplied colour; image and video
// files hold straight colour (PNG, APNG, GIF) or none at all (H.264). All functions work in
// place on RGBA8 pixels and round to the nearest value (halves up), so a premultiplied picture
// written straight and read back premultiplies to exactly the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace vrk::headless {

struct Rgb8 {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb8&) const = default;
};

// Straight -> premultiplied: c * a / 255.
void PremultiplyRgba8(uint8_t* rgba, size_t pixels);
// Premultiplied -> straight: c * 255 / a (at most 255); transparent pixels become (0, 0, 0, 0).
void UnpremultiplyRgba8(uint8_t* rgba, size_t pixels);
// Premultiplied -> opaque: c + background * (255 - a) / 255, alpha 255.
void CompositeOverRgba8(uint8_t* rgba, size_t pixels, Rgb8 background);

// How a premultiplied frame goes into a file: over the background when one is given or the
// file has no alpha (then over black), otherwise straight.
void PrepareForFile(uint8_t* rgba, size_t pixels, bool fileHasAlpha, std::optional<Rgb8> background);

// "#RRGGBB", "RRGGBB", "R,G,B" (0 to 255 each) or black, white, grey/gray.
std::optional<Rgb8> ParseColour(const std::string& text);

}  // namespace vrk::headless
