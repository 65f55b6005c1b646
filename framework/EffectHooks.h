// The hooks effect layers use (blob tracking, a logo). The frame calls them at fixed points,
// always with the host's framebuffer and viewport in force: after the analysis fields, and
// around the main draw. They are empty here.
#pragma once

#include <GL/glew.h>

#include "ffgl/ffglex/FFGLShader.h"

class EffectHooks {
public:
    // The layer's uniforms for an effect program about to draw: the main program in use this
    // frame, and before it the pre and state programs, so every pass of a frame sees the same
    // values.
    virtual void OnMainUniforms(ffglex::FFGLShader& program) {}
    virtual void OnMainDrawn() {}
    virtual void OnFieldsReady() {}
    // Only with the brand flag, around whichever program draws the picture last.
    virtual void OnBrandBegin(GLuint program) {}
    virtual void OnBrandEnd() {}

protected:
    ~EffectHooks() = default;
};
