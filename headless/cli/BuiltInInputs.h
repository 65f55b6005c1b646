// The built-in pictures for the inputs a plugin takes: the built-in clip as the first input, the
// colour bars as a mixer's second. A source gets nothing, and nothing is drawn for it.
#pragma once

#include "headless/ColourBars.h"
#include "headless/HostDriver.h"
#include "headless/SyntheticClip.h"

#include <cstdint>
#include <vector>

namespace vrk::headless::cli {

class BuiltInInputs {
public:
    BuiltInInputs(uint32_t width, uint32_t height, double fps)
        : clip_(width, height, fps), bars_(width, height, fps), picture_(size_t{width} * height * 4) {}

    // Frame `frame` of each picture into the driver's inputs. The size must be the driver's.
    void Upload(HostDriver& driver, uint64_t frame);
    double Fps() const { return clip_.Fps(); }

private:
    SyntheticClip clip_;
    ColourBars bars_;
    std::vector<uint8_t> picture_;
};

}  // namespace vrk::headless::cli
