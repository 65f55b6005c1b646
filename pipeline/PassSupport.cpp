#include "pipeline/PassSupport.h"

#include "glsl/pass_quad_vertex.h"

namespace pipeline {

bool BuildQuadProgram(ffglex::FFGLShader& program, const char* fragment, BuildMode mode) {
    return mode == BuildMode::Now ? program.Compile(vrk::glsl::pass_quad_vertex, fragment)
                                  : program.Request(vrk::glsl::pass_quad_vertex, fragment);
}

bool Settled(ffglex::FFGLShader& program) {
    if (!program.Pending()) return true;
    program.Need();
    return false;
}

}  // namespace pipeline
