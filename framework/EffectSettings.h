// The switches an effect sets in its constructor, before SetupEffect, and never again.
#pragma once

#include <cstdint>

struct PreSettings {
    bool on = false;
    float scale = 0.5f;
    double pixelBudget = 1036800.0;
    int32_t fixedWidth = 0;  // 0: sized from the render size
    int32_t fixedHeight = 0;
};

struct StateSettings {
    bool on = false;
    float scale = 1.0f;
    int32_t runsPerFrame = 1;
};

struct HistorySettings {
    int32_t count = 0;  // past frames kept, 0 (off) to 4
    float scale = 0.5f;
    float defaultInterval = 0.1f;  // seconds between captures without a `Delay` parameter
};
