/*
 * Draws a quad with its own shaders and takes no inputs; its colour comes from the Red, Green and
 * Blue parameters.
 */
#include "tests/plugins/TestSource.h"

#include "glsl/source_fragment.h"
#include "glsl/source_vertex.h"

TestSource::TestSource() : Plugin(false) {
    SetMinInputs(0);
    SetMaxInputs(0);
    AddParam(ffglqs::ParamRange::Create("Red", 1.0f, {0.0f, 1.0f}));
    AddParam(ffglqs::ParamRange::Create("Green", 0.5f, {0.0f, 1.0f}));
    AddParam(ffglqs::ParamRange::Create("Blue", 0.0f, {0.0f, 1.0f}));
    SetFragmentShader(vrk::glsl::source_fragment);
}

std::string TestSource::VertexShaderCode() const { return vrk::glsl::source_vertex; }

FFUInt32 TestSource::Render(ProcessOpenGLStruct* frame) {
    // A frame that brings any input fails, so the plugin only draws when it is called as a source.
    if (frame->numInputTextures != 0) return FF_FAIL;
    quad.Draw();
    return FF_SUCCESS;
}
