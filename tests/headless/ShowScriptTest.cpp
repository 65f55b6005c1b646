// The scripted shows: the lightning's settings are looked up by name and label, any other plugin
// gets other values of its own switches first, and every show ends with a resize and a second
// instance.
#include "headless/cli/ShowScript.h"

#include "ffgl/FFGLAbi.h"

#include <gtest/gtest.h>

namespace vrk::headless::cli {
namespace {

// A ranged number parameter whose range defaults to 0 to 1.
ParameterInfo Standard(uint32_t index, const char* name, float value, float lo = 0.0f, float hi = 1.0f) {
    ParameterInfo p;
    p.index = index;
    p.name = name;
    p.type = FF_TYPE_STANDARD;
    p.defaultValue = value;
    p.hasRange = true;
    p.rangeMin = lo;
    p.rangeMax = hi;
    return p;
}

// Labels get the values 0, 1, 2 by position, so a label is sent as its index in this list.
ParameterInfo Option(uint32_t index, const char* name, std::vector<const char*> labels, float value) {
    ParameterInfo p;
    p.index = index;
    p.name = name;
    p.type = FF_TYPE_OPTION;
    p.defaultValue = value;
    for (size_t k = 0; k < labels.size(); ++k) p.options.push_back({labels[k], static_cast<float>(k)});
    return p;
}

// Neither a range nor options, as for boolean, text or event parameters.
ParameterInfo Typed(uint32_t index, const char* name, uint32_t type, float value = 0.0f) {
    ParameterInfo p;
    p.index = index;
    p.name = name;
    p.type = type;
    p.defaultValue = value;
    return p;
}

std::vector<ParameterInfo> LightningLike() {
    // Out of order and with "Sparks" not where its position would guess it.
    return {Standard(0, "Volume_3D", 0.0f), Option(1, "Material", {"None", "Sand", "Sparks", "Gas"}, 0.0f),
            Standard(2, "Studio_3D", 0.0f), Standard(3, "Debris", 0.35f), Standard(4, "Glow", 0.7f)};
}

// The show is instantiate at the given size, two parameter steps, a resize to double (640x360 to
// 1280x720), then a second instance. Indices are found by name: "Sparks" is label 2 of Material at
// index 1. Studio_3D (index 2) is sent before Volume_3D (index 0), so the order follows the
// script, not the index.
TEST(ShowScriptTest, TheLightningsShowSendsItsSettingsByNameAndLabel) {
    const std::vector<ShowStep> show = LightningShow(LightningLike(), 640, 360);
    ASSERT_EQ(show.size(), 5u);
    EXPECT_EQ(show[0].action, ShowAction::Instantiate);
    EXPECT_EQ(show[0].width, 640u);
    EXPECT_EQ(show[0].height, 360u);
    EXPECT_EQ(show[1].action, ShowAction::SetParameters);
    EXPECT_EQ(show[1].label, "Material=Sparks, Debris=1");
    ASSERT_EQ(show[1].settings.size(), 2u);
    EXPECT_EQ(show[1].settings[0].index, 1u);
    EXPECT_EQ(show[1].settings[0].value, 2.0f);
    EXPECT_EQ(show[1].settings[1].index, 3u);
    EXPECT_EQ(show[1].settings[1].value, 1.0f);
    EXPECT_EQ(show[2].label, "Studio_3D=1, Volume_3D=1");
    ASSERT_EQ(show[2].settings.size(), 2u);
    EXPECT_EQ(show[2].settings[0].index, 2u);
    EXPECT_EQ(show[2].settings[1].index, 0u);
    EXPECT_EQ(show[3].action, ShowAction::Resize);
    EXPECT_EQ(show[3].label, "resize (23) to 1280x720");
    EXPECT_EQ(show[3].width, 1280u);
    EXPECT_EQ(show[3].height, 720u);
    EXPECT_EQ(show[4].action, ShowAction::SecondInstance);
}

// Without the "Sparks" label or without Studio_3D, LightningShow returns nothing. ShowFor then
// gives the four-step generic show, doubling 64x32 to 128x64. Given the full table, ShowFor still
// picks the lightning show.
TEST(ShowScriptTest, APluginWithoutTheLightningsParametersGetsTheGenericShow) {
    std::vector<ParameterInfo> noSparks = LightningLike();
    noSparks[1] = Option(1, "Material", {"None", "Sand"}, 0.0f);
    EXPECT_TRUE(LightningShow(noSparks, 64, 32).empty());
    std::vector<ParameterInfo> noStudio = LightningLike();
    noStudio.erase(noStudio.begin() + 2);
    EXPECT_TRUE(LightningShow(noStudio, 64, 32).empty());

    const std::vector<ShowStep> show = ShowFor(noSparks, 64, 32);
    ASSERT_EQ(show.size(), 4u);
    // Material moves from None to Sand, and both 3D switches move from 0 to their far end 1.
    // Debris and Glow are left out because three parameters are already moved.
    EXPECT_EQ(show[1].label, "Material=Sand, Volume_3D=1, Studio_3D=1");
    EXPECT_EQ(show[2].label, "resize (23) to 128x64");
    EXPECT_EQ(ShowFor(LightningLike(), 64, 32)[1].label, "Material=Sparks, Debris=1");
}

// Switches first, then up to three in all; each moved to a value it does not have; types a host
// does not move with a number are left alone.
TEST(ShowScriptTest, TheGenericShowMovesSwitchesFirstToOtherValues) {
    struct Case {
        const char* name;
        std::vector<ParameterInfo> table;
        const char* label;  // nullptr: no parameter step
        std::vector<float> values;
    };
    // In the first case, the boolean Invert goes from 1 to 0 and the option Mode goes from A to B,
    // in index order. Only then does Gain, the lowest-indexed number, go from 0.2 to 1, and the
    // limit of three leaves Size and Blur alone. Low = 0.2 in -1 to 1 is nearer 1, so it goes to
    // -1. High = 7 in 0 to 8 goes to 0.
    const std::vector<Case> cases = {
        {"switches before numbers",
         {Standard(0, "Gain", 0.2f), Typed(1, "Invert", FF_TYPE_BOOLEAN, 1.0f), Option(2, "Mode", {"A", "B"}, 0.0f),
          Standard(3, "Size", 0.9f), Standard(4, "Blur", 0.5f)},
         "Invert=0, Mode=B, Gain=1",
         {0.0f, 1.0f, 1.0f}},
        {"the last option wraps to the first", {Option(0, "Mode", {"A", "B", "C"}, 2.0f)}, "Mode=A", {0.0f}},
        {"numbers go to the farther end of their range",
         {Standard(0, "Low", 0.2f, -1.0f, 1.0f), Standard(1, "High", 7.0f, 0.0f, 8.0f)},
         "Low=-1, High=0",
         {-1.0f, 0.0f}},
        {"text, events and single options stay",
         {Typed(0, "Caption", FF_TYPE_TEXT), Typed(1, "Flash", FF_TYPE_EVENT), Option(2, "Only", {"One"}, 0.0f)},
         nullptr,
         {}},
    };
    for (const Case& c : cases) {
        const std::vector<ShowStep> show = GenericShow(c.table, 32, 16);
        ASSERT_FALSE(show.empty()) << c.name;
        EXPECT_EQ(show.front().action, ShowAction::Instantiate) << c.name;
        EXPECT_EQ(show.back().action, ShowAction::SecondInstance) << c.name;
        // A parameter step exists only as the second of four steps. The text, event and one-label
        // table must produce no such step.
        const bool moves = show.size() == 4 && show[1].action == ShowAction::SetParameters;
        ASSERT_EQ(moves, c.label != nullptr) << c.name;
        if (!moves) continue;
        EXPECT_EQ(show[1].label, c.label) << c.name;
        ASSERT_EQ(show[1].settings.size(), c.values.size()) << c.name;
        for (size_t k = 0; k < c.values.size(); ++k) EXPECT_EQ(show[1].settings[k].value, c.values[k]) << c.name;
    }
}

}  // namespace
}  // namespace vrk::headless::cli
