// The debris programs compiled per material. A software rasteriser runs both sides of every
// `if` for every pixel, so a program that carries all ten shapes makes each piece pay for all
// ten; with the shape and the material's unused values fixed as constants, the compiler drops
// everything the material does not use.
#pragma once

#include <string>

#include "debris/Materials.h"

namespace debris {

// `text`, a complete program that starts with its #version line, reads the shape as SHAPE
// (the uniform mShape when no such macro exists) and declares each other material value as a
// uniform only while no macro of that name exists, with #defines fixing:
// - SHAPE, the shape, always; mQuant and mAdditive, always: the first is only compared, and
//   the emissive share scales by 0, 0.5 or 1, which is exact in either order;
// - each other value of the row that is zero, so its terms fold away exactly (x * 0 + y = y).
// Other values stay uniforms: a constant would let the compiler regroup products and round
// differently from the program that reads them at run time.
std::string MaterialVariant(const char* text, const Material& m);

}  // namespace debris
