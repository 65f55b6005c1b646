// What every framework pass shares: the plain quad vertex stage and texture-unit binding
// that leaves each used unit empty again.
#pragma once

#include <GL/glew.h>

#include <initializer_list>

#include "ffgl/ffglex/FFGLShader.h"

namespace pipeline {

// The framework's texture units, as every program built on the prelude expects them.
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
    kUnitInertia = 15,
};

// Now: built before the call returns (tools, tests). Queued: the program cache builds it a
// step at a time over the frames, so a host call never waits for a whole set of programs.
enum class BuildMode { Now, Queued };

// Builds or queues a program of these two stages. Queued answers false only without a current
// context.
bool BuildProgram(ffglex::FFGLShader& program, const char* vertex, const char* fragment, BuildMode mode);
// A framework pass: the plain quad vertex stage with the given fragment text.
bool BuildQuadProgram(ffglex::FFGLShader& program, const char* fragment, BuildMode mode = BuildMode::Now);

// Whether a program can draw or is known never to (its pass is then off); one still queued is
// put first in line and answers false.
bool Settled(ffglex::FFGLShader& program);
// Whether all are settled; each one is asked, so every queued one is put first in line.
template <typename... Programs>
bool AllSettled(Programs&... programs) {
    bool all = true;
    ((all = Settled(programs) && all), ...);
    return all;
}

// A program a pass builds the first time a frame needs it: queued then, true once built;
// *failed is set when it cannot be built, and stays set until the pass releases it.
bool EnsureLazyProgram(ffglex::FFGLShader& program, const char* fragment, bool* failed);

// Binds a texture on a unit; leaves that unit active.
inline void BindUnit(GLuint unit, GLuint texture) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, texture);
}

// Empties the units and makes unit 0 active again.
inline void UnbindUnits(std::initializer_list<GLuint> units) {
    for (GLuint unit : units) BindUnit(unit, 0);
    glActiveTexture(GL_TEXTURE0);
}

}  // namespace pipeline
