// What the passes that draw the effect's own programs (pre, state, main and relief) ask of the
// effect: its programs' texts, this host call's standard and parameter uniforms, and the choice
// of the main program among its variants.
#pragma once

#include <string>

#include "ffgl/ffglex/FFGLShader.h"
#include "pipeline/RenderTarget.h"

class EffectPrograms {
public:
    // Queues a program of the effect's vertex stage and this fragment code (behind the SDK's
    // header and the parameter uniforms), for the program cache to build over the frames; an
    // error in the effect's source is found by the frame that builds it.
    virtual bool QueueEffectProgram(ffglex::FFGLShader& program, const std::string& code) = 0;
    // GL initialisation: the main program for the host's output size first in line, and the
    // variants a VJ may switch to, queued.
    virtual bool QueueMainPrograms() = 0;

    struct MainChoice {
        ffglex::FFGLShader* program = nullptr;
        ffglex::FFGLShader* relief = nullptr;  // adds the relief to what `program` draws; null when none
        int variant = -1;                      // the variant's key, -1 for the general program
    };
    // The programs a frame with this inertia source draws with, queued when new. Where the
    // relief's input target was refused, a program that needs none.
    virtual MainChoice ChooseMain(bool inertiaPrefiltered, bool reliefInputRefused) = 0;
    // Makes the target the relief program reads the effect's colour from; false when the GL
    // has no room for it.
    virtual bool MakeReliefInput(pipeline::RenderTarget& colour, int width, int height) = 0;

    // The standard and parameter uniforms of this host call, on a current program.
    virtual void UploadFrameUniforms(ffglex::FFGLShader& program) = 0;

protected:
    ~EffectPrograms() = default;
};
