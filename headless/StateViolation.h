// One thing a plugin call did wrong that the host noticed: GL state left changed, a GL error left
// pending, or a broken calling convention.
#pragma once

#include <cstdint>
#include <string>

namespace vrk::headless {

struct StateViolation {
    uint64_t frame = 0;  // 1-based frame the call belonged to; 0 outside the frame loop
    std::string call;    // "process (17)"
    std::string what;    // "texture unit 3: texture 7 bound (expected 0)"
    bool glState = true; // false: a broken call convention (a write past a buffer), not GL state

    // "frame 4, process (17): texture unit 3: texture 7 bound (expected 0)"
    std::string ToString() const {
        std::string text = frame > 0 ? "frame " + std::to_string(frame) + ", " : std::string();
        return text + call + ": " + what;
    }
};

}  // namespace vrk::headless
