/*
 * Walks the parameter list in groups so that declaration and upload always agree: both loops
 * advance by the width GroupAt reports, turning a red-green-blue run into one vec3 and a
 * hue-saturation-brightness-alpha run into one vec4 named after its first member. The upload
 * converts the first three of the latter to RGB through HsvToRgb and passes alpha through.
 */
#include "ffgl/ffglqs/UniformCode.h"

#include <cmath>

namespace ffglqs {

namespace {

enum class Group { Vec3, Vec4, Bool, Float, None };

// True when the parameters from i on have exactly these types in this order; a run that would pass
// the list's end is no match.
bool TypesAt(const ParamList& params, size_t i, std::initializer_list<FFUInt32> types) {
    if (i + types.size() > params.size()) return false;
    for (FFUInt32 t : types)
        if (params[i++]->GetType() != t) return false;
    return true;
}

// The group that starts at position i and how many parameters it takes.
Group GroupAt(const ParamList& params, size_t i, size_t* width) {
    *width = 1;
    // Colour runs are tested before single types, so a red parameter not followed by green and
    // blue falls through to float.
    if (TypesAt(params, i, {FF_TYPE_RED, FF_TYPE_GREEN, FF_TYPE_BLUE})) {
        *width = 3;
        return Group::Vec3;
    }
    if (TypesAt(params, i, {FF_TYPE_HUE, FF_TYPE_SATURATION, FF_TYPE_BRIGHTNESS, FF_TYPE_ALPHA})) {
        *width = 4;
        return Group::Vec4;
    }
    const FFUInt32 type = params[i]->GetType();
    if (type == FF_TYPE_BOOLEAN || type == FF_TYPE_EVENT) return Group::Bool;
    if (type == FF_TYPE_BUFFER) return Group::None;
    return Group::Float;
}

}  // namespace

std::string DeclareParamUniforms(const ParamList& params) {
    std::string code;
    size_t width = 1;
    // Advancing by width skips the members a vec3 or vec4 took in; red, green, blue and then a
    // float declare two uniforms.
    for (size_t i = 0; i < params.size(); i += width) {
        const std::string& name = params[i]->GetName();
        switch (GroupAt(params, i, &width)) {
            case Group::Vec3: code += "uniform vec3 " + name + ";\n"; break;
            case Group::Vec4: code += "uniform vec4 " + name + ";\n"; break;
            case Group::Bool: code += "uniform bool " + name + ";\n"; break;
            case Group::Float: code += "uniform float " + name + ";\n"; break;
            case Group::None: break;
        }
    }
    return code;
}

void UploadParamUniforms(ffglex::FFGLShader& shader, const ParamList& params) {
    size_t width = 1;
    for (size_t i = 0; i < params.size(); i += width) {
        const std::string& name = params[i]->GetName();
        switch (GroupAt(params, i, &width)) {
            case Group::Vec3:
                shader.Set(name, params[i]->GetValue(), params[i + 1]->GetValue(), params[i + 2]->GetValue());
                break;
            case Group::Vec4: {
                Rgb c = HsvToRgb(params[i]->GetValue(), params[i + 1]->GetValue(), params[i + 2]->GetValue());
                shader.Set(name, c.r, c.g, c.b, params[i + 3]->GetValue());
                break;
            }
            // Any non-zero value counts as true and is uploaded as the int 1.
            case Group::Bool: shader.Set(name, params[i]->GetValue() != 0.0f ? 1 : 0); break;
            case Group::Float: shader.Set(name, params[i]->GetValue()); break;
            case Group::None: break;
        }
    }
}

Rgb HsvToRgb(float h, float s, float v) {
    // Hue wraps into [0, 1), so exactly 1 is 0; a non-finite hue must not reach the integer
    // conversion below.
    if (!std::isfinite(h)) h = 0.0f;
    // Keeps only the fractional part, so both 1.25 and -0.75 become 0.25.
    h -= std::floor(h);
    if (s == 0.0f) return {v, v, v};
    const float sector = h * 6.0f;
    const float fi = std::floor(sector);
    const float f = sector - fi;
    const float p = v * (1.0f - s);
    const float q = v * (1.0f - s * f);
    const float t = v * (1.0f - s * (1.0f - f));
    // A sector of 6 would land in case 0. For example, h = 0.5 gives sector 3 and f = 0, so the
    // result is (v(1-s), v, v).
    switch (int(fi) % 6) {
        case 0: return {v, t, p};
        case 1: return {q, v, p};
        case 2: return {p, v, t};
        case 3: return {p, q, v};
        case 4: return {t, p, v};
        default: return {v, p, q};
    }
}

}  // namespace ffglqs
