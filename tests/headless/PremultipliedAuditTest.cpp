// The output audit on small pictures: what a premultiplied picture allows and each way it fails.
#include "headless/PremultipliedAudit.h"

#include <gtest/gtest.h>

#include <limits>

namespace vrk::headless {
namespace {

TEST(PremultipliedAudit, AcceptsValidPixelsAndNamesTheFirstBadOne) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    struct Case {
        float pixel[4];
        bool valid;
    };
    const Case cases[] = {
        {{0, 0, 0, 0}, true},         {{1, 1, 1, 1}, true},       {{0.25f, 0.5f, 0, 0.5f}, true},
        {{0.5f, 0, 0, 0.25f}, false},  // colour brighter than its alpha
        {{0, 0, 0, 1.1f}, false},     {{-0.1f, 0, 0, 1}, false},  {{kNaN, 0, 0, 1}, false},
        {{0, 0, 0, kNaN}, false},     {{0, kInf, 0, 1}, false},   {{0.5f + 1.0f / 1024, 0, 0, 0.5f}, true},  // rounding
    };
    for (const Case& c : cases) {
        // The case's pixel at (1, 0) of a 2 x 1 picture whose other pixel is valid.
        const std::vector<float> picture{0.1f, 0.1f, 0.1f, 0.2f, c.pixel[0], c.pixel[1], c.pixel[2], c.pixel[3]};
        const std::string audit = AuditPremultiplied(picture, 2, 1);
        if (c.valid) {
            EXPECT_EQ(audit, "") << c.pixel[0] << " " << c.pixel[3];
        } else {
            EXPECT_EQ(audit.rfind("1 bad pixels; first at (1, 0)", 0), 0u) << audit;
        }
    }
    EXPECT_NE(AuditPremultiplied(std::vector<float>(7), 2, 1), "");  // wrong size
}

}  // namespace
}  // namespace vrk::headless
