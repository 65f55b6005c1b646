// Blob detection on small occupancy grids, and its labelling against OpenCV's connected
// components on random grids.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "blob/BlobDetector.h"

namespace {

// A field whose 4 x 4 cells follow a picture: '#' cells hold `value` in every channel, '.'
// cells 0. The first string is the top row. extraRows texel rows are added above the grid.
struct Field {
    // Texel dimensions; pixels holds four floats per texel, row by row with row 0 at the bottom,
    // at index (y * width + x) * 4 + c.
    int width = 0, height = 0;
    std::vector<float> pixels;
};

// Each grid character becomes a 4 x 4 block of texels, so {"##..", "...."} gives a 16 x 8 field
// whose filled cells cover texel rows 4 to 7. An empty grid gives a 0 x 0 field.
Field FieldFrom(const std::vector<std::string>& rowsTopFirst, float value = 1.0f, int extraRows = 0) {
    Field f;
    const int rows = int(rowsTopFirst.size());
    const int cols = rows ? int(rowsTopFirst[0].size()) : 0;
    f.width = cols * 4;
    // The extra rows end up above the grid: the cells fill texel rows 0 to rows * 4 - 1, and
    // everything higher stays 0.
    f.height = rows * 4 + extraRows;
    f.pixels.assign(size_t(f.width) * f.height * 4, 0.0f);
    for (int i = 0; i < rows; ++i) {
        // For two strings, i = 0 reads the second string, which is the bottom row.
        const std::string& line = rowsTopFirst[size_t(rows - 1 - i)];  // row 0 is the bottom
        for (int j = 0; j < cols; ++j) {
            if (line[size_t(j)] != '#') continue;
            for (int y = 4 * i; y < 4 * i + 4; ++y)
                for (int x = 4 * j; x < 4 * j + 4; ++x)
                    for (int c = 0; c < 4; ++c) f.pixels[(size_t(y) * f.width + x) * 4 + c] = value;
        }
    }
    return f;
}

// A fresh detector on each call, so nothing carries over from one case to the next.
std::vector<BlobDetection> Detect(const Field& f, float threshold = 0.5f, float maxBlobs = 16.0f) {
    BlobDetector detector;
    std::vector<BlobDetection> out;
    detector.Detect(f.pixels.data(), f.width, f.height, 0, threshold, maxBlobs, out);
    return out;
}

}  // namespace

// Expected corners and areas are fractions of the whole grid. The L sits in a 4 x 2 grid and spans
// columns 0 to 1 and both rows, so x runs 0 to 2/4, y runs 0 to 1, and it holds 3 of 8 cells. The
// two-cell case shows that a region needs three cells. The corner touch shows that diagonal
// neighbours stay apart.
TEST(BlobDetector, RegionsOnSmallGrids) {
    struct Expected {
        float x0, y0, x1, y1, area;
    };
    struct Case {
        const char* what;
        std::vector<std::string> grid;
        std::vector<Expected> expected;
    } cases[] = {
        {"two cells are dropped", {"##..", "...."}, {}},
        {"an L of three is kept", {"#...", "##.."}, {{0, 0, 0.5f, 1, 3.0f / 8}}},
        {"a line of three is kept", {"....", ".###"}, {{0.25f, 0, 1, 0.5f, 3.0f / 8}}},
        {"a corner touch makes two regions", {"###...", "...###"}, {{0, 0.5f, 0.5f, 1, 0.25f}, {0.5f, 0, 1, 0.5f, 0.25f}}},
        {"largest first", {"#.###", "#.###", "#...."}, {{0.4f, 1.0f / 3, 1, 1, 6.0f / 15}, {0, 0, 0.2f, 1, 3.0f / 15}}},
        {"an empty field", {"....", "...."}, {}},
    };
    for (const Case& c : cases) {
        const auto got = Detect(FieldFrom(c.grid));
        ASSERT_EQ(got.size(), c.expected.size()) << c.what;
        // Equal areas have no fixed order: find each expected region by its corner.
        for (const Expected& e : c.expected) {
            auto it = std::find_if(got.begin(), got.end(), [&](const BlobDetection& d) { return d.x0 == e.x0 && d.y0 == e.y0; });
            ASSERT_NE(it, got.end()) << c.what << ": no region at " << e.x0 << "," << e.y0;
            EXPECT_FLOAT_EQ(it->x1, e.x1) << c.what;
            EXPECT_FLOAT_EQ(it->y1, e.y1) << c.what;
            EXPECT_FLOAT_EQ(it->area, e.area) << c.what;
        }
        // Detections must come in order of non-increasing area.
        for (size_t i = 1; i < got.size(); ++i) EXPECT_GE(got[i - 1].area, got[i].area) << c.what;
    }
}

// Every texel of a filled cell is 0.5, so the cell's mean equals the threshold at 0.5 and lies
// above it at 0.49. Only the second call finds the line.
TEST(BlobDetector, ThresholdIsStrict) {
    const std::vector<std::string> line = {"###."};
    EXPECT_TRUE(Detect(FieldFrom(line, 0.5f), 0.5f).empty()) << "a mean equal to the threshold is empty";
    EXPECT_EQ(Detect(FieldFrom(line, 0.5f), 0.49f).size(), 1u);
}

