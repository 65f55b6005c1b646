// The effect's reduced-size pre pass (EnablePre): its pre program draws a table the main
// program reads (the lightning's jag table), at a fraction of the render size within a pixel
// budget, or at a fixed size. A row of the table may also reach the main program as a uniform
// block (pipeline/PreRowBlock.h).
#pragma once

#include <string>

#include "framework/EffectHooks.h"
#include "framework/EffectInputs.h"
#include "framework/EffectPrograms.h"
#include "pipeline/EffectPassTargets.h"
#include "pipeline/Pass.h"
#include "pipeline/PreRowBlock.h"

struct PreSettings {
    bool on = false;
    float scale = 0.5f;
    double pixelBudget = 1036800.0;
    int32_t fixedWidth = 0;  // 0: sized from the render size
    int32_t fixedHeight = 0;
};

class PrePass final : public pipeline::Pass {
public:
    PrePass(EffectHooks& hooks, EffectPrograms& programs) : hooks_(hooks), programs_(programs) {}

    void Configure(const PreSettings& settings) { settings_ = settings; }
    void ConfigureRow(int32_t row, int32_t texels) { row_.Configure(row, texels); }
    void SetSource(std::string source) { source_ = std::move(source); }
    const PreSettings& Settings() const { return settings_; }
    const std::string& Source() const { return source_; }

    bool QueuePrograms(const pipeline::FrameSwitches& switches) override;
    bool Settled(const pipeline::FrameContext& frame) override;
    void Run(pipeline::FrameContext& frame) override;
    void Release() override;

    // The table of the last frame; 0 before it exists.
    GLuint TableTexture() const { return target_.Target().GetTextureID(); }

private:
    EffectHooks& hooks_;
    EffectPrograms& programs_;
    PreSettings settings_;
    std::string source_;
    ffglex::FFGLShader program_;
    SamplerPointing samplers_;
    pipeline::PreTarget target_;
    pipeline::PreRowBlock row_;
};
