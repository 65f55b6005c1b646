// Tests that look at an effect's frames from its first frame on start where a host's instance
// stands once the program cache has built everything queued: the frames themselves build one
// step at a time and show the input until the programs they need are built.
#pragma once

#include "ffgl/ffglex/FFGLProgramCache.h"

namespace vrk::test {

// Builds every program queued for the current context now.
inline void SettleProgramBuilds() {
    while (ffglex::StepProgramBuilds()) {
    }
}

}  // namespace vrk::test
