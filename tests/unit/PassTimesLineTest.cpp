// The pass-time report line (the GL side runs in the gl_pass_times tests).
#include <gtest/gtest.h>

#include "pipeline/PassTimers.h"

TEST(PassTimesLine, EightLabelsInPassOrderWithThreeDecimals) {
    const double means[8] = {0.1234, 1.0, 0.0, 2.5006, 10.0, 12.3456, 0.0004, 0.0006};
    EXPECT_EQ(FormatPassTimesLine(means),
              "passes ms: stab 0.123 fields 1.000 hist 0.000 pre 2.501 state 10.000 main 12.346 blit 0.000 "
              "debris 0.001\n");
}
