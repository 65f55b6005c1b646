/*
 * Reads a fixed set of GL context state into a GLStateSnapshot and turns the difference between
 * two snapshots into readable lines. Capture drains pending GL errors first, then queries each
 * binding and switch, visiting each checked texture unit by making it active and restoring the
 * original unit at the end. DiffFrom walks the fields in a fixed order through DiffWriter, which
 * emits a line only where two values differ, formatting each with Number, Box, Mask, an on/off
 * lambda or GLEnumName. Only Capture touches GL; DiffFrom works on stored values alone.
 */
#include "headless/GLStateSnapshot.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstdio>

namespace vrk::headless {
namespace {

// Pairs a texture target's binding query with the label reports give it.
struct TargetQuery {
    GLenum binding;
    const char* label;  // prefix in reports; the 2D target stays unnamed, as it is the usual one
};

// Entry t answers for textures[unit][t] and follows TextureTarget's order, so Capture and DiffFrom
// both index by position; the table holds exactly kTextureTargetCount entries.
constexpr std::array<TargetQuery, kTextureTargetCount> kTargetQueries{{
    {GL_TEXTURE_BINDING_2D, ""},
    {GL_TEXTURE_BINDING_2D_ARRAY, "2D array "},
    {GL_TEXTURE_BINDING_3D, "3D "},
    {GL_TEXTURE_BINDING_CUBE_MAP, "cube map "},
    {GL_TEXTURE_BINDING_RECTANGLE, "rectangle "},
}};

// Reinterprets the signed answer as unsigned, so a negative value would wrap to a large one; the
// zero start is returned if a failing query writes nothing.
uint32_t GetUint(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return static_cast<uint32_t>(value);
}

bool IsOn(GLenum capability) { return glIsEnabled(capability) == GL_TRUE; }

std::string Number(uint32_t n) { return std::to_string(n); }

// Comma-separated with no spaces, e.g. {0, 0, 640, 360} gives "0,0,640,360".
std::string Box(const std::array<int32_t, 4>& b) {
    return std::to_string(b[0]) + "," + std::to_string(b[1]) + "," + std::to_string(b[2]) + "," + std::to_string(b[3]);
}

std::string OnOff(bool on, const char* onText, const char* offText) { return on ? onText : offText; }

// One character per channel in r, g, b, a order, e.g. {true, true, true, false} gives "1110".
std::string Mask(const std::array<bool, 4>& m) {
    std::string s;
    for (bool b : m) s += b ? '1' : '0';
    return s;
}

// Appends to a vector it does not own, so that vector must outlive the writer.
class DiffWriter {
public:
    explicit DiffWriter(std::vector<std::string>* out) : out_(out) {}
    // T needs ==, and format must turn a T into text that joins a std::string; a line reads
    // prefix, actual value, suffix, then the expected value, e.g. "program 7 current (expected
    // 0)".
    template <typename T, typename Format>
    void Compare(const T& actual, const T& expected, const std::string& prefix, Format format, const char* suffix = "") {
        if (actual == expected) return;
        out_->push_back(prefix + format(actual) + suffix + " (expected " + format(expected) + ")");
    }

private:
    std::vector<std::string>* out_;
};

}  // namespace

// Names the values DiffFrom prints through it: GL error codes, blend factors and equations,
// comparison functions, polygon modes and front faces.
std::string GLEnumName(uint32_t value) {
    switch (value) {
        case GL_ZERO: return "GL_ZERO";  // also GL_NO_ERROR, never reported as an error
        case GL_INVALID_ENUM: return "GL_INVALID_ENUM";
        case GL_INVALID_VALUE: return "GL_INVALID_VALUE";
        case GL_INVALID_OPERATION: return "GL_INVALID_OPERATION";
        case GL_INVALID_FRAMEBUFFER_OPERATION: return "GL_INVALID_FRAMEBUFFER_OPERATION";
        case GL_OUT_OF_MEMORY: return "GL_OUT_OF_MEMORY";
        case GL_ONE: return "GL_ONE";
        case GL_SRC_COLOR: return "GL_SRC_COLOR";
        case GL_ONE_MINUS_SRC_COLOR: return "GL_ONE_MINUS_SRC_COLOR";
        case GL_SRC_ALPHA: return "GL_SRC_ALPHA";
        case GL_ONE_MINUS_SRC_ALPHA: return "GL_ONE_MINUS_SRC_ALPHA";
        case GL_DST_ALPHA: return "GL_DST_ALPHA";
        case GL_ONE_MINUS_DST_ALPHA: return "GL_ONE_MINUS_DST_ALPHA";
        case GL_DST_COLOR: return "GL_DST_COLOR";
        case GL_ONE_MINUS_DST_COLOR: return "GL_ONE_MINUS_DST_COLOR";
        case GL_CONSTANT_COLOR: return "GL_CONSTANT_COLOR";
        case GL_ONE_MINUS_CONSTANT_COLOR: return "GL_ONE_MINUS_CONSTANT_COLOR";
        case GL_CONSTANT_ALPHA: return "GL_CONSTANT_ALPHA";
        case GL_ONE_MINUS_CONSTANT_ALPHA: return "GL_ONE_MINUS_CONSTANT_ALPHA";
        case GL_SRC_ALPHA_SATURATE: return "GL_SRC_ALPHA_SATURATE";
        case GL_FUNC_ADD: return "GL_FUNC_ADD";
        case GL_FUNC_SUBTRACT: return "GL_FUNC_SUBTRACT";
        case GL_FUNC_REVERSE_SUBTRACT: return "GL_FUNC_REVERSE_SUBTRACT";
        case GL_MIN: return "GL_MIN";
        case GL_MAX: return "GL_MAX";
        case GL_NEVER: return "GL_NEVER";
        case GL_LESS: return "GL_LESS";
        case GL_EQUAL: return "GL_EQUAL";
        case GL_LEQUAL: return "GL_LEQUAL";
        case GL_GREATER: return "GL_GREATER";
        case GL_NOTEQUAL: return "GL_NOTEQUAL";
        case GL_GEQUAL: return "GL_GEQUAL";
        case GL_ALWAYS: return "GL_ALWAYS";
        case GL_POINT: return "GL_POINT";
        case GL_LINE: return "GL_LINE";
        case GL_FILL: return "GL_FILL";
        case GL_CW: return "GL_CW";
        case GL_CCW: return "GL_CCW";
        default: {
            // At least four upper-case hex digits, zero-padded: 0x12 gives "0x0012"; a value past
            // 0xFFFF just prints longer, which the 16-byte buffer still holds.
            char hex[16];
            std::snprintf(hex, sizeof hex, "0x%04X", value);
            return hex;
        }
    }
}

GLStateSnapshot GLStateSnapshot::Capture() {
    GLStateSnapshot s;
    // Errors first, so a query below can never be blamed for the plugin's error or hide it.
    for (GLenum e = glGetError(); e != GL_NO_ERROR; e = glGetError())
        if (s.pendingError == GL_NO_ERROR) s.pendingError = e;

    s.drawFramebuffer = GetUint(GL_DRAW_FRAMEBUFFER_BINDING);
    s.readFramebuffer = GetUint(GL_READ_FRAMEBUFFER_BINDING);
    glGetIntegerv(GL_VIEWPORT, s.viewport.data());
    s.program = GetUint(GL_CURRENT_PROGRAM);
    // The unit is kept as its enum so the restore below can pass it back as is; the stored index
    // subtracts GL_TEXTURE0, so GL_TEXTURE3 becomes 3.
    const GLenum activeTexture = GetUint(GL_ACTIVE_TEXTURE);
    s.activeTextureUnit = activeTexture - GL_TEXTURE0;
    // A driver reporting 192 units gets 32 checked, one reporting 16 gets 16; textures gets
    // exactly that many rows.
    const int units = std::min(static_cast<int>(GetUint(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS)), kMaxCheckedTextureUnits);
    s.textures.resize(static_cast<size_t>(units));
    for (int unit = 0; unit < units; ++unit) {
        // Texture binding queries answer for the active unit only, so each unit is made active in
        // turn before its targets are read.
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        for (size_t t = 0; t < kTextureTargetCount; ++t) s.textures[static_cast<size_t>(unit)][t] = GetUint(kTargetQueries[t].binding);
    }
    // Without this the capture would leave the last scanned unit active, changing the very state
    // it observes.
    glActiveTexture(activeTexture);
    s.vertexArray = GetUint(GL_VERTEX_ARRAY_BINDING);
    s.elementArrayBuffer = GetUint(GL_ELEMENT_ARRAY_BUFFER_BINDING);
    s.arrayBuffer = GetUint(GL_ARRAY_BUFFER_BINDING);
    s.uniformBuffer = GetUint(GL_UNIFORM_BUFFER_BINDING);
    s.pixelPackBuffer = GetUint(GL_PIXEL_PACK_BUFFER_BINDING);
    s.pixelUnpackBuffer = GetUint(GL_PIXEL_UNPACK_BUFFER_BINDING);
    s.drawIndirectBuffer = GetUint(GL_DRAW_INDIRECT_BUFFER_BINDING);
    s.transformFeedbackBuffer = GetUint(GL_TRANSFORM_FEEDBACK_BUFFER_BINDING);
    // Some drivers answer front and back; core profile sets both alike, so the first tells.
    GLint polygonMode[2] = {GL_FILL, GL_FILL};
    glGetIntegerv(GL_POLYGON_MODE, polygonMode);
    s.polygonMode = static_cast<uint32_t>(polygonMode[0]);
    s.cullFace = IsOn(GL_CULL_FACE);
    s.frontFace = GetUint(GL_FRONT_FACE);
    s.blend = IsOn(GL_BLEND);
    s.blendSrcRgb = GetUint(GL_BLEND_SRC_RGB);
    s.blendDstRgb = GetUint(GL_BLEND_DST_RGB);
    s.blendSrcAlpha = GetUint(GL_BLEND_SRC_ALPHA);
    s.blendDstAlpha = GetUint(GL_BLEND_DST_ALPHA);
    s.blendEquationRgb = GetUint(GL_BLEND_EQUATION_RGB);
    s.blendEquationAlpha = GetUint(GL_BLEND_EQUATION_ALPHA);
    s.depthTest = IsOn(GL_DEPTH_TEST);
    s.depthFunc = GetUint(GL_DEPTH_FUNC);
    GLboolean depthMask = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    s.depthMask = depthMask == GL_TRUE;
    s.scissorTest = IsOn(GL_SCISSOR_TEST);
    std::array<int32_t, 4> scissorBox{};
    glGetIntegerv(GL_SCISSOR_BOX, scissorBox.data());
    s.scissorBox = scissorBox;
    GLboolean colorMask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
    glGetBooleanv(GL_COLOR_WRITEMASK, colorMask);
    for (int i = 0; i < 4; ++i) s.colorMask[static_cast<size_t>(i)] = colorMask[i] == GL_TRUE;
    s.programPointSize = IsOn(GL_PROGRAM_POINT_SIZE);
    return s;
}

// Bools print as enabled/disabled (depth mask as on/off) and enum-valued fields through
// GLEnumName.
std::vector<std::string> GLStateSnapshot::DiffFrom(const GLStateSnapshot& expected) const {
    std::vector<std::string> out;
    DiffWriter d(&out);
    d.Compare(drawFramebuffer, expected.drawFramebuffer, "draw framebuffer ", Number);
    d.Compare(readFramebuffer, expected.readFramebuffer, "read framebuffer ", Number);
    d.Compare(viewport, expected.viewport, "viewport ", Box);
    d.Compare(program, expected.program, "program ", Number, " current");
    d.Compare(activeTextureUnit, expected.activeTextureUnit, "active texture unit ", Number);
    // Only units both snapshots hold are compared: 32 captured rows against 16 expected checks
    // units 0 to 15.
    const size_t units = std::min(textures.size(), expected.textures.size());
    for (size_t unit = 0; unit < units; ++unit) {
        for (size_t t = 0; t < kTextureTargetCount; ++t) {
            d.Compare(textures[unit][t], expected.textures[unit][t],
                      "texture unit " + std::to_string(unit) + ": " + kTargetQueries[t].label + "texture ", Number,
                      " bound");
        }
    }
    d.Compare(vertexArray, expected.vertexArray, "vertex array ", Number, " bound");
    d.Compare(elementArrayBuffer, expected.elementArrayBuffer, "element array buffer ", Number, " bound");
    d.Compare(arrayBuffer, expected.arrayBuffer, "array buffer ", Number, " bound");
    d.Compare(uniformBuffer, expected.uniformBuffer, "uniform buffer ", Number, " bound");
    d.Compare(pixelPackBuffer, expected.pixelPackBuffer, "pixel pack buffer ", Number, " bound");
    d.Compare(pixelUnpackBuffer, expected.pixelUnpackBuffer, "pixel unpack buffer ", Number, " bound");
    d.Compare(drawIndirectBuffer, expected.drawIndirectBuffer, "draw indirect buffer ", Number, " bound");
    d.Compare(transformFeedbackBuffer, expected.transformFeedbackBuffer, "transform feedback buffer ", Number,
              " bound");
    const auto enabled = [](bool on) { return OnOff(on, "enabled", "disabled"); };
    d.Compare(polygonMode, expected.polygonMode, "polygon mode ", GLEnumName);
    d.Compare(cullFace, expected.cullFace, "face culling ", enabled);
    d.Compare(frontFace, expected.frontFace, "front face ", GLEnumName);
    d.Compare(blend, expected.blend, "blend ", enabled);
    d.Compare(blendSrcRgb, expected.blendSrcRgb, "blend source colour factor ", GLEnumName);
    d.Compare(blendDstRgb, expected.blendDstRgb, "blend destination colour factor ", GLEnumName);
    d.Compare(blendSrcAlpha, expected.blendSrcAlpha, "blend source alpha factor ", GLEnumName);
    d.Compare(blendDstAlpha, expected.blendDstAlpha, "blend destination alpha factor ", GLEnumName);
    d.Compare(blendEquationRgb, expected.blendEquationRgb, "blend colour equation ", GLEnumName);
    d.Compare(blendEquationAlpha, expected.blendEquationAlpha, "blend alpha equation ", GLEnumName);
    d.Compare(depthTest, expected.depthTest, "depth test ", enabled);
    d.Compare(depthFunc, expected.depthFunc, "depth func ", GLEnumName);
    d.Compare(depthMask, expected.depthMask, "depth mask ", [](bool on) { return OnOff(on, "on", "off"); });
    d.Compare(scissorTest, expected.scissorTest, "scissor test ", enabled);
    // Skipped unless both sides hold a box, so a missing box on either side accepts any.
    if (scissorBox && expected.scissorBox) d.Compare(*scissorBox, *expected.scissorBox, "scissor box ", Box);
    d.Compare(colorMask, expected.colorMask, "colour mask rgba ", Mask);
    d.Compare(programPointSize, expected.programPointSize, "program point size ", enabled);
    // Reported only when the captured error differs from the expected one and is a real error:
    // GL_INVALID_ENUM against GL_NO_ERROR gives "GL error GL_INVALID_ENUM pending", while an
    // expected error that did not occur gives no line.
    if (pendingError != expected.pendingError && pendingError != GL_NO_ERROR)
        out.push_back("GL error " + GLEnumName(pendingError) + " pending");
    return out;
}

}  // namespace vrk::headless
