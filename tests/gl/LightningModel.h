// The lightning's seed and jag formulas evaluated on the CPU in single precision, written
// from their definitions independently of the shader, for comparing with the GPU's jag table.
#pragma once

#include <cmath>

namespace vrk::test::lightning {

inline float Fract(float x) { return x - std::floor(x); }

inline float Hash11(float p) {
    p = Fract(p * 0.1031f);
    p *= p + 33.33f;
    p *= p + p;
    return Fract(p);
}

inline float Hash21(float px, float py) {
    float qx = Fract(px * 0.1031f), qy = Fract(py * 0.1031f), qz = Fract(px * 0.1031f);
    const float d = qx * (qy + 33.33f) + qy * (qz + 33.33f) + qz * (qx + 33.33f);
    qx += d;
    qy += d;
    qz += d;
    return Fract((qx + qy) * qz);
}

inline float ValueNoise(float px, float py) {
    const float ix = std::floor(px), iy = std::floor(py), fx = Fract(px), fy = Fract(py);
    const float ux = fx * fx * (3.0f - 2.0f * fx), uy = fy * fy * (3.0f - 2.0f * fy);
    const float a = Hash21(ix, iy), b = Hash21(ix + 1.0f, iy), c = Hash21(ix, iy + 1.0f), d = Hash21(ix + 1.0f, iy + 1.0f);
    const float bottom = a + (b - a) * ux, top = c + (d - c) * ux;
    return bottom + (top - bottom) * uy;
}

inline float SmoothStep(float e0, float e1, float x) {
    float t = (x - e0) / (e1 - e0);
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    return t * t * (3.0f - 2.0f * t);
}

// The flicker tick folded into its period, keeping its sign.
inline float FoldedTick(float tick, float period) { return tick - period * std::trunc(tick / period); }

inline float BoltSeed(float tick, int bolt) { return tick * 7.1f + float(bolt) * 3.3f; }

// Seed of a table row: the trunk uses the bolt's seed, branch b the seed + 5 + b.
inline float RowSeed(float tick, int row) {
    const int bolt = row / 3, piece = row % 3;
    return BoltSeed(tick, bolt) + (piece == 0 ? 0.0f : 5.0f + float(piece - 1));
}

inline float BoltJag(float tt, float seed, float jagged) {
    float off = 0.0f, amp = 0.09f * jagged, freq = 3.0f;
    for (int k = 0; k < 5; ++k) {
        off += (ValueNoise(tt * freq + seed * 13.1f, seed) - 0.5f) * amp;
        freq *= 2.1f;
        amp *= 0.5f;
    }
    return off * SmoothStep(0.0f, 0.12f, tt);
}

}  // namespace vrk::test::lightning
