// The parameters the frame reads, each once per host call into FrameParameters, which lives
// only as long as that call. Every framework parameter is described once here: the default the
// framework declares it with and the value the frame reads in its place when an instance has
// no such parameter, or holds a value no host should send (NaN, infinity), which would poison
// the fields' memory of earlier frames. Where the two differ, they differ on purpose. Each also
// names the group a host shows it under; an effect's own parameters join these groups by the
// same names (the README gives the reasons for each).
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace ffglqs {
class Plugin;
}

namespace pipeline {

struct FrameParam {
    std::string_view name;
    std::string_view group;
    float declared = 0.0f;  // the framework's default (Scope and Mask_Source: the scope kind's)
    float fallback = 0.0f;
    float min = 0.0f, max = 1.0f;  // a range parameter's range
    std::span<const char* const> options = {};  // an option parameter's labels; empty for a range
};

// The groups: how the performer's movement is sensed and followed; the relief; debris; the
// performer's mask; what the host gets.
inline constexpr std::string_view kMotionGroup = "Motion";
inline constexpr std::string_view k3DGroup = "3D";
inline constexpr std::string_view kDebrisGroup = "Debris";
inline constexpr std::string_view kPersonGroup = "Person";
inline constexpr std::string_view kOutputGroup = "Output";

inline constexpr const char* kMotionModeLabels[] = {"No Motion", "Motion"};
inline constexpr const char* kMaterialLabels[] = {"None",  "Auto",   "Fragment", "Solid",     "Leaf Paper", "Water",
                                                  "Viscous", "Gas Fire", "Light", "Sparks", "Sand Dust", "Digital"};
inline constexpr const char* kScopeLabels[] = {"Full Frame", "Person"};
inline constexpr const char* kMaskSourceLabels[] = {"Alpha (VrkAlpha)", "Luma Key"};
inline constexpr const char* kRenderScaleLabels[] = {"Auto", "Full", "75%", "50%"};

inline constexpr FrameParam kMotionMode{"Motion_Mode", kMotionGroup, 0.0f, 0.0f, 0.0f, 1.0f, kMotionModeLabels};
inline constexpr FrameParam kMotion{"Motion", kMotionGroup, 1.0f, 1.0f};
// The motion field's fallbacks; the reveal field has its own (an effect may declare these two).
inline constexpr FrameParam kMotionSens{"Motion_Sens", kMotionGroup, 0.6f, 0.5f};
inline constexpr FrameParam kMotionDecay{"Motion_Decay", kMotionGroup, 0.92f, 0.9f, 0.0f, 0.99f};
inline constexpr float kRevealSensFallback = 0.6f, kRevealDecayFallback = 0.92f;
inline constexpr FrameParam kStudio3D{"Studio_3D", k3DGroup, 0.0f, 0.0f};
inline constexpr FrameParam kDebris{"Debris", kDebrisGroup, 0.35f, 0.0f};  // an effect without it has no debris
inline constexpr FrameParam kCollide{"Collide", kDebrisGroup, 1.0f, 1.0f};
inline constexpr FrameParam kGround{"Ground", kDebrisGroup, 1.0f, 1.0f};
inline constexpr FrameParam kMaterial{"Material", kDebrisGroup, 0.0f, 0.0f, 0.0f, 1.0f, kMaterialLabels};
inline constexpr FrameParam kEdgeSmooth{"Edge_Smooth", kPersonGroup, 0.8f, 0.8f};
inline constexpr FrameParam kInertia{"Inertia", kMotionGroup, 1.0f, 1.0f, 0.0f, 2.0f};
// Without a Scope the frame keeps to the person.
inline constexpr FrameParam kScope{"Scope", kPersonGroup, 1.0f, 1.0f, 0.0f, 1.0f, kScopeLabels};
inline constexpr FrameParam kMaskSource{"Mask_Source", kPersonGroup, 0.0f, 0.0f, 0.0f, 1.0f, kMaskSourceLabels};
inline constexpr FrameParam kLumaKey{"Luma_Key", kPersonGroup, 0.12f, 0.12f};
// 0 is "Auto", also without the parameter.
inline constexpr FrameParam kRenderScale{"Render_Scale", kOutputGroup, 0.0f, 0.0f, 0.0f, 1.0f, kRenderScaleLabels};
// An effect's own: the seconds between history captures (without it, the effect's interval).
inline constexpr std::string_view kDelay = "Delay";

// The value of the instance's parameter of that exact name, when it has one holding a number.
std::optional<float> FindParamValue(const ffglqs::Plugin& plugin, std::string_view name);
// The same, or the fallback.
float ParamValueOr(const ffglqs::Plugin& plugin, std::string_view name, float fallback);

struct FrameParameters {
    float maskSource = kMaskSource.fallback;
    float scope = kScope.fallback;
    float lumaKey = kLumaKey.fallback;
    float edgeSmooth = kEdgeSmooth.fallback;
    float motionMode = kMotionMode.fallback;
    float motion = kMotion.fallback;
    float motionSens = kMotionSens.fallback;
    float motionDecay = kMotionDecay.fallback;
    float revealSens = kRevealSensFallback;
    float revealDecay = kRevealDecayFallback;
    float inertia = kInertia.fallback;
    std::optional<float> delay;  // none without a Delay parameter
    float renderScale = kRenderScale.fallback;
    float debris = kDebris.fallback;
    float material = kMaterial.fallback;
    float collide = kCollide.fallback;
    float ground = kGround.fallback;

    static FrameParameters Read(const ffglqs::Plugin& plugin);
};

}  // namespace pipeline
