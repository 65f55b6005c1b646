/*
 * Puts the host's GL state in place before a plugin call and describes that same state as a
 * GLStateSnapshot without touching GL, so that a capture taken after the plugin can be compared
 * with it. Apply and Expected both read one ModeValues table, so a value that differs between the
 * two modes is changed there and both methods follow. A value common to both modes is written once
 * in each method, and the two must be kept in step. The texture table covers only as many units as
 * CheckedTextureUnitCount reports.
 */
#include "headless/HostGLState.h"

#include <GL/glew.h>

#include <algorithm>

namespace vrk::headless {
namespace {

// The values that differ between the two modes.
struct ModeValues {
    GLenum blendSrcRgb, blendDstRgb, blendSrcAlpha, blendDstAlpha;
    GLenum depthFunc;
    bool scissorBoxChecked;  // GL's default box is the window's size, which no plugin can know
    bool programPointSize;   // on in a host that draws its own point sprites
};

// GL's defaults.
constexpr ModeValues kDefaults{GL_ONE, GL_ZERO, GL_ONE, GL_ZERO, GL_LESS, false, false};
// Legal and common in hosts, yet not GL's defaults.
constexpr ModeValues kPerturbed{
    GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_LEQUAL, true, true};

// Any mode other than Perturbed gets GL's defaults.
const ModeValues& ValuesOf(HostStateMode mode) { return mode == HostStateMode::Perturbed ? kPerturbed : kDefaults; }

// Every one of these targets is unbound on each checked unit, so a plugin's texture left on any of
// them is cleared.
constexpr GLenum kTextureTargets[] = {GL_TEXTURE_2D, GL_TEXTURE_2D_ARRAY, GL_TEXTURE_3D, GL_TEXTURE_CUBE_MAP,
                                      GL_TEXTURE_RECTANGLE};

}  // namespace

// Apply and the capture must sweep the same units. With 192 units reported and a cap of 32, for
// example, only units 0 to 31 are swept and checked.
int CheckedTextureUnitCount() {
    GLint units = 0;
    glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &units);
    return std::min(static_cast<int>(units), GLStateSnapshot::kMaxCheckedTextureUnits);
}

// Call with the context current. Every value set here has a twin in Expected.
void HostGLState::Apply(bool resetTextureUnits) const {
    const ModeValues& v = ValuesOf(mode_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glViewport(0, 0, width_, height_);
    glUseProgram(0);
    if (resetTextureUnits) {
        const int units = CheckedTextureUnitCount();
        for (int unit = 0; unit < units; ++unit) {
            glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
            for (GLenum target : kTextureTargets) glBindTexture(target, 0);
        }
    }
    // Needed after the sweep, which leaves the last swept unit active, while Expected requires
    // unit 0.
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_UNIFORM_BUFFER, 0);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glBindBuffer(GL_DRAW_INDIRECT_BUFFER, 0);
    glBindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, 0);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glDisable(GL_CULL_FACE);
    glFrontFace(GL_CCW);
    glDisable(GL_BLEND);
    // Blending stays off, but the function is still set, because the snapshot compares it. In
    // Perturbed mode a plugin that resets it to GL_ONE/GL_ZERO is caught here.
    glBlendFuncSeparate(v.blendSrcRgb, v.blendDstRgb, v.blendSrcAlpha, v.blendDstAlpha);
    glBlendEquation(GL_FUNC_ADD);
    glDisable(GL_DEPTH_TEST);
    glDepthFunc(v.depthFunc);
    glDepthMask(GL_TRUE);
    glDisable(GL_SCISSOR_TEST);
    // The box is set in both modes, but Expected records it only in Perturbed mode.
    glScissor(0, 0, width_, height_);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    if (v.programPointSize) glEnable(GL_PROGRAM_POINT_SIZE);
    else glDisable(GL_PROGRAM_POINT_SIZE);
}

// Builds the snapshot purely from the fields and the mode, so it can be computed before or without
// any GL call.
GLStateSnapshot HostGLState::Expected(int checkedTextureUnits) const {
    const ModeValues& v = ValuesOf(mode_);
    GLStateSnapshot s;
    s.drawFramebuffer = framebuffer_;
    s.readFramebuffer = framebuffer_;
    s.viewport = {0, 0, width_, height_};
    s.program = 0;
    s.activeTextureUnit = 0;
    // One empty entry per checked unit: every unit must be left with no texture bound.
    s.textures.assign(static_cast<size_t>(checkedTextureUnits), {});
    s.polygonMode = GL_FILL;
    s.cullFace = false;
    s.frontFace = GL_CCW;
    s.blend = false;
    s.blendSrcRgb = v.blendSrcRgb;
    s.blendDstRgb = v.blendDstRgb;
    s.blendSrcAlpha = v.blendSrcAlpha;
    s.blendDstAlpha = v.blendDstAlpha;
    s.blendEquationRgb = GL_FUNC_ADD;
    s.blendEquationAlpha = GL_FUNC_ADD;
    s.depthTest = false;
    s.depthFunc = v.depthFunc;
    s.depthMask = true;
    s.scissorTest = false;
    // In GLDefaults mode the box is left unset in the expected snapshot.
    if (v.scissorBoxChecked) s.scissorBox = std::array<int32_t, 4>{0, 0, width_, height_};
    s.colorMask = {true, true, true, true};
    s.programPointSize = v.programPointSize;
    s.pendingError = GL_NO_ERROR;
    return s;
}

}  // namespace vrk::headless
