/*
 * Shared helpers through which passes queue their quad programs and, each frame, ask whether those
 * programs are settled.
 */
#include "pipeline/PassSupport.h"

#include "glsl/pass_quad_vertex.h"

namespace pipeline {

bool QueueProgram(ffglex::FFGLShader& program, const char* vertex, const char* fragment) {
    // The Requested check short-circuits, so repeated calls queue a program at most once.
    return program.Requested() || program.Request(vertex, fragment);
}

bool QueueQuadProgram(ffglex::FFGLShader& program, const char* fragment) {
    return QueueProgram(program, vrk::glsl::pass_quad_vertex, fragment);
}

bool Settled(ffglex::FFGLShader& program) {
    if (!program.Pending()) return true;
    program.Need();
    return false;
}

bool ReadyOnNeed(ffglex::FFGLShader& program, const char* fragment) {
    if (program.IsReady()) return true;
    // The first call queues the program and moves it to the front; later frames answer false until
    // it is built.
    if (QueueQuadProgram(program, fragment)) Settled(program);
    return false;
}

}  // namespace pipeline
