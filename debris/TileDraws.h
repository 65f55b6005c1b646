// The primitives of the debris draws (debris_tile_vertex): a tile whose pixels form a square is
// drawn as one point of that side, any other tile as a quad. A quad's two triangles both shade
// the pixel blocks along their shared diagonal: for 16-pixel tiles a quarter more fragments on a
// renderer that shades 4 x 4 blocks, an eighth on a GPU's 2 x 2 quads.
#pragma once

#include <GL/glew.h>

#include "ffgl/ffglex/FFGLShader.h"

namespace debris {

// The largest point side this GL draws (GL_POINT_SIZE_RANGE), the limit DrawTiles is given;
// 0 where it reports none.
int LargestPointSide();

// With `program` (built with debris_tile_vertex) current and a vertex array bound: the tiles of
// a target of `tiles` tiles whose mask names a piece, square ones up to
// `pointLimit` pixels as points, the rest as quads (all quads when pointLimit is 0).
// GL_PROGRAM_POINT_SIZE, which the points need, is left as it was found.
void DrawTiles(ffglex::FFGLShader& program, GLsizei tiles, int pointLimit);

}  // namespace debris
