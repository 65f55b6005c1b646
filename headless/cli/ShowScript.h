// The scripted show that `vrkhost check` and the show benchmark play: what a VJ does to an effect
// in front of an audience. Each step is one action followed by frames.
#pragma once

#include "headless/ParameterLookup.h"
#include "headless/PluginDescription.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vrk::headless::cli {

enum class ShowAction {
    Instantiate,     // the first instance, at width x height
    SetParameters,   // sent to the first instance
    Resize,          // host objects and the first instance to width x height
    SecondInstance,  // another instance next to the first; both are drawn from then on
};

struct ShowStep {
    ShowAction action = ShowAction::Instantiate;
    std::string label;  // what a report says happened: "Material=Sparks, Debris=1"
    std::vector<ParameterAssignment> settings;
    uint32_t width = 0, height = 0;
};

// Vrk Lightning's show: instantiate; Material=Sparks with Debris=1; Studio_3D and Volume_3D to 1;
// a resize to twice the size; a second instance. Empty when the table lacks one of those names
// or labels.
std::vector<ShowStep> LightningShow(const std::vector<ParameterInfo>& table, uint32_t width, uint32_t height);

// Any plugin's: the same, with up to three of its own parameters moved to other values in place
// of the lightning's settings. Options and booleans come first: they are what switches code paths.
std::vector<ShowStep> GenericShow(const std::vector<ParameterInfo>& table, uint32_t width, uint32_t height);

// The lightning's show where the table has its parameters, the generic one otherwise.
std::vector<ShowStep> ShowFor(const std::vector<ParameterInfo>& table, uint32_t width, uint32_t height);

}  // namespace vrk::headless::cli
