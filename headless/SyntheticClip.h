// The host's built-in clip, made in code: a walking figure with an alpha key, as a keyed layer
// reaches a VJ host. Deterministic for (frame index, fps, width, height).
//
// - Premultiplied, as FFGL textures are: every colour channel is at most alpha.
// - The figure (head, torso, swinging arms and legs) is opaque: alpha 255 inside and an
//   antialiased one-pixel edge whose colour is scaled by its coverage.
// - Around it the picture is transparent black (0, 0, 0, 0), so the alpha channel is a clean
//   key of the figure.
// - The figure walks left to right and back once every kCrossingSeconds (the default 60 frames
//   at 30 fps are exactly one round trip), feet near the bottom, about three quarters of the
//   frame tall.
// Pixels are RGBA8, bottom row first, like InputTexture uploads.
#pragma once

#include <cstdint>
#include <vector>

namespace vrk::headless {

class SyntheticClip {
public:
    static constexpr double kCrossingSeconds = 2.0;

    SyntheticClip(uint32_t width, uint32_t height, double fps) : width_(width), height_(height), fps_(fps) {}

    std::vector<uint8_t> Frame(uint64_t index) const;
    void RenderFrame(uint64_t index, uint8_t* rgbaBottomUp) const;  // width * height * 4 bytes

    // A pixel (x right, y up from the bottom row) in the middle of the figure's torso: always opaque.
    struct Point {
        int x, y;
    };
    Point TorsoCentre(uint64_t index) const;

    uint32_t Width() const { return width_; }
    uint32_t Height() const { return height_; }
    double Fps() const { return fps_; }

private:
    uint32_t width_;
    uint32_t height_;
    double fps_;
};

}  // namespace vrk::headless
