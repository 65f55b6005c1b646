// Tests that look at an effect's frames from its first frame on start where a host's instance
// stands once the program cache has built everything queued: the frames themselves build one
// step at a time and show the input until the programs they need are built.
#pragma once

#include "ffgl/ffglex/FFGLProgramCache.h"
#include "ffgl/ffglex/FFGLShader.h"
#include "pipeline/PassSupport.h"

namespace vrk::test {

// Builds every program queued for the current context now.
inline void SettleProgramBuilds() {
    while (ffglex::StepProgramBuilds()) {
    }
}

// A program of the plain quad vertex stage and this fragment text, built now (the faithful
// first versions of the passes that tests compare with).
inline bool BuildQuadProgramNow(ffglex::FFGLShader& program, const char* fragment) {
    return pipeline::QueueQuadProgram(program, fragment) && program.BuildNow();
}

}  // namespace vrk::test
