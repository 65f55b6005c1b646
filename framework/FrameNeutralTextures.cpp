/*
 * Creates and deletes the zero texture. Initialise makes it once and returns true at once while it
 * exists. Release deletes it and sets the handle back to 0, so a later Initialise makes it again.
 */
#include "framework/FrameNeutralTextures.h"

#include "ffgl/ffglex/FFGLScopedBindings.h"

bool FrameNeutralTextures::Initialise() {
    if (zero_) return true;
    glGenTextures(1, &zero_);
    // A zero name means generation failed: the handle stays 0, IsReady reports false and the next
    // call tries again.
    if (!zero_) return false;
    const float black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    ffglex::Scoped2DTextureBinding bind(zero_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, 1, 1, 0, GL_RGBA, GL_FLOAT, black);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return true;
}

void FrameNeutralTextures::Release() {
    if (zero_) glDeleteTextures(1, &zero_);
    zero_ = 0;
}