TEST(BlobDetector, TopRowReachesOneWhenTheHeightIsNotAMultipleOfFour) {
    // The grid fills texels 0 to 11, and the extra rows 12 to 14 stay 0. The filled top row still
    // spans y 2/3 to 1, so coordinates are in whole cell rows.
    const auto got = Detect(FieldFrom({"###", "...", "..."}, 1.0f, 3));  // 15 texel rows, 3 cell rows
    ASSERT_EQ(got.size(), 1u);
    EXPECT_FLOAT_EQ(got[0].y0, 2.0f / 3);
    EXPECT_FLOAT_EQ(got[0].y1, 1.0f);
}

TEST(BlobDetector, MaxBlobsIsRounded) {
    // Regions of 5, 4 and 3 cells, and a single cell that never counts.
    const Field distinct = FieldFrom({"#####.####.###", "..............", "#............."});
    struct Case {
        float maxBlobs;
        size_t kept;
    } cases[] = {{1.0f, 1}, {1.4f, 1}, {1.5f, 2}, {2.49f, 2}, {3.0f, 3}, {0.0f, 1}, {-5.0f, 1}, {40.0f, 3}};
    // maxBlobs rounds half up: 1.4 keeps 1 and 1.5 keeps 2. It keeps at least one at 0 or below,
    // and it is capped by the three regions that exist.
    for (const Case& c : cases) EXPECT_EQ(Detect(distinct, 0.5f, c.maxBlobs).size(), c.kept) << c.maxBlobs;
    const auto largest = Detect(distinct, 0.5f, 1.0f);
    ASSERT_EQ(largest.size(), 1u);
    // The 14 x 3 grid has 42 cells, so the five-cell region has area 5/42.
    EXPECT_FLOAT_EQ(largest[0].area, 5.0f / 42);
}

TEST(BlobDetector, FieldsSmallerThanOneCellFindNothing) {
    BlobDetector detector;
    // out starts with a stale detection to show that each call clears it. Three texels in either
    // direction is less than one cell.
    std::vector<BlobDetection> out{{0, 0, 1, 1, 1}};
    std::vector<float> pixels(3 * 100 * 4, 1.0f);
    detector.Detect(pixels.data(), 3, 100, 0, 0.5f, 16, out);
    EXPECT_TRUE(out.empty());
    detector.Detect(pixels.data(), 100, 3, 0, 0.5f, 16, out);
    EXPECT_TRUE(out.empty());
    detector.Detect(nullptr, 0, 0, 0, 0.5f, 16, out);
    EXPECT_TRUE(out.empty());
}

TEST(BlobDetector, LabellingAgreesWithOpenCV) {
    std::mt19937 random(1234);
    int compared = 0;
    for (int trial = 0; trial < 300; ++trial) {
        // Grids of 6 to 15 columns and 5 to 12 rows, filled at a density of 0.25 to 0.64.
        const int cols = 6 + int(random() % 10), rows = 5 + int(random() % 8);
        const float density = 0.25f + float(random() % 40) / 100.0f;
        std::vector<std::string> grid(size_t(rows), std::string(size_t(cols), '.'));
        cv::Mat cells(rows, cols, CV_8U, cv::Scalar(0));
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c)
                if (unit(random) < density) {
                    grid[size_t(r)][size_t(c)] = '#';
                    cells.at<uint8_t>(rows - 1 - r, c) = 1;  // OpenCV row 0 is the grid's bottom row
                }
        cv::Mat labels, stats, centroids;
        // Connectivity 4 keeps diagonal neighbours apart, as the detector does. Label 0 is the
        // background, and components under three cells are dropped to match the detector.
        const int n = cv::connectedComponentsWithStats(cells, labels, stats, centroids, 4, CV_32S);
        std::multiset<std::tuple<int, int, int, int, int>> expected;  // area, x0, y0, x1, y1 in cells
        for (int l = 1; l < n; ++l) {
            const int area = stats.at<int>(l, cv::CC_STAT_AREA);
            if (area < 3) continue;
            const int x0 = stats.at<int>(l, cv::CC_STAT_LEFT), y0 = stats.at<int>(l, cv::CC_STAT_TOP);
            expected.insert({area, x0, y0, x0 + stats.at<int>(l, cv::CC_STAT_WIDTH),
                             y0 + stats.at<int>(l, cv::CC_STAT_HEIGHT)});
        }
        if (expected.size() > size_t(BlobDetector::kMaxKept)) continue;  // more than one run keeps
        const auto got = Detect(FieldFrom(grid));
        std::multiset<std::tuple<int, int, int, int, int>> found;
        // Turns fractions back into cell units; for example, x0 = 0.25 on a 12-column grid rounds
        // to 3. Multisets compare regardless of the order among equal areas.
        for (const BlobDetection& d : got)
            found.insert({int(std::lround(d.area * cols * rows)), int(std::lround(d.x0 * cols)), int(std::lround(d.y0 * rows)),
                          int(std::lround(d.x1 * cols)), int(std::lround(d.y1 * rows))});
        EXPECT_EQ(found, expected) << "trial " << trial;
        ++compared;
    }
    // Ensures the kMaxKept skip still leaves a real share of the 300 trials compared.
    EXPECT_GT(compared, 100);
}
