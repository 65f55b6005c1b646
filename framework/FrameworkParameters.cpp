// The parameters every effect gets, appended after the effect's own, each declared from its
// one description.
#include <string>
#include <vector>

#include "framework/FXBase.h"
#include "pipeline/FrameParameters.h"

void FXBase::DeclareParam(const pipeline::FrameParam& p, float declared) {
    if (p.options.empty()) {
        AddParam(ffglqs::ParamRange::Create(std::string(p.name), declared, {p.min, p.max}), p.group);
    } else {
        AddParam(ffglqs::ParamOption::Create(std::string(p.name), std::vector<std::string>(p.options.begin(), p.options.end()),
                                             size_t(declared)),
                 p.group);
    }
}

void FXBase::DeclareFrameworkParameters(bool make3D, int32_t scopeKind) {
    using namespace pipeline;
    if (switches_.motionReveal)
        for (const FrameParam* p : {&kMotionMode, &kMotion, &kMotionSens, &kMotionDecay}) DeclareParam(*p);
    if (make3D) DeclareParam(kStudio3D);
    for (const FrameParam* p : {&kDebris, &kCollide, &kGround, &kMaterial, &kEdgeSmooth, &kInertia}) DeclareParam(*p);
    // Scope kind 1 keys the person by luma, 2 covers the full frame; anything else is 0,
    // the person by alpha.
    DeclareParam(kScope, scopeKind == 2 ? 0.0f : 1.0f);
    DeclareParam(kMaskSource, scopeKind == 1 ? 1.0f : 0.0f);
    DeclareParam(kLumaKey);
    DeclareParam(kRenderScale);
}
