/*
 * Builds the performer mask field each frame. The mask program draws from the working input into
 * fields.mask. A horizontal blur then goes into blurScratch, and a vertical blur goes back into
 * mask. Finally the smooth program blends that mask with the previous smoothed result into the
 * smooth ping-pong's next target.
 */
#include "pipeline/MaskField.h"

#include "glsl/pass_blur.h"
#include "glsl/pass_blur_vertical.h"
#include "glsl/pass_mask.h"
#include "glsl/pass_smooth.h"
#include "pipeline/PassSupport.h"

namespace pipeline {

bool MaskFieldPass::QueuePrograms(const FrameSwitches&) {
    return QueueQuadProgram(mask_, vrk::glsl::pass_mask) && QueueQuadProgram(blur_, vrk::glsl::pass_blur) &&
           QueueQuadProgram(blurVertical_, vrk::glsl::pass_blur_vertical) &&
           QueueQuadProgram(smooth_, vrk::glsl::pass_smooth);
}

bool MaskFieldPass::Settled(const FrameContext&) { return AllSettled(mask_, blur_, blurVertical_, smooth_); }

void MaskFieldPass::Release() {
    mask_.FreeGLResources();
    blur_.FreeGLResources();
    blurVertical_.FreeGLResources();
    smooth_.FreeGLResources();
}

void MaskFieldPass::Run(FrameContext& frame) {
    // With Edge_Smooth effectively zero, amin is pinned to 1 instead of taking the frame's value.
    const float amin = frame.params.edgeSmooth > 0.001f ? frame.Amin() : 1.0f;
    Draw(*frame.quad, *frame.fields,
         {frame.working, frame.input.maxU, frame.input.maxV, frame.maskMode, frame.params.lumaKey, amin});
}

void MaskFieldPass::Draw(const ffglex::FFGLScreenQuad& quad, FieldTargets& fields, const MaskInputs& in) {
    // If any program is missing, the whole chain is skipped, and the smooth field is neither
    // flipped nor stepped.
    if (!mask_.IsReady() || !blur_.IsReady() || !blurVertical_.IsReady() || !smooth_.IsReady()) return;
    // One field texel in uv sets the blur step along each axis.
    const float texelX = 1.0f / float(fields.Width());
    const float texelY = 1.0f / float(fields.Height());
    {
        TargetScope scope(fields.mask);
        ffglex::ScopedShaderBinding program(mask_.GetGLID());
        mask_.Set("inputTexture", int(kUnitInput));
        mask_.Set("maxUV", in.maxU, in.maxV);
        mask_.Set("fieldTexel", texelX, texelY);
        mask_.Set("maskMode", in.maskMode);
        mask_.Set("lumaKey", in.lumaKey);
        BindUnit(kUnitInput, in.input);
        quad.Draw();
    }
    {
        TargetScope scope(fields.blurScratch);
        ffglex::ScopedShaderBinding program(blur_.GetGLID());
        blur_.Set("src", int(kUnitInput));
        blur_.Set("dir", texelX, 0.0f);
        BindUnit(kUnitInput, fields.mask.GetTextureID());
        quad.Draw();
    }
    {
        // The vertical blur writes back into mask while reading scratch, so no draw reads the
        // target it writes.
        TargetScope scope(fields.mask);
        ffglex::ScopedShaderBinding program(blurVertical_.GetGLID());
        blurVertical_.Set("src", int(kUnitInput));
        blurVertical_.Set("dir", 0.0f, texelY);
        BindUnit(kUnitInput, fields.blurScratch.GetTextureID());
        quad.Draw();
    }
    {
        // The draw reads the previous result through Latest and writes into Next, which keeps the
        // two textures apart.
        TargetScope scope(fields.smooth.Next());
        ffglex::ScopedShaderBinding program(smooth_.GetGLID());
        smooth_.Set("curTex", int(kUnitInput));
        smooth_.Set("prevTex", int(kUnitMask));
        smooth_.Set("amin", in.amin);
        smooth_.Set("warm", fields.smoothWarm.Warm());
        BindUnit(kUnitInput, fields.mask.GetTextureID());
        BindUnit(kUnitMask, fields.smooth.Latest().GetTextureID());
        quad.Draw();
    }
    UnbindUnits({kUnitInput, kUnitMask});
    // Flip and Step come only after a completed draw, so a skipped frame leaves the smoothing
    // history untouched.
    fields.smooth.Flip();
    fields.smoothWarm.Step();
}

}  // namespace pipeline
