// Whether the host's output holds exactly the picture of its first input: what a plugin shows
// while it passes the input through unchanged (until its programs for new settings are ready,
// for one). Both are read back from GL, so the answer is what the host would show.
#pragma once

#include "headless/HostDriver.h"

#include <cstdint>
#include <vector>

namespace vrk::headless {

class PlainInputProbe {
public:
    // Needs an RGBA8 output and at least one input texture of the output's size; false otherwise.
    // Leaves the output bound for reading and texture unit 0 empty, as the host state has them.
    bool OutputIsPlainInput(HostDriver& driver);

private:
    std::vector<uint8_t> output_;
    std::vector<uint8_t> input_;  // the whole padded texture
};

}  // namespace vrk::headless
