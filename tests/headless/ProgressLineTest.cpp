/*
 * Checks the text a long run prints while it works. FormatProgress builds the count, rate and
 * time-left text, and ProgressBar builds the filled bar. ProgressLine writes them to a stream only
 * when told it is a terminal, redrawing in place and clearing at Finish.
 */
#include "headless/cli/ProgressLine.h"

#include <gtest/gtest.h>

#include <sstream>

namespace vrk::headless::cli {
namespace {

TEST(ProgressLineTest, FormatsFramesRateAndTimeLeft) {
    EXPECT_EQ(FormatProgress(0, 60, 0.0), "frame 0/60");
    // 12 frames in 1 s is 12.0 fps, and the 48 frames left at that rate take 4 s. With zero
    // seconds elapsed, no rate or estimate is shown.
    EXPECT_EQ(FormatProgress(12, 60, 1.0), "frame 12/60  12.0 fps  4 s left");
    EXPECT_EQ(FormatProgress(60, 60, 2.0), "frame 60/60  30.0 fps  0 s left");
    // One frame in 4 s shows as 0.2 fps, and the 2 frames left take 8 s.
    EXPECT_EQ(FormatProgress(1, 3, 4.0), "frame 1/3  0.2 fps  8 s left");
    EXPECT_EQ(FormatProgress(0, 100, 0.0, "cycle"), "cycle 0/100");
    // A unit other than frame shows its rate as "/s" instead of "fps".
    EXPECT_EQ(FormatProgress(25, 100, 10.0, "cycle"), "cycle 25/100  2.5/s  30 s left");
}

TEST(ProgressLineTest, BarFillsInProportion) {
    EXPECT_EQ(ProgressBar(0, 60, 10), "[..........]");
    EXPECT_EQ(ProgressBar(30, 60, 10), "[#####.....]");
    EXPECT_EQ(ProgressBar(59, 60, 10), "[#########.]");
    EXPECT_EQ(ProgressBar(60, 60, 10), "[##########]");
    // A count past the total fills the bar without overflowing it.
    EXPECT_EQ(ProgressBar(70, 60, 4), "[####]");
}

TEST(ProgressLineTest, SilentWhenNotATerminal) {
    std::ostringstream out;
    ProgressLine line(out, false, 3);
    for (uint64_t k = 1; k <= 3; ++k) line.Update(k);
    line.Finish();
    EXPECT_EQ(out.str(), "");
}

TEST(ProgressLineTest, RedrawsInPlaceAndClearsAtTheEnd) {
    std::ostringstream out;
    ProgressLine line(out, true, 2);
    line.Update(2);  // the last frame is always drawn
    line.Finish();
    const std::string text = out.str();
    EXPECT_EQ(text.front(), '\r');
    EXPECT_NE(text.find("[" + std::string(ProgressLine::kBarWidth, '#') + "] frame 2/2"), std::string::npos);
    // The line is redrawn with carriage returns only and never ends with a newline.
    EXPECT_EQ(text.back(), '\r');
    EXPECT_EQ(text.find('\n'), std::string::npos);
}

}  // namespace
}  // namespace vrk::headless::cli
