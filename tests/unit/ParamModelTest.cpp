// Parameter values, option selection and the uniform declarations made from a parameter list.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ffgl/ffglqs/Param.h"
#include "ffgl/ffglqs/UniformCode.h"

using namespace ffglqs;

namespace {
// NaN and the two infinities are sent as option values and as hues below, to check that each lands
// on the first option or on red.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();
}  // namespace

// Readers round an option's value, so the selection rounds too and a value that rounds past
// the list falls back like any other.
TEST(ParamOption, SelectsTheNearestOptionAndFallsBackToFirst) {
    // Each case holds the value sent, what GetValue must then return, and the index that must be
    // selected. With four options, 2.7 is kept as sent and rounds to 3 ("D"). 3.5 rounds to 4,
    // past the list, so it is stored as 0 and "A" is selected. Negatives, even -0.3, are stored as
    // 0.
    struct Case {
        float sent;
        float stored;
        size_t selected;
    } cases[] = {
        {2.0f, 2.0f, 2},  {7.0f, 0.0f, 0},   {2.7f, 2.7f, 3},    {1.5f, 1.5f, 2},   {0.49f, 0.49f, 0},
        {3.4f, 3.4f, 3},  {3.5f, 0.0f, 0},   {3.999f, 0.0f, 0},  {4.0f, 0.0f, 0},   {-0.3f, 0.0f, 0},
        {-0.7f, 0.0f, 0}, {-1.0f, 0.0f, 0},  {kNaN, 0.0f, 0},    {kInf, 0.0f, 0},   {-kInf, 0.0f, 0},
        {1e30f, 0.0f, 0}, {0.0f, 0.0f, 0},
    };
    // One option is reused for every case. Each SetValue replaces the whole selection, so no case
    // depends on the one before it.
    auto option = ParamOption::Create("Mode", {"A", "B", "C", "D"}, 1);
    for (const Case& c : cases) {
        option->SetValue(c.sent);
        EXPECT_EQ(option->GetValue(), c.stored) << "sent " << c.sent;
        EXPECT_EQ(option->GetSelectedIndex(), c.selected) << "sent " << c.sent;
        // Labels are single letters from 'A', so this checks that the label follows the selected
        // index, including the fallback to "A".
        EXPECT_EQ(option->GetCurrentLabel(), std::string(1, char('A' + c.selected))) << "sent " << c.sent;
    }
}

// A default index inside the list is stored as its float. Index 5 with two options is stored as 0
// and shows "A". An empty list stores 0 and gives an empty label.
TEST(ParamOption, DefaultIndexPastTheListGivesZero) {
    EXPECT_EQ(ParamOption::Create("Mode", {"A", "B"}, 1)->GetValue(), 1.0f);
    auto past = ParamOption::Create("Mode", {"A", "B"}, 5);
    EXPECT_EQ(past->GetValue(), 0.0f);
    EXPECT_EQ(past->GetCurrentLabel(), "A");
    auto empty = ParamOption::Create("Empty", {}, 0);
    EXPECT_EQ(empty->GetValue(), 0.0f);
    empty->SetValue(0.0f);
    EXPECT_EQ(empty->GetCurrentLabel(), "");
}

// Unlike an option, a range keeps values outside its bounds, such as -3 and 250 with bounds 0..2,
// and keeps the default 0.92 as given.
TEST(ParamRange, StoresWhatIsSentWithoutClampOrScale) {
    auto p = ParamRange::Create("Gain", 0.92f, {0.0f, 2.0f});
    EXPECT_EQ(p->GetValue(), 0.92f);
    for (float v : {1.5f, -3.0f, 250.0f, 0.0f}) {
        p->SetValue(v);
        EXPECT_EQ(p->GetValue(), v);
    }
}

