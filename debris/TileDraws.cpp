/*
 * Draws the tiles of the debris passes as points and quads, limited by the GL's largest point
 * size.
 */
#include "debris/TileDraws.h"

#include <algorithm>
#include <cmath>

#include "ffgl/ffglex/FFGLScopedBindings.h"

namespace debris {

int LargestPointSide() {
    GLfloat range[2] = {0.0f, 0.0f};
    glGetFloatv(GL_POINT_SIZE_RANGE, range);
    // A non-finite or sub-pixel maximum gives 0, which means quads only.
    return std::isfinite(range[1]) && range[1] >= 1.0f ? int(std::min(range[1], 4096.0f)) : 0;
}

void DrawTiles(ffglex::FFGLShader& program, GLsizei tiles, int pointLimit) {
    if (pointLimit > 0) {
        ffglex::ScopedEnable pointSize(GL_PROGRAM_POINT_SIZE);
        program.Set("pointSide", pointLimit);
        glDrawArrays(GL_POINTS, 0, tiles);
    }
    // The quad pass always runs and gets the limit negated (0 stays 0).
    program.Set("pointSide", -pointLimit);
    glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, tiles);
}

}  // namespace debris
