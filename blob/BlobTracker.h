// Keeps up to sixteen tracks with stable ids over the detection runs: nearest-centre
// matching within 0.12 uv, smoothed boxes, presence that rises and fades. Plain C++, no GL.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "blob/BlobDetector.h"

struct BlobTrack {
    float box[4] = {0, 0, 0, 0};     // smoothed x0, y0, x1, y1: what the effect sees
    float target[4] = {0, 0, 0, 0};  // box of the detection last matched
    float alpha = 0;                 // presence 0..1
    float area = 0;
    float age = 0;  // seconds, 1/60 per update
    int32_t id = 0;
    int32_t misses = 0;
};

class BlobTracker {
public:
    static constexpr size_t kMaxTracks = 16;
    static constexpr float kMatchDistance = 0.12f;

    BlobTracker();

    // One update: match, add new tracks, smooth, remove the faded. blobSmooth is the
    // `Blob_Smooth` value, 0 (fast) to 1 (slow).
    void Update(const std::vector<BlobDetection>& detections, float blobSmooth);

    const std::vector<BlobTrack>& Tracks() const { return tracks_; }
    int32_t NextId() const { return nextId_; }

private:
    std::vector<BlobTrack> tracks_;
    std::vector<uint8_t> taken_;
    int32_t nextId_ = 1;
};
