// One PNG tiling chosen frames of a render, left to right and top to bottom, at full size.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vrk::headless::cli {

// The chosen 1-based frame numbers, or `count` spread evenly from the first frame to the last.
std::vector<uint32_t> SheetFrameNumbers(const std::vector<uint32_t>& chosen, uint32_t frames, uint32_t count = 6);

class ContactSheet {
public:
    // columns 0: as close to three across as the count allows.
    ContactSheet(uint32_t tileWidth, uint32_t tileHeight, size_t tiles, uint32_t columns);

    // Tile `slot` (0-based) from a frame of tileWidth * tileHeight RGBA8, bottom row first.
    void Place(size_t slot, const uint8_t* rgbaBottomUp);
    bool Write(const std::string& path, std::string* error) const;

    uint32_t Width() const { return tileWidth_ * columns_; }
    uint32_t Height() const { return tileHeight_ * rows_; }

private:
    uint32_t tileWidth_, tileHeight_;
    uint32_t columns_, rows_;
    std::vector<uint8_t> pixels_;  // bottom row first, transparent where no tile lands
};

}  // namespace vrk::headless::cli
