/*
 * Builds the scripted shows as lists of ShowStep: an instantiate at the given size, a settings
 * step, then a resize and a second instance, both at twice the size. LightningShow resolves two
 * fixed sets of name=value texts through ResolveParameterAssignment and gives an empty list when
 * either fails to resolve. ShowFor then falls back to GenericShow, which picks the parameters and
 * their new values itself through OtherValue.
 */
#include "headless/cli/ShowScript.h"

#include "ffgl/FFGLAbi.h"

#include <cstdio>
#include <optional>

namespace vrk::headless::cli {
namespace {

// The cap on parameters GenericShow moves, counted over both of its passes.
constexpr size_t kGenericSettings = 3;

std::string SizeText(uint32_t width, uint32_t height) { return std::to_string(width) + "x" + std::to_string(height); }

// %g keeps up to six significant digits and drops trailing zeros: 1.0f gives "1", 0.25f gives
// "0.25".
std::string Number(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

ShowStep InstantiateStep(uint32_t width, uint32_t height) {
    return {ShowAction::Instantiate, "instantiate (18) at " + SizeText(width, height), {}, width, height};
}

ShowStep ResizeStep(uint32_t width, uint32_t height) {
    return {ShowAction::Resize, "resize (23) to " + SizeText(width, height), {}, width, height};
}

ShowStep SecondInstanceStep(uint32_t width, uint32_t height) {
    return {ShowAction::SecondInstance, "second instance (18) next to the first", {}, width, height};
}

// "Name=value" lines resolved against the table, as one step; empty label when one does not resolve.
ShowStep SettingsStep(const std::vector<ParameterInfo>& table, const std::vector<std::string>& assignments) {
    ShowStep step{ShowAction::SetParameters, "", {}, 0, 0};
    std::string label;
    for (const std::string& text : assignments) {
        std::string error;
        const std::optional<ParameterAssignment> assignment = ResolveParameterAssignment(table, text, &error);
        // A value-initialised step, whose empty label is what LightningShow checks; the resolver's
        // error text is dropped.
        if (!assignment) return {};
        step.settings.push_back(*assignment);
        label += (label.empty() ? "" : ", ") + text;
    }
    step.label = label;
    return step;
}

// Another legal value than the default, with how a user would type it; none for parameters a
// host does not move with a number (text, file, buffer, and events, which are momentary).
std::optional<std::pair<float, std::string>> OtherValue(const ParameterInfo& p) {
    if (IsTextParameterType(p.type) || p.type == FF_TYPE_BUFFER || p.type == FF_TYPE_EVENT) return std::nullopt;
    if (p.type == FF_TYPE_OPTION) {
        if (p.options.size() < 2) return std::nullopt;
        size_t current = 0;
        for (size_t i = 0; i < p.options.size(); ++i)
            if (p.options[i].value == p.defaultValue) current = i;
        // Wraps to the first option: with values 0, 1, 2 and default 2 the pick is 0.
        const ParameterOption& next = p.options[(current + 1) % p.options.size()];
        return std::pair{next.value, next.label};
    }
    if (p.type == FF_TYPE_BOOLEAN) {
        const float flipped = p.defaultValue >= 0.5f ? 0.0f : 1.0f;
        return std::pair{flipped, Number(flipped)};
    }
    const float lo = p.hasRange ? p.rangeMin : 0.0f, hi = p.hasRange ? p.rangeMax : 1.0f;
    // Negated so that an empty, reversed or NaN range gives no value.
    if (!(lo < hi)) return std::nullopt;
    // The end farther from the default, hi on a tie: range 0..1 with default 0.3 gives 1, with
    // default 0.8 gives 0.
    const float far = p.defaultValue - lo > hi - p.defaultValue ? lo : hi;
    return std::pair{far, Number(far)};
}

}  // namespace

std::vector<ShowStep> LightningShow(const std::vector<ParameterInfo>& table, uint32_t width, uint32_t height) {
    const ShowStep sparks = SettingsStep(table, {"Material=Sparks", "Debris=1"});
    const ShowStep studio = SettingsStep(table, {"Studio_3D=1", "Volume_3D=1"});
    if (sparks.label.empty() || studio.label.empty()) return {};
    return {InstantiateStep(width, height), sparks, studio, ResizeStep(width * 2, height * 2),
            SecondInstanceStep(width * 2, height * 2)};
}

std::vector<ShowStep> GenericShow(const std::vector<ParameterInfo>& table, uint32_t width, uint32_t height) {
    ShowStep settings{ShowAction::SetParameters, "", {}, 0, 0};
    // The first pass takes only options and booleans, the second only the rest, so no parameter is
    // taken twice.
    for (const bool switches : {true, false}) {
        for (const ParameterInfo& p : table) {
            // Checked per parameter, so the second pass adds nothing once the first has filled
            // three.
            if (settings.settings.size() == kGenericSettings) break;
            if ((p.type == FF_TYPE_OPTION || p.type == FF_TYPE_BOOLEAN) != switches) continue;
            const auto other = OtherValue(p);
            if (!other) continue;
            settings.settings.push_back({p.index, other->first});
            settings.label += (settings.label.empty() ? "" : ", ") + p.name + "=" + other->second;
        }
    }
    std::vector<ShowStep> steps{InstantiateStep(width, height)};
    // With nothing movable, the show goes straight from the instantiate to the resize.
    if (!settings.settings.empty()) steps.push_back(settings);
    steps.push_back(ResizeStep(width * 2, height * 2));
    steps.push_back(SecondInstanceStep(width * 2, height * 2));
    return steps;
}

std::vector<ShowStep> ShowFor(const std::vector<ParameterInfo>& table, uint32_t width, uint32_t height) {
    std::vector<ShowStep> steps = LightningShow(table, width, height);
    return steps.empty() ? GenericShow(table, width, height) : steps;
}

}  // namespace vrk::headless::cli
