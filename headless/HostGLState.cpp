#include "headless/HostGLState.h"

#include <GL/glew.h>

#include <algorithm>

namespace vrk::headless {
namespace {

// Legal and common in hosts, yet not GL's defaults.
constexpr GLenum kBlendSrcRgb = GL_SRC_ALPHA;
constexpr GLenum kBlendDstRgb = GL_ONE_MINUS_SRC_ALPHA;
constexpr GLenum kBlendSrcAlpha = GL_ONE;
constexpr GLenum kBlendDstAlpha = GL_ONE_MINUS_SRC_ALPHA;
constexpr GLenum kDepthFunc = GL_LEQUAL;

constexpr GLenum kTextureTargets[] = {GL_TEXTURE_2D, GL_TEXTURE_2D_ARRAY, GL_TEXTURE_3D, GL_TEXTURE_CUBE_MAP,
                                      GL_TEXTURE_RECTANGLE};

}  // namespace

int CheckedTextureUnitCount() {
    GLint units = 0;
    glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &units);
    return std::min(static_cast<int>(units), GLStateSnapshot::kMaxCheckedTextureUnits);
}

void HostGLState::Apply(bool resetTextureUnits) const {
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
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glDisable(GL_BLEND);
    glBlendFuncSeparate(kBlendSrcRgb, kBlendDstRgb, kBlendSrcAlpha, kBlendDstAlpha);
    glBlendEquation(GL_FUNC_ADD);
    glDisable(GL_DEPTH_TEST);
    glDepthFunc(kDepthFunc);
    glDepthMask(GL_TRUE);
    glDisable(GL_SCISSOR_TEST);
    glScissor(0, 0, width_, height_);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

GLStateSnapshot HostGLState::Expected(int checkedTextureUnits) const {
    GLStateSnapshot s;
    s.drawFramebuffer = framebuffer_;
    s.readFramebuffer = framebuffer_;
    s.viewport = {0, 0, width_, height_};
    s.program = 0;
    s.activeTextureUnit = 0;
    s.textures.assign(static_cast<size_t>(checkedTextureUnits), {});
    s.blend = false;
    s.blendSrcRgb = kBlendSrcRgb;
    s.blendDstRgb = kBlendDstRgb;
    s.blendSrcAlpha = kBlendSrcAlpha;
    s.blendDstAlpha = kBlendDstAlpha;
    s.blendEquationRgb = GL_FUNC_ADD;
    s.blendEquationAlpha = GL_FUNC_ADD;
    s.depthTest = false;
    s.depthFunc = kDepthFunc;
    s.depthMask = true;
    s.scissorTest = false;
    s.scissorBox = {0, 0, width_, height_};
    s.colorMask = {true, true, true, true};
    s.pendingError = GL_NO_ERROR;
    return s;
}

}  // namespace vrk::headless
