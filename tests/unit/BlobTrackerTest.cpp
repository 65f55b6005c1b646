// The blob tracker over sequences of detection runs: the 0.12 gate, who takes a contested
// detection, presence rising and fading, smoothing, ids that are never reused.
#include <gtest/gtest.h>

#include <cmath>

#include "blob/BlobTracker.h"

namespace {

// A detection with its centre at (x, y) and the given half size.
BlobDetection At(float x, float y, float half = 0.0f, float area = 0.1f) {
    // Half 0 gives a zero-size box at the centre; area defaults to 0.1.
    return {x - half, y - half, x + half, y + half, area};
}

}  // namespace

// The second update moves the detection by dx. Below 0.12 it continues track 1. At 0.12 or more,
// track 1 records a miss and the detection opens track 2. Ids start at 1.
TEST(BlobTracker, MatchingGateIsStrictlyBelowPointTwelve) {
    struct Case {
        float dx;
        size_t tracks;
        int32_t firstMisses;
    } cases[] = {{0.12f, 2, 1}, {0.1199f, 1, 0}, {0.0f, 1, 0}, {0.3f, 2, 1}};
    for (const Case& c : cases) {
        BlobTracker tracker;
        tracker.Update({At(0.0f, 0.5f)}, 0.7f);
        tracker.Update({At(c.dx, 0.5f)}, 0.7f);
        ASSERT_EQ(tracker.Tracks().size(), c.tracks) << c.dx;
        EXPECT_EQ(tracker.Tracks()[0].misses, c.firstMisses) << c.dx;
        EXPECT_EQ(tracker.Tracks()[0].id, 1);
        if (c.tracks == 2) {
            EXPECT_EQ(tracker.Tracks()[1].id, 2) << "the unmatched detection starts a new track";
        }
    }
}

TEST(BlobTracker, TheOlderTrackTakesAContestedDetection) {
    BlobTracker tracker;
    // The older track chooses first: track 1 takes a detection 0.05 away from it, even though
    // track 2 is only 0.01 away.
    tracker.Update({At(0.30f, 0.5f), At(0.36f, 0.5f)}, 0.0f);  // tracks 1 at 0.30, 2 at 0.36
    ASSERT_EQ(tracker.Tracks().size(), 2u);
    // One detection nearer to track 2: the older track 1 still takes it, track 2 misses.
    tracker.Update({At(0.35f, 0.5f)}, 0.0f);
    EXPECT_EQ(tracker.Tracks()[0].misses, 0);
    EXPECT_FLOAT_EQ(tracker.Tracks()[0].target[0], 0.35f);
    EXPECT_EQ(tracker.Tracks()[1].misses, 1);
    // With a second detection in reach, track 2 takes its next-nearest free one.
    tracker.Update({At(0.35f, 0.5f), At(0.42f, 0.5f)}, 0.0f);
    EXPECT_FLOAT_EQ(tracker.Tracks()[0].target[0], 0.35f);
    EXPECT_FLOAT_EQ(tracker.Tracks()[1].target[0], 0.42f);
    EXPECT_EQ(tracker.Tracks()[1].misses, 0);
}

// Presence after n matched updates is 1 - 0.8^n (0.2, then 0.36), and age grows by 1/60 per
// update. Misses one to three do not lower presence, later misses do, and the 21st consecutive
// miss removes the track.
TEST(BlobTracker, PresenceRisesThenFadesAndTheTrackGoesAtTheTwentyFirstMiss) {
    BlobTracker tracker;
    for (int n = 1; n <= 30; ++n) {
        tracker.Update({At(0.5f, 0.5f)}, 0.7f);
        ASSERT_EQ(tracker.Tracks().size(), 1u);
        EXPECT_NEAR(tracker.Tracks()[0].alpha, 1.0f - std::pow(0.8f, float(n)), 1e-5) << n;
        EXPECT_NEAR(tracker.Tracks()[0].age, n / 60.0f, 1e-5);
    }
    const float full = tracker.Tracks()[0].alpha;
    for (int miss = 1; miss <= 20; ++miss) {
        tracker.Update({}, 0.7f);
        ASSERT_EQ(tracker.Tracks().size(), 1u) << "still there after miss " << miss;
        EXPECT_EQ(tracker.Tracks()[0].misses, miss);
        if (miss <= 3) {
            EXPECT_GE(tracker.Tracks()[0].alpha, full) << "no fading before the fourth miss";
        } else {
            EXPECT_LT(tracker.Tracks()[0].alpha, full);
        }
    }
    tracker.Update({}, 0.7f);
    EXPECT_TRUE(tracker.Tracks().empty()) << "removed at the 21st consecutive miss";
    tracker.Update({At(0.5f, 0.5f)}, 0.7f);
    ASSERT_EQ(tracker.Tracks().size(), 1u);
    EXPECT_EQ(tracker.Tracks()[0].id, 2) << "ids are never reused";
}

// k is the fraction of the remaining way the box moves per update. Smoothing 0 gives 0.7, 1 gives
// 0.08 and 0.7 gives 0.266, so at 0.7 box[0] goes from 0.4 to 0.4266. Out-of-range smoothing acts
// as the nearest end (5 as 1, -1 as 0), and NaN acts as 0.7.
TEST(BlobTracker, BoxesFollowTheirTargetsBySmoothing) {
    struct Case {
        float smooth, k;
    } cases[] = {{0.0f, 0.7f}, {1.0f, 0.08f}, {0.7f, 0.266f}, {5.0f, 0.08f}, {-1.0f, 0.7f}, {NAN, 0.266f}};
    for (const Case& c : cases) {
        BlobTracker tracker;
        tracker.Update({At(0.5f, 0.5f, 0.1f)}, c.smooth);
        tracker.Update({At(0.6f, 0.5f, 0.1f)}, c.smooth);  // the target moves 0.1 right
        const BlobTrack& t = tracker.Tracks()[0];
        EXPECT_NEAR(t.box[0], 0.4f + 0.1f * c.k, 1e-6) << c.smooth;
        EXPECT_NEAR(t.box[2], 0.6f + 0.1f * c.k, 1e-6) << c.smooth;
        EXPECT_FLOAT_EQ(t.box[1], 0.4f) << c.smooth;
    }
}

TEST(BlobTracker, NeverMoreThanSixteenTracks) {
    BlobTracker tracker;
    std::vector<BlobDetection> many;
    // Twenty points 0.2 apart on a 5 x 4 grid. Only 16 open tracks, and NextId 17 shows that the
    // four left over take no id.
    for (int i = 0; i < 20; ++i) many.push_back(At(0.02f + 0.2f * float(i % 5), 0.1f + 0.2f * float(i / 5)));
    tracker.Update(many, 0.7f);
    ASSERT_EQ(tracker.Tracks().size(), 16u);
    EXPECT_EQ(tracker.Tracks().back().id, 16);
    EXPECT_EQ(tracker.NextId(), 17);
}
