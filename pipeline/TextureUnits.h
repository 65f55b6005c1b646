// The texture units of the framework's programs, in one table. Every effect program (main,
// relief, pre, state) reads each framework sampler at a unit of its own, so a frame binds only
// what exists and a sampler whose texture is missing reads the zeros of an empty unit, never
// the input. The analysis passes' own programs use the same numbers for their inputs.
#pragma once

#include <GL/glew.h>

namespace pipeline {

enum Unit : GLuint {
    kUnitInput = 0,
    kUnitMask = 1,
    kUnitPassAux = 2,  // a third input of the analysis passes only
    kUnitMotion = 3,
    kUnitPre = 4,
    kUnitPhys = 5,
    kUnitReveal = 6,
    kUnitPassAux2 = 7,  // a fourth input of the analysis passes only
    kUnitState = 8,
    kUnitEcho0 = 9,  // 9 ... 12
    kUnitEffectColour = 13,  // the relief program's input: the effect's colour
    kUnitInertiaGate = 14,   // where the wrapper's inertia taps cannot move a pixel
    kUnitInertia = 15,
};

struct EffectSampler {
    const char* name;
    GLuint unit;
};

inline constexpr EffectSampler kEffectSamplers[] = {
    {"inputTexture", kUnitInput}, {"maskField", kUnitMask},      {"motionField", kUnitMotion},
    {"preTex", kUnitPre},         {"physField", kUnitPhys},      {"revealField", kUnitReveal},
    {"stateTex", kUnitState},     {"echoTex0", kUnitEcho0},      {"echoTex1", kUnitEcho0 + 1},
    {"echoTex2", kUnitEcho0 + 2}, {"echoTex3", kUnitEcho0 + 3}, {"inertiaField", kUnitInertia},
    {"fxEffectColour", kUnitEffectColour}, {"fxInertiaGate", kUnitInertiaGate},
};

}  // namespace pipeline
