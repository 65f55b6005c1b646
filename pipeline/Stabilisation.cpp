/*
 * Drives the stabilisation step each frame. Run fills StabilisationInputs from the frame and its
 * host input, calls Draw, and makes the result the frame's working texture; a frame that does not
 * stabilise calls Stop, so the next start restarts both warm-ups. Draw ping-pongs between the two
 * targets of pair_: each frame reads the pair's latest target as prevTex, then flips. It remakes
 * the pair on any size change, then optionally runs the reveal field over the pair's two targets.
 * width_, height_ and running_ carry state between frames, and Release frees every GL object and
 * zeroes them.
 */
#include "pipeline/Stabilisation.h"

#include "glsl/pass_stabilise.h"
#include "pipeline/FrameMath.h"
#include "pipeline/PassSupport.h"

namespace pipeline {

bool StabilisationPass::QueuePrograms(const FrameSwitches&) { return QueueQuadProgram(program_, vrk::glsl::pass_stabilise); }

// A frame that does not stabilise needs no program, so it counts as settled at once.
bool StabilisationPass::Settled(const FrameContext& frame) { return !frame.stabilise || pipeline::Settled(program_); }

void StabilisationPass::Run(FrameContext& frame) {
    if (frame.stabilise) {
        StabilisationInputs in;
        in.input = frame.input.texture;
        const HostInput& host = frame.input;
        const Size size =
            StabilisedSize(host.width, host.height, host.hardwareWidth, host.hardwareHeight, frame.scale, frame.render);
        in.width = size.width;
        in.height = size.height;
        in.maxU = host.maxU;
        in.maxV = host.maxV;
        in.amin = frame.Amin();
        in.reveal = frame.reveal;
        if (frame.reveal) {
            // The threshold falls linearly with sensitivity: revealSens 0 gives 0.14, 0.5 gives
            // 0.085 and 1 gives 0.03.
            in.revealThr = 0.14f - 0.11f * frame.params.revealSens;
            in.revealDecay = float(MotionDecayPerFrame(frame.params.revealDecay, frame.previousDt));
        }
        frame.working = Draw(*frame.quad, in);
        // False when Draw fell back to the host's own texture because the pair or the program was
        // not ready.
        frame.report->stabilised = frame.working != host.texture;
    } else {
        Stop();
    }
    // The reveal field last written, whether or not it was written this frame.
    if (frame.switches.motionReveal) frame.outputs.reveal = reveal_.LatestTexture();
    // Reported even when stopped; it reads 0 x 0 after Release or after a failed remake.
    frame.report->stabilisedSize = {width_, height_};
}

void StabilisationPass::Release() {
    program_.FreeGLResources();
    pair_.Release();
    width_ = height_ = 0;
    running_ = false;
    reveal_.Release();
}

void StabilisationPass::Stop() {
    running_ = false;
    reveal_.running = false;
}

GLuint StabilisationPass::Draw(const ffglex::FFGLScreenQuad& quad, const StabilisationInputs& in) {
    // The first draw after construction or a Stop restarts both warm-ups, so the feedback does not
    // build on a stale earlier result.
    if (!running_) {
        warm_.Restart();
        reveal_.warm.Restart();
    }
    // The reveal restarts its own warm-up when it turns on while stabilisation keeps running.
    if (in.reveal && !reveal_.running) reveal_.warm.Restart();
    running_ = true;
    reveal_.running = in.reveal;

    // The reveal targets are released because they follow the pair's size. The size is zeroed
    // before Remake, so after a failed Remake this test holds again next frame and the remake is
    // retried.
    if (in.width != width_ || in.height != height_ || !pair_.Exists()) {
        reveal_.ReleaseTargets();
        width_ = height_ = 0;
        if (!pair_.Remake(in.width, in.height, GL_RGBA8)) return in.input;
        width_ = in.width;
        height_ = in.height;
        warm_.Restart();
        reveal_.warm.Restart();
    }
    // While the program is still being built, the host's input passes through unchanged.
    if (!program_.IsReady()) return in.input;

    {
        TargetScope scope(pair_.Next());
        // Only the picture's part, and the one texel past it that bilinear reads at its far
        // edge blend in: a padded host texture (1920 x 1080 in 2048 x 2048) would otherwise
        // cost twice the pixels, none of which any pass reads. A scissor, not a smaller
        // viewport, so every texel drawn gets exactly the coordinates it had.
        ffglex::ScopedScissor picturePart(0, 0, DrawnSide(in.maxU, width_), DrawnSide(in.maxV, height_));
        ffglex::ScopedShaderBinding program(program_.GetGLID());
        program_.Set("inputTexture", int(kUnitInput));
        program_.Set("prevTex", int(kUnitMask));
        program_.Set("amin", in.amin);
        program_.Set("warm", warm_.Warm());
        BindUnit(kUnitInput, in.input);
        BindUnit(kUnitMask, pair_.Latest().GetTextureID());
        quad.Draw();
    }
    UnbindUnits({kUnitInput, kUnitMask});
    // After the flip, the just-drawn target is Latest; warm_ advances once per frame actually
    // drawn.
    pair_.Flip();
    warm_.Step();

    if (in.reveal && reveal_.ProgramReady() && reveal_.EnsurePair(width_, height_)) {
        RevealInputs r;
        r.current = pair_.Latest().GetTextureID();
        // XOR with 1 picks the other of the pair's two indices.
        r.previous = pair_.At(pair_.Index() ^ 1).GetTextureID();
        r.width = width_;
        r.height = height_;
        r.thr = in.revealThr;
        r.decay = in.revealDecay;
        // 1.0 only once both warm-up counts are at or below zero, otherwise 0.0.
        r.warm = reveal_.warm.Count() <= 0 && warm_.Count() <= 0 ? 1.0f : 0.0f;
        reveal_.Run(quad, r);
    }
    return pair_.Latest().GetTextureID();
}

}  // namespace pipeline
