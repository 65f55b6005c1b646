// How the parameter list becomes GLSL uniforms: one declaration per parameter group, and the
// matching upload every frame.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ffgl/ffglex/FFGLShader.h"
#include "ffgl/ffglqs/Param.h"

namespace ffglqs {

using ParamList = std::vector<std::shared_ptr<Param>>;

// Red/green/blue triples become one vec3 and hue/saturation/brightness/alpha quadruples one
// vec4 under the first name; booleans and events bool; buffers nothing; the rest float.
std::string DeclareParamUniforms(const ParamList& params);

// Uploads every parameter by the same grouping to the program that is current.
void UploadParamUniforms(ffglex::FFGLShader& shader, const ParamList& params);

struct Rgb {
    float r, g, b;
};
// Six-sector HSV to RGB; a hue of exactly 1 is taken as 0.
Rgb HsvToRgb(float h, float s, float v);

}  // namespace ffglqs
