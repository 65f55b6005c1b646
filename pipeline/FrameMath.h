// The frame's arithmetic, free of GL: field size, render scale and size, the frame step, the
// bar clock, temporal decay factors, and the sizes and slots of the pre, state and history
// passes.
#pragma once

#include <cstdint>

namespace pipeline {

inline constexpr int kFieldWidth = 480;

struct Size {
    int width = 0;
    int height = 0;
    bool operator==(const Size&) const = default;
};

inline constexpr int kFieldMaxHeight = 4 * kFieldWidth;
inline constexpr int kFieldMinSide = 16;

// The analysis field for the viewport given at GL initialisation or the last resize: 480
// across and the picture's aspect (at least 16 rows) for every shape up to four times as tall
// as wide. Taller shapes keep 1920 rows with square texels over fewer columns (at least 16):
// fields are sampled in picture uv, so they only get coarser across, and an upright strip
// never costs more than a 1:4 picture.
Size FieldSize(uint32_t viewportWidth, uint32_t viewportHeight);

// `Render_Scale` rounded: 1 Full, 2 75 %, 3 50 %; anything else (or no parameter) is
// automatic, which brings outputs above about 9.8 million pixels down to 3840 x 2160's count.
float RenderScale(bool hasParam, float param, int viewportWidth, int viewportHeight);

struct RenderSize {
    int width = 16;
    int height = 16;
    int rawHeight = 0;  // before raising to 16; the pre pass sizes from it
};
RenderSize RenderSizeFor(int viewportWidth, int viewportHeight, float scale);
// Past 4 million pixels the framework's inertia reads the field the pipeline low-passed once
// per frame instead of filtering per pixel.
bool BigOutput(const RenderSize& render, bool genericInertia);

// Seconds between frames, measured once per frame from the host time and kept in
// [1/240, 1/15]; 1/60 when the time is new, stands still or runs backwards.
struct FrameStep {
    float dt = 1.0f / 60.0f;
    double lastTime = -1.0;  // below 0: none
    void Measure(double now);
    void Forget() { lastTime = -1.0; }
};

// Host bars counted with their fraction: a bar is added whenever the phase falls by more
// than half.
struct BarClock {
    float bars = 0.0f;
    float lastPhase = 0.0f;
    float Update(float phase);
};

// Share of the previous mask kept per frame: (0.9 x edgeSmooth)^(60 dt), the same decay
// per second at any frame rate.
double SmoothingKeep(float edgeSmooth, float dt);
// Share of a motion trail kept per frame: clamp(decay, 0, 0.999)^(60 dt).
double MotionDecayPerFrame(float decay, float dt);

// The stabilised input covers the host texture as allocated. A host that gives no hardware
// size has the picture fill the texture, so the picture's size stands in (the render size
// when that is missing too). Below full render scale each axis is scaled so that the
// picture's part is at most the render size, padding included in the same proportion.
Size StabilisedSize(uint32_t pictureWidth, uint32_t pictureHeight, uint32_t hardwareWidth, uint32_t hardwareHeight,
                    float scale, const RenderSize& render);

// The pre target for a render size. A fixed size wins over everything else.
Size PreSize(const RenderSize& render, float scale, double pixelBudget, int fixedWidth, int fixedHeight);
// State and history targets follow the host viewport, at most 1920 x 1080's pixel count.
Size ViewportFractionSize(int viewportWidth, int viewportHeight, float scale);

// History target shown as echo i (0 newest) after the write index moved to writeIndex.
int EchoSlot(int i, int writeIndex, int count);

// Texels of one side of the stabilised texture worth drawing: the picture's part (maxUV of the
// side) and the one past it that bilinear reads at the picture's far edge blend in; the whole
// side when maxUV is 1 or makes no sense.
int DrawnSide(float maxUV, int side);

}  // namespace pipeline
