// The effect's main pass: the main program (the variant the frame's settings need) draws the
// effect over the working input into the target of the first stage after it that takes the
// picture (the debris layer, the blit), or into the host's framebuffer. A variant that leaves
// the 3D relief out draws the effect's colour into a target of its own first, and the relief
// program adds the relief, reveal and logo on top.
#pragma once

#include <vector>

#include "framework/EffectHooks.h"
#include "framework/EffectInputs.h"
#include "framework/EffectPrograms.h"
#include "pipeline/Pass.h"

class MainPass final : public pipeline::Pass {
public:
    // `outputs`: the stages that may take the main pass's picture, the preferred first.
    MainPass(EffectHooks& hooks, EffectPrograms& programs, std::vector<pipeline::MainOutput*> outputs)
        : hooks_(hooks), programs_(programs), outputs_(std::move(outputs)) {}

    bool QueuePrograms(const pipeline::FrameSwitches& switches) override;
    // Chooses the frame's main program: the frame draws only once it and the relief program it
    // needs are built.
    bool Settled(const pipeline::FrameContext& frame) override;
    void Run(pipeline::FrameContext& frame) override;
    void Release() override;

private:
    // The relief program over the effect's colour, into the target (or the host's framebuffer).
    void DrawRelief(pipeline::FrameContext& frame, ffglex::FFGLShader& relief);
    // One draw with the layers' hooks around it: the uniforms and drawn hooks for the main
    // program, the logo's for whichever program draws the picture last.
    void DrawWithHooks(pipeline::FrameContext& frame, ffglex::FFGLShader& program, bool mainProgram, bool logo);
    // The relief's input target at the size the main pass draws; false when there is no room.
    bool ReliefInputFor(int width, int height);

    EffectHooks& hooks_;
    EffectPrograms& programs_;
    std::vector<pipeline::MainOutput*> outputs_;
    EffectPrograms::MainChoice choice_;  // this frame's, made when it is asked whether it is settled
    SamplerPointing mainSamplers_, reliefSamplers_;
    // The effect's colour for the relief program, in full floats, so that the relief sees what
    // one program would have kept in registers: with half floats, which the relief's division
    // by alpha enlarges, 0.6 % of the 8-bit values moved by a step.
    pipeline::RenderTarget colour_;
    // The draw size at which that target could not be made: there the general program, which
    // needs none, draws the same picture. Another size tries again.
    bool refused_ = false;
    int refusedWidth_ = 0, refusedHeight_ = 0;
    // Frames drawn without the relief since it last drew; the target's memory (33 MB at
    // 1080p) goes back after two seconds of them, not on every switch of Studio_3D.
    int framesWithoutRelief_ = 0;
};
