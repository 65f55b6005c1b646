// The effect's memory pass (EnableState): its state program reads its own previous output
// and writes the next, once or more per frame, into a pair at a fraction of the host viewport
// with a time step of its own.
#pragma once

#include <string>

#include "framework/EffectHooks.h"
#include "framework/EffectInputs.h"
#include "framework/EffectPrograms.h"
#include "pipeline/EffectPassTargets.h"
#include "pipeline/Pass.h"

struct StateSettings {
    bool on = false;
    float scale = 1.0f;
    int32_t runsPerFrame = 1;
};

class StatePass final : public pipeline::Pass {
public:
    StatePass(EffectHooks& hooks, EffectPrograms& programs) : hooks_(hooks), programs_(programs) {}

    void Configure(const StateSettings& settings) { settings_ = settings; }
    void SetSource(std::string source) { source_ = std::move(source); }
    const StateSettings& Settings() const { return settings_; }
    const std::string& Source() const { return source_; }

    bool QueuePrograms(const pipeline::FrameSwitches& switches) override;
    bool Settled(const pipeline::FrameContext& frame) override;
    void Run(pipeline::FrameContext& frame) override;
    void Release() override;

private:
    EffectHooks& hooks_;
    EffectPrograms& programs_;
    StateSettings settings_;
    std::string source_;
    ffglex::FFGLShader program_;
    SamplerPointing samplers_;
    pipeline::StateMemory memory_;
};
