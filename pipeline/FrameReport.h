// What the last frame decided: sizes, scale, clocks and where the main pass drew. Kept by
// the frame for diagnostics and tests; reading it costs nothing.
#pragma once

#include "pipeline/FrameMath.h"

namespace pipeline {

enum class MainTarget { Host, Scaled, Debris };

struct FrameReport {
    bool inputUnchanged = false;  // programs the settings need were still being built
    float renderScale = 1.0f;
    RenderSize render;
    Size field;
    float dt = 1.0f / 60.0f;  // this frame's step, after the measurement
    float beatClock = 0.0f;
    bool bigOutput = false;
    bool inertiaPrefiltered = false;
    bool stabilised = false;
    MainTarget mainTarget = MainTarget::Host;
    int mainVariant = -1;  // the key of the main program variant drawn; -1 for the general program
    Size stabilisedSize;
    Size pre;
    Size state;
    Size history;
    int echoSlots[4] = {0, 0, 0, 0};
    float echoAge[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

}  // namespace pipeline
