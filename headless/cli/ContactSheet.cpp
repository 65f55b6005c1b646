/*
 * Chooses which frames of a render go on a contact sheet and assembles them into one RGBA8 image,
 * bottom row first, that is written as a PNG. A ContactSheet is sized once from the tile size and
 * tile count; Place copies each frame into its slot, and any slot never placed stays zero, so
 * transparent.
 */
#include "headless/cli/ContactSheet.h"

#include "headless/PngWriter.h"

#include <algorithm>
#include <cstring>

namespace vrk::headless::cli {

std::vector<uint32_t> SheetFrameNumbers(const std::vector<uint32_t>& chosen, uint32_t frames, uint32_t count) {
    if (!chosen.empty()) return chosen;
    std::vector<uint32_t> numbers;
    const uint32_t n = std::min(count, frames);
    for (uint32_t i = 0; i < n; ++i)
        numbers.push_back(n == 1 ? 1 : 1 + static_cast<uint32_t>((uint64_t{frames - 1} * i + (n - 1) / 2) / (n - 1)));
    return numbers;
}

ContactSheet::ContactSheet(uint32_t tileWidth, uint32_t tileHeight, size_t tiles, uint32_t columns)
    : tileWidth_(tileWidth), tileHeight_(tileHeight) {
    const uint32_t count = static_cast<uint32_t>(std::max<size_t>(tiles, 1));
    columns_ = columns > 0 ? std::min(columns, count) : std::min(count, 3u);
    rows_ = (count + columns_ - 1) / columns_;
    pixels_.assign(size_t{Width()} * Height() * 4, 0);
}

void ContactSheet::Place(size_t slot, const uint8_t* rgbaBottomUp) {
    const uint32_t column = static_cast<uint32_t>(slot % columns_);
    const uint32_t row = static_cast<uint32_t>(slot / columns_);  // from the top
    if (row >= rows_) return;
    const size_t tileRow = size_t{tileWidth_} * 4;
    // Rows are stored bottom first, so the top row of slots lands at the highest rows of the
    // buffer.
    const uint32_t baseY = (rows_ - 1 - row) * tileHeight_;  // the tile's bottom row in the sheet
    for (uint32_t y = 0; y < tileHeight_; ++y)
        std::memcpy(&pixels_[(size_t{baseY + y} * Width() + size_t{column} * tileWidth_) * 4],
                    rgbaBottomUp + y * tileRow, tileRow);
}

bool ContactSheet::Write(const std::string& path, std::string* error) const {
    return WritePngRgba8(path, Width(), Height(), pixels_.data(), error);
}

}  // namespace vrk::headless::cli
