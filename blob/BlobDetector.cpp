/*
 * Turns a float field, or its cell sums, into ranked regions. Detect sums the cells on the CPU
 * into sums_ and hands them to DetectCells. DetectCells thresholds each cell's mean into
 * occupancy_, lets Label flood-fill 4-connected regions with an explicit stack, then sorts and
 * trims the list. The member vectors keep their capacity between runs, and occupancy_, cols_ and
 * rows_ stay readable after a run.
 */
#include "blob/BlobDetector.h"

#include <algorithm>

int BlobsToKeep(float maxBlobs) {
    // For example, 2.4 gives int(2.9) = 2, 15.6 gives 16.1 and keeps 16, and 0.3 gives 0.8 and
    // keeps 1.
    const float rounded = maxBlobs + 0.5f;
    if (!(rounded >= 1.0f)) return 1;  // also NaN
    if (rounded >= float(BlobDetector::kMaxKept)) return BlobDetector::kMaxKept;
    return int(rounded);
}

void BlobDetector::SumCells(const float* pixels, int width, int height, int channel, std::vector<float>& sums) {
    const int cols = CellColumns(width), rows = CellRows(height);
    sums.resize(size_t(cols) * size_t(rows));  // allocates only when the grid grows
    channel = std::clamp(channel, 0, 3);
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < cols; ++j) {
            float sum = 0.0f;
            for (int y = 0; y < kCell; ++y) {
                // Texel (x, y) of cell (i, j) sits at texel row i*4+y and column j*4+x. Each texel
                // is four floats, so the texel offset is multiplied by 4 before the channel is
                // added.
                const float* row = pixels + (size_t(i * kCell + y) * size_t(width) + size_t(j * kCell)) * 4;
                for (int x = 0; x < kCell; ++x) sum += row[x * 4 + channel];
            }
            sums[size_t(i) * size_t(cols) + size_t(j)] = sum;
        }
    }
}

void BlobDetector::Detect(const float* pixels, int width, int height, int channel, float threshold, float maxBlobs,
                          std::vector<BlobDetection>& out) {
    // With no pixels, sums_ is left untouched and DetectCells gets null, which clears the output
    // and zeroes the occupancy but finds nothing.
    if (pixels) SumCells(pixels, width, height, channel, sums_);
    DetectCells(pixels ? sums_.data() : nullptr, CellColumns(width), CellRows(height), threshold, maxBlobs, out);
}

void BlobDetector::DetectCells(const float* sums, int cols, int rows, float threshold, float maxBlobs,
                               std::vector<BlobDetection>& out) {
    out.clear();
    cols_ = std::max(cols, 0);
    rows_ = std::max(rows, 0);
    const size_t cells = size_t(cols_) * size_t(rows_);
    occupancy_.assign(cells, 0);
    visited_.assign(cells, 0);
    // On an empty grid or with no sums, the output stays empty, but the occupancy is still sized
    // and zeroed to the grid for Occupancy().
    if (cells == 0 || !sums) return;

    // A sum that is no number (a NaN texel, or infinities of both signs) occupies nothing.
    for (size_t c = 0; c < cells; ++c) occupancy_[c] = sums[c] / float(kCell * kCell) > threshold ? 1 : 0;
    Label(out);
    // Largest first; ties are broken by position so that a run is reproducible.
    std::sort(out.begin(), out.end(), [](const BlobDetection& a, const BlobDetection& b) {
        if (a.area != b.area) return a.area > b.area;
        if (a.y0 != b.y0) return a.y0 < b.y0;
        return a.x0 < b.x0;
    });
    const size_t keep = size_t(BlobsToKeep(maxBlobs));
    if (out.size() > keep) out.resize(keep);
}

void BlobDetector::Label(std::vector<BlobDetection>& out) {
    const float gridCells = float(cols_) * float(rows_);
    // Each unvisited occupied cell starts a new region. Cells are marked visited when pushed, so
    // no cell enters the stack twice.
    for (int start = 0; start < cols_ * rows_; ++start) {
        if (!occupancy_[start] || visited_[start]) continue;
        visited_[start] = 1;
        stack_.clear();
        stack_.push_back(start);
        int count = 0;
        int minCol = cols_, maxCol = -1, minRow = rows_, maxRow = -1;
        while (!stack_.empty()) {
            const int cell = stack_.back();
            stack_.pop_back();
            const int i = cell / cols_, j = cell % cols_;
            ++count;
            minCol = std::min(minCol, j);
            maxCol = std::max(maxCol, j);
            minRow = std::min(minRow, i);
            maxRow = std::max(maxRow, i);
            // Left, right, below, above: the four direct neighbours only.
            const int neighbours[4][3] = {{j > 0, i, j - 1}, {j < cols_ - 1, i, j + 1}, {i > 0, i - 1, j}, {i < rows_ - 1, i + 1, j}};
            for (const auto& [inside, ni, nj] : neighbours) {
                if (!inside) continue;
                const int n = ni * cols_ + nj;
                if (occupancy_[n] && !visited_[n]) {
                    visited_[n] = 1;
                    stack_.push_back(n);
                }
            }
        }
        if (count < 3) continue;  // one or two cells are noise
        // On a 10 x 5 grid, a region over columns 2..4 of row 1 gives x0 0.2, x1 0.5, y0 0.2 and
        // y1 0.4; its three cells give area 3/50 = 0.06.
        out.push_back({float(minCol) / float(cols_), float(minRow) / float(rows_), float(maxCol + 1) / float(cols_),
                       float(maxRow + 1) / float(rows_), float(count) / gridCells});
    }
}
