// Resolving "Name=value" from a user into a parameter index and the float a host sends.
#include "headless/ParameterLookup.h"

#include "ffgl/FFGLAbi.h"

#include <gtest/gtest.h>

namespace vrk::headless {
namespace {

std::vector<ParameterInfo> Table() {
    std::vector<ParameterInfo> t(4);
    t[0] = {0, "Edge_Smooth", "Edge Smooth", FF_TYPE_STANDARD, 0.5f, "", true, 0.0f, 1.0f, {}, ""};
    t[1] = {1, "Material", "Material", FF_TYPE_OPTION, 0.0f, "", true, 0.0f, 2.0f,
            {{"Plasma", 0.0f}, {"Glass", 1.0f}, {"2", 2.0f}}, ""};
    t[2] = {2, "Mode", "Blend Mode", FF_TYPE_OPTION, 0.0f, "", true, 0.0f, 1.0f, {{"Add", 10.0f}, {"Screen", 20.0f}}, ""};
    // A display name equal to another parameter's name: the exact name must win.
    t[3] = {3, "Glow", "Mode", FF_TYPE_STANDARD, 0.0f, "", true, 0.0f, 1.0f, {}, ""};
    return t;
}

struct LookupCase {
    const char* assignment;
    bool ok;
    uint32_t index;
    float value;
    const char* errorPart;  // for failures: a piece of the one-line error
};

void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.assignment; }

class ParameterLookupTest : public ::testing::TestWithParam<LookupCase> {};

TEST_P(ParameterLookupTest, Resolves) {
    const LookupCase& c = GetParam();
    std::string error;
    const std::optional<ParameterAssignment> a = ResolveParameterAssignment(Table(), c.assignment, &error);
    if (c.ok) {
        ASSERT_TRUE(a.has_value()) << error;
        EXPECT_EQ(a->index, c.index);
        EXPECT_EQ(a->value, c.value);
    } else {
        EXPECT_FALSE(a.has_value());
        EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << "one line";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParameterLookupTest,
    ::testing::Values(
        LookupCase{"Edge_Smooth=0.3", true, 0, 0.3f, ""},
        LookupCase{"Edge Smooth=0.3", true, 0, 0.3f, ""},            // display name
        LookupCase{"Edge_Smooth=-1e-2", true, 0, -0.01f, ""},        // no clamping to the range
        LookupCase{"Edge_Smooth=7", true, 0, 7.0f, ""},
        LookupCase{"Material=Glass", true, 1, 1.0f, ""},             // option label
        LookupCase{"Material=1", true, 1, 1.0f, ""},                 // option by number
        LookupCase{"Material=2", true, 1, 2.0f, ""},                 // label "2" and number agree
        LookupCase{"Blend Mode=Screen", true, 2, 20.0f, ""},         // the option's value, not its index
        LookupCase{"Mode=Add", true, 2, 10.0f, ""},                  // name beats another's display name
        LookupCase{"Glow=0.5", true, 3, 0.5f, ""},
        LookupCase{"Material=glass", false, 0, 0, "has no option \"glass\""},  // labels are exact
        LookupCase{"Edge_Smooth=abc", false, 0, 0, "bad number \"abc\""},
        LookupCase{"Edge_Smooth=0.3x", false, 0, 0, "bad number"},
        LookupCase{"Edge_Smooth=", false, 0, 0, "bad number"},
        LookupCase{"Edge_Smooth= 1", false, 0, 0, "bad number"},
        LookupCase{"Edge_Smooth=nan", false, 0, 0, "bad number"},
        LookupCase{"Edge_Smooth=inf", false, 0, 0, "bad number"},
        LookupCase{"Edge_Smooth=1e99", false, 0, 0, "bad number"},
        LookupCase{"edge_smooth=1", false, 0, 0, "unknown parameter \"edge_smooth\""},
        LookupCase{"Nope=1", false, 0, 0, "unknown parameter \"Nope\""},
        LookupCase{"Edge_Smooth", false, 0, 0, "not Name=value"}));

TEST(ParameterLookupErrorTest, UnknownOptionListsTheChoices) {
    std::string error;
    EXPECT_FALSE(ResolveParameterAssignment(Table(), "Material=Wood", &error));
    EXPECT_NE(error.find("\"Plasma\", \"Glass\", \"2\""), std::string::npos) << error;
}

}  // namespace
}  // namespace vrk::headless
