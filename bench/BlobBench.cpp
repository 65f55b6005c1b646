// Blob detection plus tracking on a 480 x 270 field with 1, 8 and 16 regions: the CPU cost
// the blob layer adds to a frame once a copy has arrived, from the cell sums the GPU makes
// (what the layer reads back) and from the whole field (while the GPU's program is built).
#include <benchmark/benchmark.h>

#include <vector>

#include "blob/BlobDetector.h"
#include "blob/BlobTracker.h"

namespace {

constexpr int kW = 480, kH = 270;

// `regions` squares of 24 x 24 texels on a 4 x 4 layout, mask value 1 in every channel.
std::vector<float> FieldWithRegions(int regions) {
    std::vector<float> field(size_t(kW) * kH * 4, 0.0f);
    for (int r = 0; r < regions; ++r) {
        const int x0 = 20 + (r % 4) * 112, y0 = 16 + (r / 4) * 64;
        for (int y = y0; y < y0 + 24; ++y)
            for (int x = x0; x < x0 + 24; ++x)
                for (int c = 0; c < 4; ++c) field[(size_t(y) * kW + size_t(x)) * 4 + size_t(c)] = 1.0f;
    }
    return field;
}

void BM_DetectAndTrack(benchmark::State& state) {
    const std::vector<float> field = FieldWithRegions(int(state.range(0)));
    BlobDetector detector;
    BlobTracker tracker;
    std::vector<BlobDetection> detections;
    for (auto _ : state) {
        detector.Detect(field.data(), kW, kH, 0, 0.5f, 16.0f, detections);
        tracker.Update(detections, 0.7f);
        benchmark::DoNotOptimize(tracker.Tracks().data());
    }
    state.counters["regions"] = double(detections.size());
}

void BM_DetectCellsAndTrack(benchmark::State& state) {
    const std::vector<float> field = FieldWithRegions(int(state.range(0)));
    std::vector<float> sums;
    BlobDetector::SumCells(field.data(), kW, kH, 0, sums);
    const int cols = BlobDetector::CellColumns(kW), rows = BlobDetector::CellRows(kH);
    BlobDetector detector;
    BlobTracker tracker;
    std::vector<BlobDetection> detections;
    for (auto _ : state) {
        detector.DetectCells(sums.data(), cols, rows, 0.5f, 16.0f, detections);
        tracker.Update(detections, 0.7f);
        benchmark::DoNotOptimize(tracker.Tracks().data());
    }
    state.counters["regions"] = double(detections.size());
}

BENCHMARK(BM_DetectAndTrack)->Arg(1)->Arg(8)->Arg(16)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DetectCellsAndTrack)->Arg(1)->Arg(8)->Arg(16)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