// A red, green, blue run becomes one vec3 named after its red parameter. A hue, saturation,
// brightness, alpha run becomes one vec4 named after its hue. A run that breaks off, or is cut
// short by the end of the list, declares each member as a float. Boolean and event give bool,
// integer and text give float, and a buffer declares nothing.
TEST(UniformDeclarations, FollowTheGroupingRules) {
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, FFUInt32>> params;
        const char* expected;
    } cases[] = {
        {"range and option", {{"Gain", FF_TYPE_STANDARD}, {"Mode", FF_TYPE_OPTION}},
         "uniform float Gain;\nuniform float Mode;\n"},
        {"rgb triple", {{"Tint", FF_TYPE_RED}, {"TintG", FF_TYPE_GREEN}, {"TintB", FF_TYPE_BLUE}, {"After", FF_TYPE_STANDARD}},
         "uniform vec3 Tint;\nuniform float After;\n"},
        {"hsva quadruple",
         {{"Col", FF_TYPE_HUE}, {"S", FF_TYPE_SATURATION}, {"B", FF_TYPE_BRIGHTNESS}, {"A", FF_TYPE_ALPHA}},
         "uniform vec4 Col;\n"},
        {"broken triple falls back to floats", {{"R", FF_TYPE_RED}, {"G", FF_TYPE_GREEN}, {"X", FF_TYPE_STANDARD}},
         "uniform float R;\nuniform float G;\nuniform float X;\n"},
        {"triple cut by the end of the list", {{"R", FF_TYPE_RED}, {"G", FF_TYPE_GREEN}},
         "uniform float R;\nuniform float G;\n"},
        {"bool, event, buffer, integer, text",
         {{"On", FF_TYPE_BOOLEAN}, {"Hit", FF_TYPE_EVENT}, {"Fft", FF_TYPE_BUFFER}, {"N", FF_TYPE_INTEGER}, {"T", FF_TYPE_TEXT}},
         "uniform bool On;\nuniform bool Hit;\nuniform float N;\nuniform float T;\n"},
        {"empty list", {}, ""},
    };
    for (const Case& c : cases) {
        ParamList list;
        // Every parameter gets the default 0, so only the names and types reach the declarations.
        for (auto [name, type] : c.params) list.push_back(Param::Create(name, type, 0.0f));
        EXPECT_EQ(DeclareParamUniforms(list), c.expected) << c.what;
    }
}

// Hue 1 wraps to the red of hue 0, and zero saturation gives grey at the value. Worked case: h
// 0.25 is halfway through the yellow-to-green sector. Green takes v = 0.8, blue takes v(1 - s) =
// 0.4, and red falls to 0.8(1 - 0.5·0.5) = 0.6.
TEST(HsvToRgb, SixSectorsAndHueOneIsZero) {
    struct Case {
        float h, s, v;
        Rgb rgb;
    } cases[] = {
        {0.0f, 1.0f, 1.0f, {1, 0, 0}},          {1.0f / 6, 1.0f, 1.0f, {1, 1, 0}}, {2.0f / 6, 1.0f, 1.0f, {0, 1, 0}},
        {3.0f / 6, 1.0f, 1.0f, {0, 1, 1}},      {4.0f / 6, 1.0f, 1.0f, {0, 0, 1}}, {5.0f / 6, 1.0f, 1.0f, {1, 0, 1}},
        {1.0f, 1.0f, 1.0f, {1, 0, 0}},          {0.5f, 0.0f, 0.4f, {0.4f, 0.4f, 0.4f}},
        {1.0f / 12, 1.0f, 1.0f, {1, 0.5f, 0}},  {0.25f, 0.5f, 0.8f, {0.6f, 0.8f, 0.4f}},
        {kNaN, 1.0f, 1.0f, {1, 0, 0}},
    };
    // The tolerance of 1e-5 absorbs the float rounding of hues such as 1/6.
    for (const Case& c : cases) {
        Rgb got = HsvToRgb(c.h, c.s, c.v);
        EXPECT_NEAR(got.r, c.rgb.r, 1e-5) << c.h << " " << c.s << " " << c.v;
        EXPECT_NEAR(got.g, c.rgb.g, 1e-5) << c.h << " " << c.s << " " << c.v;
        EXPECT_NEAR(got.b, c.rgb.b, 1e-5) << c.h << " " << c.s << " " << c.v;
    }
}
