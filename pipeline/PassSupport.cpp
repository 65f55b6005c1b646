#include "pipeline/PassSupport.h"

#include "glsl/pass_quad_vertex.h"

namespace pipeline {

bool BuildQuadProgram(ffglex::FFGLShader& program, const char* fragment) {
    return program.Compile(vrk::glsl::pass_quad_vertex, fragment);
}

}  // namespace pipeline
