#include "pipeline/PassSupport.h"

#include "glsl/pass_quad_vertex.h"

namespace pipeline {

bool BuildProgram(ffglex::FFGLShader& program, const char* vertex, const char* fragment, BuildMode mode) {
    return mode == BuildMode::Now ? program.Compile(vertex, fragment) : program.Request(vertex, fragment);
}

bool BuildQuadProgram(ffglex::FFGLShader& program, const char* fragment, BuildMode mode) {
    return BuildProgram(program, vrk::glsl::pass_quad_vertex, fragment, mode);
}

bool EnsureLazyProgram(ffglex::FFGLShader& program, const char* fragment, bool* failed) {
    if (program.IsReady()) return true;
    if (*failed) return false;
    if (!program.Requested() && !BuildQuadProgram(program, fragment, BuildMode::Queued)) return false;
    *failed = program.Failed();
    Settled(program);
    return false;
}

bool Settled(ffglex::FFGLShader& program) {
    if (!program.Pending()) return true;
    program.Need();
    return false;
}

}  // namespace pipeline
