/*
 * Draws a walking figure procedurally. PoseAt turns a frame index and rate into a position and six
 * capsule parts. RenderFrame rasterises their distance field into a cleared, bottom-up,
 * premultiplied RGBA8 buffer with a one-pixel soft edge, and TorsoCentre reports where the torso
 * sits in that pose. A frame depends only on index, rate and size, so frames can be drawn in any
 * order.
 */
#include "headless/SyntheticClip.h"

#include "headless/PremultipliedPixels.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vrk::headless {
namespace {

constexpr double kPi = 3.14159265358979323846;
// Figure layout in figure units: feet at y = 0, top of the head at about y = 1.
constexpr float kHeadY = 0.88f, kHeadRadius = 0.09f;
constexpr float kTorsoBottom = 0.48f, kTorsoTop = 0.72f, kTorsoRadius = 0.09f;
constexpr float kShoulderX = 0.12f, kShoulderY = 0.70f, kArmLength = 0.30f, kArmRadius = 0.035f;
constexpr float kHipX = 0.045f, kLegLength = 0.44f, kLegRadius = 0.045f;
constexpr float kHalfWidth = 0.30f;            // covers swung arms, for the bounding box
constexpr float kFigureHeightOfFrame = 0.75f;  // figure units -> pixels: this * frame height
constexpr float kFeetOfFrame = 0.08f;          // feet line, from the bottom
constexpr double kStepsPerSecond = 1.6;
constexpr float kSwing = 0.45f;  // radians

struct Vec2 {
    float x, y;
};

// A segment from a to b thickened by radius. colour indexes kColours, and a equal to b makes a
// circle.
struct Capsule {
    Vec2 a, b;
    float radius;
    int colour;
};

constexpr std::array<std::array<uint8_t, 3>, 3> kColours{{
    {236, 196, 164},  // skin: head and arms
    {52, 118, 204},   // shirt
    {44, 42, 74},     // trousers
}};

// Signed distance in figure units: the point is projected onto the segment, clamped to its ends,
// and the radius is taken off, so values below 0 are inside.
float CapsuleDistance(Vec2 p, const Capsule& c) {
    const float abx = c.b.x - c.a.x, aby = c.b.y - c.a.y;
    const float apx = p.x - c.a.x, apy = p.y - c.a.y;
    const float lengthSq = abx * abx + aby * aby;
    const float t = lengthSq > 0.0f ? std::clamp((apx * abx + apy * aby) / lengthSq, 0.0f, 1.0f) : 0.0f;
    const float dx = apx - t * abx, dy = apy - t * aby;
    return std::sqrt(dx * dx + dy * dy) - c.radius;
}

// Angle 0 hangs the limb straight down from its root; positive angles swing it toward +x.
Vec2 Limb(Vec2 root, float length, float angle) {
    return {root.x + length * std::sin(angle), root.y - length * std::cos(angle)};
}

struct Pose {
    float centreX, feetY, scale;  // pixels
    std::array<Capsule, 6> parts;
};

Pose PoseAt(uint64_t index, double fps, uint32_t width, uint32_t height) {
    const double t = static_cast<double>(index) / fps;
    const double cycle = std::fmod(t, SyntheticClip::kCrossingSeconds) / SyntheticClip::kCrossingSeconds;
    const double across = cycle < 0.5 ? 2.0 * cycle : 2.0 - 2.0 * cycle;  // 0 -> 1 -> 0
    Pose pose;
    // For 640 by 360: scale is 270 px per figure unit, the feet sit 28.8 px up and the margin is
    // min(83, 320) = 83, so the centre moves between 83 and 557.
    pose.scale = kFigureHeightOfFrame * static_cast<float>(height);
    pose.feetY = kFeetOfFrame * static_cast<float>(height);
    const float margin = std::min(kHalfWidth * pose.scale + 2.0f, 0.5f * static_cast<float>(width));
    pose.centreX = margin + static_cast<float>(across) * (static_cast<float>(width) - 2.0f * margin);
    // One swing cycle takes 1 / 1.6 = 0.625 s; the arm and the leg on the same side take opposite
    // signs.
    const float swing = kSwing * static_cast<float>(std::sin(2.0 * kPi * kStepsPerSecond * t));
    const Vec2 leftShoulder{-kShoulderX, kShoulderY}, rightShoulder{kShoulderX, kShoulderY};
    const Vec2 leftHip{-kHipX, kTorsoBottom}, rightHip{kHipX, kTorsoBottom};
    pose.parts = {{
        {{0.0f, kHeadY}, {0.0f, kHeadY}, kHeadRadius, 0},
        {{0.0f, kTorsoBottom}, {0.0f, kTorsoTop}, kTorsoRadius, 1},
        {leftShoulder, Limb(leftShoulder, kArmLength, swing), kArmRadius, 0},
        {rightShoulder, Limb(rightShoulder, kArmLength, -swing), kArmRadius, 0},
        {leftHip, Limb(leftHip, kLegLength, -swing), kLegRadius, 2},
        {rightHip, Limb(rightHip, kLegLength, swing), kLegRadius, 2},
    }};
    return pose;
}

}  // namespace

