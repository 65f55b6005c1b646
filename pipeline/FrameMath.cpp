/*
 * Pure arithmetic the frame uses to size its targets and step its clocks, with no GL calls.
 * RenderScale's result feeds RenderSizeFor, whose RenderSize then feeds BigOutput, StabilisedSize
 * and PreSize. FrameStep and BarClock keep state between calls, and FrameStep's dt feeds
 * SmoothingKeep and MotionDecayPerFrame. EchoSlot and DrawnSide turn ring positions and picture
 * extents into target indices and texel counts.
 */
#include "pipeline/FrameMath.h"

#include <algorithm>
#include <cmath>

namespace pipeline {

namespace {
constexpr double kAutoPixels = 8294400.0;     // 3840 x 2160
constexpr double kViewportBudget = 2073600.0;  // 1920 x 1080

// Scales both sides down to the budget, truncating, never below 8.
Size Budgeted(int w, int h, double budget) {
    // Scaling both sides by 1/sqrt(ratio) brings their product to the budget; 3840 x 2160 against
    // 2073600 gives ratio 4, f 0.5 and 1920 x 1080.
    const double ratio = double(w) * double(h) / budget;
    if (ratio <= 1.0) return {w, h};
    const double f = 1.0 / std::sqrt(ratio);
    return {std::max(8, int(double(w) * f)), std::max(8, int(double(h) * f))};
}
}  // namespace

Size FieldSize(uint32_t viewportWidth, uint32_t viewportHeight) {
    // Raising each side to 1 keeps a zero viewport from dividing by zero below.
    const double w0 = std::max<uint32_t>(1, viewportWidth);
    const double h0 = std::max<uint32_t>(1, viewportHeight);
    // Both branches stay within [16, 1920] before the conversion to int.
    if (h0 <= 4.0 * w0) return {kFieldWidth, std::max(kFieldMinSide, int(std::round(kFieldWidth * h0 / w0)))};
    // A 100 x 1000 viewport is more than four times as tall as wide, so it gets round(1920 x 100 /
    // 1000) = 192 columns by 1920 rows.
    return {std::max(kFieldMinSide, int(std::round(kFieldMaxHeight * w0 / h0))), kFieldMaxHeight};
}

float RenderScale(bool hasParam, float param, int viewportWidth, int viewportHeight) {
    if (hasParam) {
        const float m = std::round(param);
        if (m == 1.0f) return 1.0f;
        if (m == 2.0f) return 0.75f;
        if (m == 3.0f) return 0.5f;
    }
    const double pixels = double(viewportWidth) * double(viewportHeight);
    // A zero or negative product would divide by zero or yield NaN, so it counts as full scale.
    if (pixels <= 1.0) return 1.0f;
    // 7680 x 4320 is 33177600 pixels, and sqrt(8294400 / 33177600) = 0.5.
    const float s = float(std::sqrt(kAutoPixels / pixels));
    // Any s of at least 0.92, including every viewport up to 3840 x 2160 where s is 1 or more,
    // stays at full scale.
    return s >= 0.92f ? 1.0f : s;
}

RenderSize RenderSizeFor(int viewportWidth, int viewportHeight, float scale) {
    RenderSize r;
    const int w = int(std::round(float(viewportWidth) * scale));
    // rawHeight is kept before the raise to 16 because PreSize chooses its branch from it.
    r.rawHeight = int(std::round(float(viewportHeight) * scale));
    r.width = std::max(16, w);
    r.height = std::max(16, r.rawHeight);
    return r;
}

bool BigOutput(const RenderSize& render, bool genericInertia) {
    return genericInertia && double(render.width) * double(render.height) > 4000000.0;
}

void FrameStep::Measure(double now) {
    // The negated comparison also catches a time equal to the last one and a NaN time.
    if (lastTime < 0.0 || !(lastTime < now)) {
        dt = 1.0f / 60.0f;
    } else {
        const double d = now - lastTime;
        // A gap of 0.2 s becomes 1/15; one of 1 ms becomes 1/240.
        dt = d < 1.0 / 240.0 ? 1.0f / 240.0f : d > 1.0 / 15.0 ? 1.0f / 15.0f : float(d);
    }
    lastTime = now;
}

float BarClock::Update(float phase) {
    // Phase 0.95 followed by 0.02 counts a bar because 0.45 > 0.02, while a jitter from 0.5 back
    // to 0.48 counts none.
    if (lastPhase - 0.5f > phase) bars += 1.0f;
    lastPhase = phase;
    return bars + phase;
}

// At 30 fps the exponent is 2, so the share is squared; edgeSmooth 0.8 keeps 0.72 per frame at 60
// fps and 0.5184 at 30.
double SmoothingKeep(float edgeSmooth, float dt) { return std::pow(0.9 * double(edgeSmooth), 60.0 * double(dt)); }

double MotionDecayPerFrame(float decay, float dt) {
    return std::pow(std::clamp(double(decay), 0.0, 0.999), 60.0 * double(dt));
}

namespace {
// One axis of the stabilised size; larger sides are refused by the target anyway.
int StabilisedSide(uint32_t picture, uint32_t hardware, bool reduced, int render) {
    // The hardware size wins, then the picture size, then the render size.
    const double texture = hardware > 0 ? hardware : picture > 0 ? picture : render;
    double side = texture;
    if (reduced) {
        // Only a picture inside its texture scales the texture with it; anything else (no
        // picture size, a picture larger than its texture) is cut to the render size.
        const double shown = hardware > 0 ? picture : texture;
        // Hardware 2048, picture 1920 and render 960 give 2048 x min(1, 960 / 1920) = 1024.
        side = shown > 0 && shown <= texture ? texture * std::min(1.0, render / shown) : std::min<double>(texture, render);
    }
    return int(std::clamp(std::round(side), 1.0, double(1 << 20)));
}
}  // namespace

Size StabilisedSize(uint32_t pictureWidth, uint32_t pictureHeight, uint32_t hardwareWidth, uint32_t hardwareHeight,
                    float scale, const RenderSize& render) {
    // Scales within 0.001 of 1 count as full, so float rounding of 1 does not shrink the texture.
    const bool reduced = scale < 0.999f;
    return {StabilisedSide(pictureWidth, hardwareWidth, reduced, render.width),
            StabilisedSide(pictureHeight, hardwareHeight, reduced, render.height)};
}

Size PreSize(const RenderSize& render, float scale, double pixelBudget, int fixedWidth, int fixedHeight) {
    // A fixed width returns both fixed sides unchanged, with no budget applied.
    if (fixedWidth > 0) return {fixedWidth, fixedHeight};
    double k = scale;
    double ph = render.height * k;
    // Never fewer than 720 rows when the render is taller; full size when it is not.
    if (render.rawHeight > 720 && ph < 720.0) {
        // Render 1920 x 1080 at scale 0.5 gives ph 540, which is raised to 720; k becomes 2/3 and
        // the width 1280.
        k = 720.0 / render.height;
        ph = 720.0;
    } else if (render.rawHeight <= 720 && ph < render.height) {
        k = 1.0;
        ph = render.height;
    }
    const int pw = std::max(8, int(std::round(k * render.width)));
    const int phi = std::max(8, int(std::round(ph)));
    // The budget is floored at 4096 pixels, so a tiny or negative budget still leaves a usable
    // target.
    return Budgeted(pw, phi, std::max(4096.0, pixelBudget));
}

Size ViewportFractionSize(int viewportWidth, int viewportHeight, float scale) {
    const int w = std::max(8, int(std::round(double(viewportWidth) * scale)));
    const int h = std::max(8, int(std::round(double(viewportHeight) * scale)));
    return Budgeted(w, h, kViewportBudget);
}

int EchoSlot(int i, int writeIndex, int count) {
    if (count <= 0) return 0;
    const int j = std::min(i, count - 1);
    // The newest target is at writeIndex - 1. With count 4 and writeIndex 2, echo 3 is (2 - 1 - 3)
    // % 4 = -2, and adding count before the second modulo gives 2. Echoes past count - 1 repeat
    // the oldest.
    return ((writeIndex - 1 - j) % count + count) % count;
}

int DrawnSide(float maxUV, int side) {
    // A NaN or non-positive maxUV fails the first test and returns the whole side.
    if (!(maxUV > 0.0f) || maxUV >= 1.0f) return side;
    // maxUV 0.5 over 1000 texels gives ceil(500) + 1 = 501.
    return std::min(side, int(std::ceil(double(maxUV) * side)) + 1);
}

}  // namespace pipeline
