/*
 * Builds a BlobFX effect with the blob parameters and the blob probe shader.
 */
#include "tests/plugins/TestBlobEffect.h"

#include "glsl/blob_probe_effect.h"

TestBlobEffect::TestBlobEffect() {
    DeclareBlobParameters();
    SetupEffect(vrk::glsl::blob_probe_effect, false, 0, 0);
}
