// The quick-start effect: one input texture, sampled through i_uv = uv * maxUV.
#pragma once

#include "ffgl/ffglqs/Plugin.h"

namespace ffglqs {

class Effect : public Plugin {
public:
    explicit Effect(bool supportTopLeftTextureOrientation);

protected:
    std::string FragmentHeader() const override;
    std::string VertexShaderCode() const override;
};

}  // namespace ffglqs
