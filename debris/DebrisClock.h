// The debris layer's per-frame counters: the hash seed every simulation stage of a frame
// shares, and the particle clock the draw animates with.
#pragma once

#include <cmath>
#include <cstdint>

namespace debris {

// Repeats every 9973 debris frames; n is the frame counter after this frame's increment.
inline float DebrisSeed(uint32_t n) { return float(n % 9973u) * 0.61803f + 1.0f; }

// Seconds, kept below 4096 so the float keeps enough precision for the twinkle.
inline float AdvanceParticleClock(float clock, float dt) { return std::fmod(clock + dt, 4096.0f); }

}  // namespace debris
