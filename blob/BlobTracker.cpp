#include "blob/BlobTracker.h"

#include <algorithm>
#include <cmath>

namespace {

float CentreDistance(const float box[4], const BlobDetection& d) {
    const float dx = (box[0] + box[2]) * 0.5f - (d.x0 + d.x1) * 0.5f;
    const float dy = (box[1] + box[3]) * 0.5f - (d.y0 + d.y1) * 0.5f;
    return std::sqrt(dx * dx + dy * dy);
}

void SetBox(float box[4], const BlobDetection& d) {
    box[0] = d.x0;
    box[1] = d.y0;
    box[2] = d.x1;
    box[3] = d.y1;
}

}  // namespace

BlobTracker::BlobTracker() {
    tracks_.reserve(kMaxTracks);
    taken_.reserve(64);
}

void BlobTracker::Update(const std::vector<BlobDetection>& detections, float blobSmooth) {
    taken_.assign(detections.size(), 0);

    // Older tracks choose first; each takes its nearest free detection within the gate.
    for (BlobTrack& track : tracks_) {
        int best = -1;
        float bestDistance = kMatchDistance;
        for (size_t d = 0; d < detections.size(); ++d) {
            if (taken_[d]) continue;
            const float distance = CentreDistance(track.target, detections[d]);
            if (distance < bestDistance) {
                bestDistance = distance;
                best = int(d);
            }
        }
        if (best < 0) {
            ++track.misses;
            continue;
        }
        SetBox(track.target, detections[size_t(best)]);
        track.area = detections[size_t(best)].area;
        track.misses = 0;
        taken_[size_t(best)] = 1;
    }

    for (size_t d = 0; d < detections.size(); ++d) {
        if (taken_[d] || tracks_.size() >= kMaxTracks) continue;
        BlobTrack track;
        SetBox(track.box, detections[d]);
        SetBox(track.target, detections[d]);
        track.area = detections[d].area;
        track.id = nextId_++;
        tracks_.push_back(track);
    }

    // A host may send any value: outside 0..1 the box would overshoot and run away, and a NaN
    // would stay in every box for good. The slider's own range is the useful one.
    const float smooth = std::isnan(blobSmooth) ? 0.7f : std::clamp(blobSmooth, 0.0f, 1.0f);
    const float k = 0.7f - 0.62f * smooth;
    for (BlobTrack& track : tracks_) {
        for (int c = 0; c < 4; ++c) track.box[c] += (track.target[c] - track.box[c]) * k;
        const float goal = track.misses > 3 ? 0.0f : 1.0f;
        track.alpha += (goal - track.alpha) * 0.2f;
        track.age += 1.0f / 60.0f;
    }

    tracks_.erase(std::remove_if(tracks_.begin(), tracks_.end(),
                                 [](const BlobTrack& t) { return t.misses > 3 && t.alpha < 0.02f; }),
                  tracks_.end());
}
