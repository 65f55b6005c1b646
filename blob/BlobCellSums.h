// The blob read-back's reduction on the GPU: an analysis field becomes the sums of one channel
// over its 4 x 4 texel cells, in a small float target, which is all the detector reads. Only
// those sums then cross to the CPU: 32 KB for a 480 x 270 field, against 2 MB for the whole
// field as floats, whose copy out of the mapped buffer was most of the layer's CPU time.
#pragma once

#include <GL/glew.h>

#include "ffgl/ffglex/FFGLScreenQuad.h"
#include "ffgl/ffglex/FFGLShader.h"
#include "pipeline/RenderTarget.h"

class BlobCellSums {
public:
    // Draws the cell sums of channel 0 (r) or 3 (a), the two the layer reads, of a width x
    // height field (a float RGBA texture) into the target, one texel per cell as the
    // detector's grid has them (BlobDetector::SumCells), and returns true. False, drawing
    // nothing, while the program is being built (it is queued on the first call and built over
    // the next frames) or when it failed, for another channel, when the field has no whole cell
    // or no texture, or when the target cannot be made: the caller then copies the field.
    bool Draw(const ffglex::FFGLScreenQuad& quad, GLuint fieldTexture, int width, int height, int channel);

    // The target of the last draw: Columns() x Rows() sums, one float each (GL_R32F).
    GLuint Framebuffer() const { return target_.GetGLID(); }
    int Columns() const { return target_.GetWidth(); }
    int Rows() const { return target_.GetHeight(); }

    void Release();

private:
    ffglex::FFGLShader program_;
    pipeline::RenderTarget target_;
};
