// A BlobFX effect whose output shows what its main program received: row 0 the sixteen
// `blobBox` entries, row 1 the `blobInfo` entries, row 2 `blobCount`, one entry per pixel.
#pragma once

#include "blob/BlobFX.h"

class TestBlobEffect : public BlobFX {
public:
    TestBlobEffect();
};
