// The parameters every effect gets, appended after the effect's own.
#include <string>
#include <vector>

#include "framework/FXBase.h"
#include "pipeline/FrameParameters.h"

void FXBase::DeclareFrameworkParameters(bool make3D, int32_t scopeKind) {
    using namespace pipeline;
    const auto declare = [this](const FrameParam& p, float declared) {
        if (p.options.empty()) {
            AddParam(ffglqs::ParamRange::Create(std::string(p.name), declared, {p.min, p.max}), p.group);
        } else {
            AddParam(ffglqs::ParamOption::Create(std::string(p.name), std::vector<std::string>(p.options.begin(), p.options.end()),
                                                 size_t(declared)),
                     p.group);
        }
    };
    if (switches_.motionReveal)
        for (const FrameParam* p : {&kMotionMode, &kMotion, &kMotionSens, &kMotionDecay}) declare(*p, p->declared);
    if (make3D) declare(kStudio3D, kStudio3D.declared);
    for (const FrameParam* p : {&kDebris, &kCollide, &kGround, &kMaterial, &kEdgeSmooth, &kInertia})
        declare(*p, p->declared);
    // Scope kind 1 keys the person by luma, 2 covers the full frame; anything else is 0,
    // the person by alpha.
    declare(kScope, scopeKind == 2 ? 0.0f : 1.0f);
    declare(kMaskSource, scopeKind == 1 ? 1.0f : 0.0f);
    declare(kLumaKey, kLumaKey.declared);
    declare(kRenderScale, kRenderScale.declared);
}
