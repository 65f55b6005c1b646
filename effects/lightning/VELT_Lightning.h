// Vrk Lightning: up to six jagged, flickering bolts with branches, a white core and a
// coloured glow over a warm-graded copy of the input, starting at the sides of the tracked
// performer or at a point set by parameters. The class only sets the effect up; its drawing
// is the fragment source in lightning.glsl.
#pragma once

#include "blob/BlobFX.h"

class VELT_Lightning : public BlobFX {
public:
    VELT_Lightning();
};
