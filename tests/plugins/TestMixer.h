// A mixer as quick-start plugins write one: two inputs, "Mix" fades from the first to the second.
// Like them it fails every frame that comes with fewer than two inputs.
#pragma once

#include "ffgl/ffglqs/Plugin.h"

class TestMixer : public ffglqs::Plugin {
public:
    TestMixer();
    FFUInt32 Render(ProcessOpenGLStruct* frame) override;

protected:
    std::string VertexShaderCode() const override;
};
