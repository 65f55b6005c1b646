// Finds the connected regions of a thresholded analysis field on a grid of 4 x 4 texel
// cells. Plain C++ with no GL, so it can be tested and measured on its own. Its buffers are
// kept between runs: in steady state a run allocates nothing.
#pragma once

#include <cstdint>
#include <vector>

// One region of one detection run, in field uv (0..1, y up); x1 and y1 are the far edges of
// the last cells. area = cells of the region / cells of the grid.
struct BlobDetection {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    float area = 0;
};

class BlobDetector {
public:
    static constexpr int kCell = 4;
    static constexpr int kMaxKept = 16;

    // pixels: width * height texels of four floats, bottom row first. channel: 0..3.
    // Regions of three or more 4-connected occupied cells, largest first, at most
    // round(maxBlobs) of them (1..16). A cell is occupied when its mean is above threshold.
    void Detect(const float* pixels, int width, int height, int channel, float threshold, float maxBlobs,
                std::vector<BlobDetection>& out);
    // The same from the cells' sums (SumCells), cols x rows of them, row 0 at the bottom: what
    // the GPU reduces a field to, so that only the sums are read back.
    void DetectCells(const float* sums, int cols, int rows, float threshold, float maxBlobs,
                     std::vector<BlobDetection>& out);

    // The grid of a width x height field: width / 4 columns and height / 4 rows (none when
    // either is below 4); texel rows and columns past them are not used.
    static int CellColumns(int width) { return width >= kCell ? width / kCell : 0; }
    static int CellRows(int height) { return height >= kCell ? height / kCell : 0; }
    // One float per cell: the channel's sixteen texels added one at a time to 0, rows bottom up
    // and each row left to right. The order is part of the result (float addition does not
    // regroup), and the GPU's reduction adds in the same one.
    static void SumCells(const float* pixels, int width, int height, int channel, std::vector<float>& sums);

    // The occupancy of the last run, one byte per cell (row 0 at the bottom), for tests.
    const std::vector<uint8_t>& Occupancy() const { return occupancy_; }
    int Columns() const { return cols_; }
    int Rows() const { return rows_; }

private:
    void Label(std::vector<BlobDetection>& out);

    int cols_ = 0;
    int rows_ = 0;
    std::vector<float> sums_;
    std::vector<uint8_t> occupancy_;
    std::vector<int32_t> visited_;
    std::vector<int32_t> stack_;
};

// int(maxBlobs + 0.5) limited to 1..16; a value that is not a number keeps one.
int BlobsToKeep(float maxBlobs);
