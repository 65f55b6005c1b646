// Vrk Lightning: up to six jagged, flickering bolts with branches, a white core and a
// coloured glow over a warm-graded copy of the input, starting at the sides of the tracked
// performer or at a point set by parameters. The class only sets the effect up; its drawing
// is the fragment source in lightning.glsl.
#pragma once

#include "blob/BlobFX.h"

class VELT_Lightning : public BlobFX {
public:
    // The pre table: 512 points along each bolt piece; 18 jag rows (6 bolts x trunk and two
    // branches), the bolt constants, then 18 rows of per-tile piece lists.
    static constexpr int32_t kTableWidth = 512;
    static constexpr int32_t kTableHeight = 37;
    // Its row of bolt constants, flash and resolution, which the main program reads as a
    // uniform block.
    static constexpr int32_t kConstantsRow = 18;
    static constexpr int32_t kConstantTexels = 20;
    // The main program's switch for the volume relief, off while Volume_3D is at most 0.001.
    static constexpr const char* kVolumeSwitch = "FX_VOLUME_3D";

    VELT_Lightning();
};