std::vector<uint8_t> SyntheticClip::Frame(uint64_t index) const {
    std::vector<uint8_t> pixels(size_t{width_} * height_ * 4);
    RenderFrame(index, pixels.data());
    return pixels;
}

void SyntheticClip::RenderFrame(uint64_t index, uint8_t* rgbaBottomUp) const {
    std::fill(rgbaBottomUp, rgbaBottomUp + size_t{width_} * height_ * 4, uint8_t{0});

    const Pose pose = PoseAt(index, fps_, width_, height_);
    // Only the figure's bounding box needs the distance field.
    const auto clampX = [&](float v) { return static_cast<uint32_t>(std::clamp(v, 0.0f, static_cast<float>(width_))); };
    const auto clampY = [&](float v) { return static_cast<uint32_t>(std::clamp(v, 0.0f, static_cast<float>(height_))); };
    const uint32_t x0 = clampX(pose.centreX - kHalfWidth * pose.scale - 2.0f);
    const uint32_t x1 = clampX(pose.centreX + kHalfWidth * pose.scale + 2.0f);
    // The box reaches 0.1 figure units below the feet and one full unit above them, plus 2 pixels
    // each way.
    const uint32_t y0 = clampY(pose.feetY - 0.1f * pose.scale - 2.0f);
    const uint32_t y1 = clampY(pose.feetY + 1.0f * pose.scale + 2.0f);
    for (uint32_t y = y0; y < y1; ++y) {
        for (uint32_t x = x0; x < x1; ++x) {
            const Vec2 p{(static_cast<float>(x) + 0.5f - pose.centreX) / pose.scale,
                         (static_cast<float>(y) + 0.5f - pose.feetY) / pose.scale};
            float nearest = 1e9f;
            int colour = 0;
            // The smallest distance over all parts gives the distance to their union, and the
            // colour of the part that distance came from.
            for (const Capsule& part : pose.parts) {
                const float d = CapsuleDistance(p, part);
                if (d < nearest) {
                    nearest = d;
                    colour = part.colour;
                }
            }
            // The distance in pixels sets a one-pixel ramp: -0.5 px gives full cover and +0.5 px
            // none, so 0.25 px inside gives 0.75, which is alpha 191.
            const float coverage = std::clamp(0.5f - nearest * pose.scale, 0.0f, 1.0f);
            if (coverage <= 0.0f) continue;
            uint8_t* out = rgbaBottomUp + (size_t{y} * width_ + x) * 4;
            // Shading brightens from 0.82 at the feet to 1.0 one figure unit up; shirt blue 204 at
            // p.y 0.6 becomes 189.
            const float shade = 0.82f + 0.18f * std::clamp(p.y, 0.0f, 1.0f);
            for (int c = 0; c < 3; ++c)
                out[c] = static_cast<uint8_t>(std::lround(kColours[static_cast<size_t>(colour)][static_cast<size_t>(c)] * shade));
            out[3] = static_cast<uint8_t>(std::lround(coverage * 255.0f));
            // Premultiplied from the same bytes as a decoded file would be, so colour <= alpha.
            PremultiplyRgba8(out, 1);
        }
    }
}

SyntheticClip::Point SyntheticClip::TorsoCentre(uint64_t index) const {
    const Pose pose = PoseAt(index, fps_, width_, height_);
    // The torso midpoint is 0.6 units above the feet. For height 360 that is 28.8 + 162 = 190.8,
    // truncated to 190 and counted from the bottom row.
    const float torsoY = pose.feetY + 0.5f * (kTorsoBottom + kTorsoTop) * pose.scale;
    return {static_cast<int>(pose.centreX), static_cast<int>(torsoY)};
}

}  // namespace vrk::headless
