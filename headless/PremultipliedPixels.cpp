/*
 * Converts RGBA8 pixels in place between premultiplied and straight colour, or flattens them over
 * a background, using rounded integer division. The two per-alpha lookup tables are built once on
 * first use and shared by every call. ParseColour turns a colour argument into the background that
 * PrepareForFile takes.
 */
#include "headless/PremultipliedPixels.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace vrk::headless {
namespace {

// round(value / divisor) for non-negative integers, halves up.
constexpr uint32_t DivideRounded(uint32_t value, uint32_t divisor) { return (2 * value + divisor) / (2 * divisor); }

// Every (alpha, channel) pair worked out once: a lookup costs less than a division per channel.
struct ConversionTables {
    uint8_t premultiplied[256][256];
    uint8_t straight[256][256];
};

const ConversionTables& Tables() {
    // A function-local static is initialised once even with concurrent callers; the two tables
    // take 128 KiB together.
    static const ConversionTables* const tables = [] {
        auto* t = new ConversionTables;
        for (uint32_t a = 0; a < 256; ++a)
            for (uint32_t c = 0; c < 256; ++c) {
                t->premultiplied[a][c] = static_cast<uint8_t>(DivideRounded(c * a, 255));
                // Alpha 0 has no colour left to recover. The clamp covers colour above alpha:
                // a=128, c=64 gives 128, while a=10, c=20 would give 510 and becomes 255.
                t->straight[a][c] = a == 0 ? 0 : static_cast<uint8_t>(std::min<uint32_t>(DivideRounded(c * 255u, a), 255));
            }
        return t;
    }();
    return *tables;
}

std::optional<uint8_t> ParseByte(const std::string& text, int base) {
    // Rejects signs, spaces and more than three characters before strtoul runs, since strtoul
    // would accept a leading sign or whitespace.
    if (text.empty() || text.size() > 3) return std::nullopt;
    for (char c : text)
        if (!(base == 16 ? std::isxdigit(static_cast<unsigned char>(c)) : std::isdigit(static_cast<unsigned char>(c))))
            return std::nullopt;
    const unsigned long value = std::strtoul(text.c_str(), nullptr, base);
    if (value > 255) return std::nullopt;
    return static_cast<uint8_t>(value);
}

}  // namespace

void PremultiplyRgba8(uint8_t* rgba, size_t pixels) {
    const ConversionTables& tables = Tables();
    for (uint8_t* p = rgba; p != rgba + pixels * 4; p += 4) {
        // The alpha-255 row maps every value to itself, so skipping those pixels changes no
        // result.
        if (p[3] == 255) continue;  // camera footage: nearly every pixel
        const uint8_t* row = tables.premultiplied[p[3]];
        p[0] = row[p[0]];
        p[1] = row[p[1]];
        p[2] = row[p[2]];
    }
}

void UnpremultiplyRgba8(uint8_t* rgba, size_t pixels) {
    const ConversionTables& tables = Tables();
    for (uint8_t* p = rgba; p != rgba + pixels * 4; p += 4) {
        if (p[3] == 255) continue;
        const uint8_t* row = tables.straight[p[3]];
        p[0] = row[p[0]];
        p[1] = row[p[1]];
        p[2] = row[p[2]];
    }
}

void CompositeOverRgba8(uint8_t* rgba, size_t pixels, Rgb8 background) {
    // What shows through, per channel and alpha: background * (255 - a) / 255.
    uint8_t under[3][256];
    const uint32_t colour[3] = {background.r, background.g, background.b};
    // With a grey 128 background, alpha 0 adds 128 and alpha 255 adds 0.
    for (int c = 0; c < 3; ++c)
        for (uint32_t a = 0; a < 256; ++a) under[c][a] = static_cast<uint8_t>(DivideRounded(colour[c] * (255u - a), 255));
    for (uint8_t* p = rgba; p != rgba + pixels * 4; p += 4) {
        const uint8_t a = p[3];
        // The clamp keeps a colour above its alpha from wrapping past 255; a fully transparent
        // pixel ends up as the background itself.
        for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(std::min<uint32_t>(p[c] + uint32_t{under[c][a]}, 255));
        p[3] = 255;
    }
}

void PrepareForFile(uint8_t* rgba, size_t pixels, bool fileHasAlpha, std::optional<Rgb8> background) {
    if (fileHasAlpha && !background) UnpremultiplyRgba8(rgba, pixels);
    else CompositeOverRgba8(rgba, pixels, background.value_or(Rgb8{}));
}

std::optional<Rgb8> ParseColour(const std::string& input) {
    std::string text = input;
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The input was lowercased above, so "White" and "#FFAA00" match too.
    if (text == "black") return Rgb8{0, 0, 0};
    if (text == "white") return Rgb8{255, 255, 255};
    if (text == "grey" || text == "gray") return Rgb8{128, 128, 128};
    if (const size_t comma = text.find(','); comma != std::string::npos) {
        const size_t second = text.find(',', comma + 1);
        // Exactly two commas are accepted: a third lands in the blue part, which then fails as a
        // non-digit, so "1,2,3,4" is rejected.
        if (second == std::string::npos) return std::nullopt;
        const auto r = ParseByte(text.substr(0, comma), 10);
        const auto g = ParseByte(text.substr(comma + 1, second - comma - 1), 10);
        const auto b = ParseByte(text.substr(second + 1), 10);
        if (!r || !g || !b) return std::nullopt;
        return Rgb8{*r, *g, *b};
    }
    // The # is optional and the rest must be six hex digits, so "#ff8000" gives 255, 128, 0.
    if (!text.empty() && text[0] == '#') text.erase(0, 1);
    if (text.size() != 6) return std::nullopt;
    const auto r = ParseByte(text.substr(0, 2), 16);
    const auto g = ParseByte(text.substr(2, 2), 16);
    const auto b = ParseByte(text.substr(4, 2), 16);
    if (!r || !g || !b) return std::nullopt;
    return Rgb8{*r, *g, *b};
}

}  // namespace vrk::headless
