/*
 * Checks BarPhaseAt, which turns a time in seconds and a tempo into the position within a
 * four-beat bar, in [0, 1). A bar lasts 4 * 60 / bpm seconds; at 90 bpm that is 2.667 s, so 1.0 s
 * gives 0.375. Negative times wrap forward: -0.5 s at 120 bpm is 0.75. The edge test makes sure
 * that a time just short of a bar boundary never rounds up to 1.
 */
#include "headless/BeatClock.h"

#include <gtest/gtest.h>

namespace vrk::headless {
namespace {

struct PhaseCase {
    double seconds, bpm;
    float phase;
};

// Makes the failure output name each case by its time and tempo, not by raw bytes.
void PrintTo(const PhaseCase& c, std::ostream* os) { *os << c.seconds << " s at " << c.bpm << " bpm"; }

class BarPhaseTest : public ::testing::TestWithParam<PhaseCase> {};

TEST_P(BarPhaseTest, FourBeatsPerBar) {
    EXPECT_FLOAT_EQ(BarPhaseAt(GetParam().seconds, GetParam().bpm), GetParam().phase);
}

INSTANTIATE_TEST_SUITE_P(Cases, BarPhaseTest,
                         ::testing::Values(PhaseCase{0.0, 120.0, 0.0f},    // bar start
                                           PhaseCase{0.5, 120.0, 0.25f},   // one beat in
                                           PhaseCase{1.0, 120.0, 0.5f},
                                           PhaseCase{2.0, 120.0, 0.0f},    // a bar is 2 s at 120 bpm
                                           PhaseCase{2.5, 120.0, 0.25f},
                                           PhaseCase{3.0, 60.0, 0.75f},
                                           PhaseCase{1.0, 90.0, 0.375f},
                                           PhaseCase{-0.5, 120.0, 0.75f}));  // before zero still in [0, 1)

TEST(BarPhaseEdgeTest, NeverReachesOne) {
    // At 120 bpm, 2.0 - 1e-12 s is 0.9999999999995 of a bar, which rounds to 1.0f when converted
    // to float. The function has to keep the result below one anyway.
    const float phase = BarPhaseAt(2.0 - 1e-12, 120.0);
    EXPECT_GE(phase, 0.0f);
    EXPECT_LT(phase, 1.0f);
}

}  // namespace
}  // namespace vrk::headless
