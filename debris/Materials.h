// The ten debris materials, in the order of the `Material` options after "None" and "Auto".
// Each record carries what the simulation and the draw read as m-uniforms.
#pragma once

#include <cstdint>
#include <optional>

namespace debris {

struct Material {
    float mG;        // gravity (uv/s^2); [0, 0.5) drifts with a small random gravity, < 0 rises
    float mTau;      // drag time constant (s)
    float mInherit;  // share of the body's velocity taken at birth
    float mPop;      // outward kick along the surface normal
    float mSpin;     // spin at birth
    float mFlutA;    // flutter amplitude
    float mFlutW;    // flutter rate
    float mStretch;  // stretch by speed
    float mExpand;   // growth over life
    float mTwinkle;
    float mAdditive;  // emissive share
    float mLife;      // life span (s)
    float mSizeMin;
    float mSizeMax;
    float mSpawn;  // spawn-rate factor
    float mDrip;   // > 0: still, downward-facing edges may drip
    float mQuant;  // > 0.5: snapped to a grid
    float mTurb;   // turbulence
    int32_t mShape;
    float mSizeBy;  // how a violent move pushes the size to max (> 0) or min (< 0)
    float mRest;    // restitution
    float mFric;    // friction
    float mCollide;  // 0: no collisions with body, floor or walls
};

inline constexpr int kMaterialCount = 10;

enum MaterialRow : int {
    kFragment = 0,
    kSolid,
    kLeafPaper,
    kWater,
    kViscous,
    kGasFire,
    kLight,
    kSparks,
    kSandDust,
    kDigital,
};

const Material& MaterialAt(int row);  // row clamped to 0..9

// The row for a `Material` option value (rounded to the nearest integer): none for "None",
// the automatic material for "Auto", else the listed one; clamped to 0..9.
std::optional<int> MaterialRowFor(float optionValue, int32_t autoMaterial);

}  // namespace debris
