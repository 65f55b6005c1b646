// Facts about a host texture that every pass needs.
#pragma once

#include "ffgl/FFGLAbi.h"

namespace ffglex {

struct MaxUV {
    float x = 1.0f;
    float y = 1.0f;
};

// The share of the allocated texture the picture covers; 1 where the host gives no
// hardware size.
inline MaxUV GetMaxUV(const FFGLTextureStruct& texture) {
    MaxUV m;
    if (texture.HardwareWidth > 0) m.x = float(texture.Width) / float(texture.HardwareWidth);
    if (texture.HardwareHeight > 0) m.y = float(texture.Height) / float(texture.HardwareHeight);
    return m;
}

}  // namespace ffglex
