// The lightning as it was before its main pass read per-frame constants from the pre table and
// skipped pieces out of reach: the same parameters and set-up, the former fragment source
// (tests/gl/reference_passes/lightning_reference.glsl) and its 512 x 18 jag table. Tests and
// benchmarks compare the shipped effect with it; the plugin never links it.
#pragma once

#include "blob/BlobFX.h"

class ReferenceLightningEffect : public BlobFX {
public:
    ReferenceLightningEffect();
};
