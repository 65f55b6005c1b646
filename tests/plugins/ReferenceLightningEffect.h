// Earlier versions of the lightning, for tests and benchmarks to compare the shipped effect
// with; the plugin never links them. Both have the lightning's parameters and set-up.
#pragma once

#include <cstdint>
#include <string>

#include "blob/BlobFX.h"

// The lightning before its main pass read per-frame constants from the pre table and skipped
// pieces out of reach: the former fragment source
// (tests/gl/reference_passes/lightning_reference.glsl) with its 512 x 18 jag table.
class ReferenceLightningEffect : public BlobFX {
public:
    ReferenceLightningEffect();

protected:
    ReferenceLightningEffect(const std::string& source, int32_t tableRows);
};

// The shipped lightning with its glow over transparency as it was before the mend: the colour
// scaled by the coverage once more where the input is not opaque.
class UnmendedGlowLightningEffect : public ReferenceLightningEffect {
public:
    UnmendedGlowLightningEffect();
};

// The shipped lightning with every pixel visiting every piece, instead of only the pieces its
// tile's list names.
class AllPiecesLightningEffect : public ReferenceLightningEffect {
public:
    AllPiecesLightningEffect();
};
