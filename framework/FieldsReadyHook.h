// The effect layers' hook after the analysis fields (the blob read-back), in the frame's pass
// list so that it runs, like every pass, with the host's framebuffer and viewport in force.
#pragma once

#include "framework/EffectHooks.h"
#include "pipeline/Pass.h"

class FieldsReadyHook final : public pipeline::Pass {
public:
    explicit FieldsReadyHook(EffectHooks& hooks) : hooks_(hooks) {}

    bool QueuePrograms(const pipeline::FrameSwitches&) override { return true; }
    bool Settled(const pipeline::FrameContext&) override { return true; }
    void Run(pipeline::FrameContext&) override { hooks_.OnFieldsReady(); }
    void Release() override {}

private:
    EffectHooks& hooks_;
};
