// A source as quick-start plugins write one: no input, a colour of its own from three parameters.
// It refuses a frame that comes with inputs, so tests see the host drive it as a source.
#pragma once

#include "ffgl/ffglqs/Plugin.h"

class TestSource : public ffglqs::Plugin {
public:
    TestSource();
    FFUInt32 Render(ProcessOpenGLStruct* frame) override;

protected:
    std::string VertexShaderCode() const override;
};
