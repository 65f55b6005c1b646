// The shader prelude on a real GL context: each function runs on the GPU inside a program
// assembled like an effect's, and its results are compared with values worked out on the CPU
// (by hand, from the formulas in plain C++ floats, or with GLM's simplex noise).
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#if VRK_HAVE_GLM
#include <glm/gtc/noise.hpp>
#endif

#include "tests/gl/GLTestSupport.h"
#include "tests/gl/GlslEval.h"

using vrk::test::CaseMain;
using vrk::test::GlslEval;
using vrk::test::Vec4;

namespace {

using V4 = std::array<float, 4>;

struct ExprCase {
    std::string expr;  // the arguments of a vec4 constructor
    V4 expected;
    float tol = 1e-6f;
};

// Renders one pixel per case (declarations ahead of the generated main) and compares.
void ExpectCases(const std::string& declarations, const std::vector<ExprCase>& cases,
                 const std::function<void(GlslEval&)>& setup = {}) {
    std::vector<std::string> exprs;
    for (const ExprCase& c : cases) exprs.push_back(c.expr);
    GlslEval eval(declarations + CaseMain(exprs));
    ASSERT_TRUE(eval.Ready());
    if (setup) setup(eval);
    const std::vector<Vec4> got = eval.Run(int(cases.size()));
    ASSERT_EQ(got.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i)
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(got[i][k], cases[i].expected[size_t(k)], cases[i].tol)
                << cases[i].expr << " component " << k;
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

std::vector<float> Fill(int texels, V4 v) {
    std::vector<float> out(size_t(texels) * 4u);
    for (size_t i = 0; i < out.size(); ++i) out[i] = v[i % 4];
    return out;
}

// ---- CPU twins of the hashes, in single precision as the GPU evaluates them. The GPU may
// evaluate dot() in any order and with fused multiply-adds (llvmpipe matches no single order),
// so the twins take the dot product exactly rounded and then nudged by a number of float
// steps; an input is stable when a few steps either way do not move the result.
struct F3 {
    float x, y, z;
};
float Fract(float x) { return x - std::floor(x); }
float Dot(F3 a, F3 b, int nudge) {
    float d = float(double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z);
    for (; nudge > 0; --nudge) d = std::nextafter(d, INFINITY);
    for (; nudge < 0; ++nudge) d = std::nextafter(d, -INFINITY);
    return d;
}
F3 AddDot(F3 q, F3 swz, int nudge) {
    const float d = Dot(q, {swz.x + 33.33f, swz.y + 33.33f, swz.z + 33.33f}, nudge);
    return {q.x + d, q.y + d, q.z + d};
}
float Hash11(float p) {
    p = Fract(p * 0.1031f);
    p *= p + 33.33f;
    p *= p + p;
    return Fract(p);
}
F3 Hash2Seed(float px, float py) { return {Fract(px * 0.1031f), Fract(py * 0.1030f), Fract(px * 0.0973f)}; }
// hash21, hash22.xy and hash32.xyz of one point.
std::array<float, 6> Hashes2(float px, float py, int nudge) {
    F3 q{Fract(px * 0.1031f), Fract(py * 0.1031f), Fract(px * 0.1031f)};
    q = AddDot(q, {q.y, q.z, q.x}, nudge);
    const float h21 = Fract((q.x + q.y) * q.z);
    q = Hash2Seed(px, py);
    q = AddDot(q, {q.y, q.z, q.x}, nudge);
    const float h22x = Fract((q.x + q.y) * q.z), h22y = Fract((q.x + q.z) * q.y);
    q = Hash2Seed(px, py);
    q = AddDot(q, {q.y, q.x, q.z}, nudge);
    return {h21, h22x, h22y, Fract((q.x + q.y) * q.z), Fract((q.x + q.z) * q.y), Fract((q.y + q.z) * q.x)};
}
bool HashesStable(float px, float py) {
    const auto centre = Hashes2(px, py, 0);
    for (int nudge = -4; nudge <= 4; ++nudge) {
        const auto v = Hashes2(px, py, nudge);
        for (size_t k = 0; k < v.size(); ++k)
            if (std::abs(v[k] - centre[k]) > 2e-5f) return false;
    }
    return true;
}

// This simplex noise (kernel radius² 0.6) jumps by up to ~1e-3 where a point crosses from one
// simplex to the next, so at points within rounding distance of a lattice plane (skewed
// coordinate near an integer) or of a corner-ordering plane (two components of x0 equal),
// the GPU and the CPU may legitimately pick different simplices.
bool NearSimplexBoundary(double x, double y, double z) {
    const double margin = 1e-3;
    const double s = (x + y + z) / 3.0;
    const double sk[3] = {x + s, y + s, z + s};
    double x0[3];
    const double t = (std::floor(sk[0]) + std::floor(sk[1]) + std::floor(sk[2])) / 6.0;
    const double v[3] = {x, y, z};
    for (int k = 0; k < 3; ++k) {
        const double f = sk[k] - std::floor(sk[k]);
        if (f < margin || f > 1 - margin) return true;
        x0[k] = v[k] - std::floor(sk[k]) + t;
    }
    return std::abs(x0[0] - x0[1]) < margin || std::abs(x0[1] - x0[2]) < margin || std::abs(x0[2] - x0[0]) < margin;
}

// ---- CPU twin of vol3D in double precision, with the guarded pow and normalize.
struct D3 {
    double x, y, z;
};
D3 Norm(D3 v) {
    const double l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return l > 1e-20 ? D3{v.x / l, v.y / l, v.z / l} : D3{0, 0, 1};
}
double Dot(D3 a, D3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double Pow(double x, double y) { return std::pow(std::max(x, 1e-30), y); }
double Clamp01(double x) { return std::clamp(x, 0.0, 1.0); }
double Smooth(double a, double b, double x) {
    const double t = Clamp01((x - a) / (b - a));
    return t * t * (3 - 2 * t);
}
using FieldFn = std::function<V4(int, int)>;
// The field texture clamps to its edge and vol3D clamps uv to the picture: indices clamp.
D3 Vol3D(D3 col, const FieldFn& fieldAt, int size, int ix, int iy, double amt) {
    auto field = [&](int x, int y) { return fieldAt(std::clamp(x, 0, size - 1), std::clamp(y, 0, size - 1)); };
    const V4 F = field(ix, iy), x1 = field(ix + 2, iy), x0 = field(ix - 2, iy), y1 = field(ix, iy + 2),
             y0 = field(ix, iy - 2);
    const double gBx = x1[2] * 0.65 + x1[1] * 0.35 - x0[2] * 0.65 - x0[1] * 0.35;
    const double gBy = y1[2] * 0.65 + y1[1] * 0.35 - y0[2] * 0.65 - y0[1] * 0.35;
    const double key = F[0] >= 0.2 ? 1 : 0;
    const double gLx = (x1[3] - x0[3]) * key, gLy = (y1[3] - y0[3]) * key;
    const double gMx = x1[0] - x0[0], gMy = y1[0] - y0[0];
    const D3 N = Norm({-(gBx * 7 + gMx * 1.2 + gLx * 1.8), -(gBy * 7 + gMy * 1.2 + gLy * 1.8), 1});
    const D3 Ld = Norm({-0.45, 0.55, 0.7});
    const D3 H = Norm({Ld.x, Ld.y, Ld.z + 1});
    const double flatD = 0.3 + Ld.z, flatS = Pow(H.z, 40);
    const double dif = (0.3 + Clamp01(Dot(N, Ld))) / flatD;
    const double rim = Pow(1 - Clamp01(N.z), 1.6);
    const double spc = std::max(Pow(Clamp01(Dot(N, H)), 40) - flatS, 0.0);
    const double ao = 1 - F[2] >= 0.02 ? Smooth(0, 0.6, F[2]) * 0.45 + 0.55 : 1.0;
    const double t = amt * Smooth(0.02, 0.25, F[0] + F[1] * 0.5);
    auto lit = [&](double c) { return c * dif * ao + (c * 0.6 + 0.4) * rim * 0.7 + spc * 0.55; };
    auto mix = [&](double c) { return c + (lit(c) - c) * t; };
    return {mix(col.x), mix(col.y), mix(col.z)};
}

}  // namespace

// The guarded twins the rewrite substitutes for the raw built-ins in prelude and effect code.
TEST(PreludeGL, GuardedMathHoldsAtTheEdges) {
    VRK_REQUIRE_GL();
    const float pi = 3.14159265358979f;
    ExpectCases("", {
        {"smoothstep( 0.5, 0.5, 0.49 ), 0.0, 0.0, 0.0", {0, 0, 0, 0}},
        {"smoothstep( 0.5, 0.5, 0.5 ), smoothstep( 0.5, 0.5, 0.51 ), 0.0, 0.0", {1, 1, 0, 0}},
        {"smoothstep( 1.0, 0.0, 0.25 ), smoothstep( 0.0, 1.0, 0.25 ), 0.0, 0.0", {27.f / 32, 5.f / 32, 0, 0}},
        {"smoothstep( 0.5, 0.5, vec2( 0.4, 0.6 ) ), smoothstep( vec2( 1.0, 0.0 ), vec2( 0.0, 1.0 ), vec2( 0.25 ) )",
         {0, 1, 27.f / 32, 5.f / 32}},
        {"normalize( vec2( 0.0 ) ), 0.0, 0.0", {0, 0, 0, 0}},
        {"normalize( vec3( 0.0 ) ), 0.0", {0, 0, 1, 0}},
        {"normalize( vec4( 0.0 ) )", {0, 0, 0, 0}},
        {"normalize( vec3( 3.0, 0.0, 4.0 ) ), 0.0", {0.6f, 0, 0.8f, 0}},
        {"sqrt( -1.0 ), sqrt( 4.0 ), sqrt( vec2( -4.0, 9.0 ) )", {0, 2, 0, 3}},
        {"atan( 0.0, 0.0 ), atan( 1.0, -1.0 ), atan( 1.0 ), 0.0", {0, 3 * pi / 4, pi / 4, 0}, 1e-6f},
        {"log( 0.0 ), log2( 0.0 ), log( -5.0 ), log2( 8.0 )", {-69.07755f, -99.65784f, -69.07755f, 3}, 2e-4f},
        {"pow( -2.0, 2.0 ), pow( 0.0, 2.0 ), pow( 2.0, 3.0 ), pow( 4.0, 0.5 )", {0, 0, 8, 2}, 1e-5f},
    });
}

// safePM is the last guard of every effect: non-finite input becomes transparent black, the
// rest a valid premultiplied colour. Inputs come through a float texture so NaN and infinity
// reach the shader as data.
TEST(PreludeGL, SafePMTurnsAnyInputIntoValidPremultipliedColour) {
    VRK_REQUIRE_GL();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        V4 in, out;
    } cases[] = {
        {{2, 0.5f, nan, 1}, {0, 0, 0, 0}},
        {{nan, nan, nan, nan}, {0, 0, 0, 0}},
        {{inf, 0, 0, 1}, {0, 0, 0, 0}},
        {{0.1f, 0.1f, 0.1f, -inf}, {0, 0, 0, 0}},
        {{0.8f, 0.2f, 0.1f, 0.5f}, {0.5f, 0.2f, 0.1f, 0.5f}},
        {{-0.5f, 0.3f, 2, 0.7f}, {0, 0.3f, 0.7f, 0.7f}},
        {{0.2f, 0.4f, 0.6f, 1.5f}, {0.2f, 0.4f, 0.6f, 1}},
        {{FLT_MAX, 0, 0, 1}, {1, 0, 0, 1}},  // big but finite: clamped, not dropped
        {{0.3f, 0.2f, 0.1f, 0}, {0, 0, 0, 0}},
    };
    const int n = int(std::size(cases));
    std::vector<float> in;
    for (const Case& c : cases) in.insert(in.end(), c.in.begin(), c.in.end());
    GlslEval eval("uniform sampler2D args;\nvoid main() { fragColor = safePM( texelFetch( args, ivec2( gl_FragCoord.xy ), 0 ) ); }\n");
    ASSERT_TRUE(eval.Ready());
    eval.BindTexture("args", n, 1, in);
    const std::vector<Vec4> got = eval.Run(n);
    ASSERT_EQ(int(got.size()), n);
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(got[size_t(i)][k], cases[i].out[size_t(k)], 1e-6f) << "case " << i << " component " << k;
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(PreludeGL, ColourAndCoordinateHelpers) {
    VRK_REQUIRE_GL();
    const std::string stops = "vec3( 1.0, 0.0, 0.0 ), vec3( 0.0, 1.0, 0.0 ), vec3( 0.0, 0.0, 1.0 ), vec3( 1.0 )";
    auto g4 = [&](const char* t) { return std::string("grad4( ") + t + ", " + stops + " ), 0.0"; };
    ExpectCases(
        "vec4 hud( vec3 col, float alpha, vec4 h ) { hudOver( col, alpha, h ); return vec4( col, alpha ); }\n",
        {
            // grad4: a at t <= 0, b at 1/3, c at 2/3, d at t >= 1, halfway between stops.
            {g4("-1.0"), {1, 0, 0, 0}, 1e-5f},
            {g4("0.0"), {1, 0, 0, 0}, 1e-5f},
            {g4("1.0 / 6.0"), {0.5f, 0.5f, 0, 0}, 1e-5f},
            {g4("1.0 / 3.0"), {0, 1, 0, 0}, 1e-5f},
            {g4("0.5"), {0, 0.5f, 0.5f, 0}, 1e-5f},
            {g4("2.0 / 3.0"), {0, 0, 1, 0}, 1e-5f},
            {g4("5.0 / 6.0"), {0.5f, 0.5f, 1, 0}, 1e-5f},
            {g4("1.0"), {1, 1, 1, 0}, 1e-5f},
            {g4("2.0"), {1, 1, 1, 0}, 1e-5f},
            // hex: 24-bit RGB.
            {"hex( 255 ), 0.0", {0, 0, 1, 0}},
            {"hex( 256 ), 0.0", {0, 1.f / 255, 0, 0}},
            {"hex( 0xFF8000 ), 0.0", {1, 128.f / 255, 0, 0}},
            {"hex( 0x123456 ), 0.0", {0x12 / 255.f, 0x34 / 255.f, 0x56 / 255.f, 0}},
            // outPM and over.
            {"outPM( vec3( 2.0, 0.5, -1.0 ), 0.5 )", {0.5f, 0.25f, 0, 0.5f}},
            {"outPM( vec3( 0.4 ), 3.0 )", {0.4f, 0.4f, 0.4f, 1}},
            {"outPM( vec3( 0.4 ), -1.0 )", {0, 0, 0, 0}},
            {"over( vec4( 0.2, 0.1, 0.0, 0.5 ), vec4( 1.0 ) )", {0.7f, 0.6f, 0.5f, 1}},
            {"over( vec4( 0.0 ), vec4( 0.3, 0.2, 0.1, 0.4 ) )", {0.3f, 0.2f, 0.1f, 0.4f}},
            // hudOver onto straight colour: over transparent the overlay keeps its own colour.
            {"hud( vec3( 1.0, 0.0, 0.0 ), 0.0, vec4( 0.0, 0.25, 0.0, 0.5 ) )", {0, 0.5f, 0, 0.5f}},
            {"hud( vec3( 1.0, 0.0, 0.0 ), 1.0, vec4( 0.0, 0.25, 0.0, 0.5 ) )", {0.5f, 0.25f, 0, 1}},
            {"hud( vec3( 0.3 ), 0.0, vec4( 0.0 ) )", {0.3f, 0.3f, 0.3f, 0}},
            // luma weights.
            {"luma( vec3( 1.0, 0.0, 0.0 ) ), luma( vec3( 0.0, 1.0, 0.0 ) ), luma( vec3( 0.0, 0.0, 1.0 ) ), luma( vec3( 1.0 ) )",
             {0.299f, 0.587f, 0.114f, 1}},
            // P space at 200 x 100: x doubled; PX one pixel of the height; rot2 turns counter-clockwise.
            {"ASPECT(), PX(), toP( vec2( 0.5, 0.25 ) )", {2, 0.01f, 1, 0.25f}},
            {"toUV( vec2( 1.0, 0.25 ) ), rot2( PI * 0.5 ) * vec2( 1.0, 0.0 )", {0.5f, 0.25f, 0, 1}},
            {"TAU / PI, 0.0, rot2( PI / 6.0 ) * vec2( 0.0, 2.0 )", {2, 0, -1, std::sqrt(3.f)}},
        },
        [](GlslEval& eval) { eval.Set("resolution", 200.f, 100.f); });
}

// The accessors of the framework's per-frame inputs read the right texture and channels,
// clamp to the picture, and the cell readers fetch the texel under p unfiltered.
TEST(PreludeGL, InputAccessorsReadTheirTextures) {
    VRK_REQUIRE_GL();
    // 4 x 2 state and pre textures: texel (x, y) holds (x, y, 10 + x, 20 + y).
    std::vector<float> cells;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) cells.insert(cells.end(), {float(x), float(y), 10.f + x, 20.f + y});
    ExpectCases("",
                {
                    {"echoAt( 0, vec2( 0.5 ) )", {0, 0, 0, 1}},
                    {"echoAt( 1, vec2( 0.5 ) )", {1, 0, 0, 1}},
                    {"echoAt( 2, vec2( 0.5 ) )", {2, 0, 0, 1}},
                    {"echoAt( 3, vec2( 0.5 ) )", {3, 0, 0, 1}},
                    {"echoAt( 4, vec2( 0.5 ) )", {3, 0, 0, 1}},
                    {"echoAt( -1, vec2( 0.5 ) )", {3, 0, 0, 1}},
                    {"echoAt( 99, vec2( 0.5 ) )", {3, 0, 0, 1}},
                    {"bodyVel( vec2( 0.5 ) ), inertiaD( vec2( 3.0, -2.0 ) )", {0.1f, -0.2f, 0.03f, 0.04f}},
                    // resolution 300 x 100: P-space x is three times uv x; Inertia 0.5 scales the lag.
                    {"bodyVelP( vec2( 0.5 ) ), inertiaP( vec2( 0.5 ) )", {0.1f * 1.6f * 3, -0.2f * 1.6f, 0.03f * 3 * 0.5f, 0.02f}},
                    {"motionAt( vec2( -1.0, 2.0 ) )", {0.25f, 0.5f, 0.75f, 1}},
                    {"stateCell( vec2( 0.6, 0.9 ) )", {2, 1, 12, 21}},
                    {"stateCell( vec2( 1.0, 1.0 ) )", {3, 1, 13, 21}},
                    {"stateCell( vec2( -0.5, 0.2 ) )", {0, 0, 10, 20}},
                    {"preCell( vec2( 0.3, 0.7 ) )", {1, 1, 11, 21}},
                    // Filtered readers, at a texel centre and clamped.
                    {"stateAt( vec2( 0.375, 0.25 ) )", {1, 0, 11, 20}},
                    {"preAt( vec2( 5.0, 5.0 ) )", {3, 1, 13, 21}},
                },
                [&](GlslEval& eval) {
                    const char* echoes[] = {"echoTex0", "echoTex1", "echoTex2", "echoTex3"};
                    for (int i = 0; i < 4; ++i) eval.BindTexture(echoes[i], 1, 1, {float(i), 0, 0, 1});
                    eval.BindTexture("physField", 1, 1, {0.1f, -0.2f, 0.03f, 0.04f});
                    eval.BindTexture("motionField", 2, 2, Fill(4, {0.25f, 0.5f, 0.75f, 1}));
                    eval.BindTexture("stateTex", 4, 2, cells, GL_LINEAR);
                    eval.BindTexture("preTex", 4, 2, cells, GL_LINEAR);
                    eval.Set("resolution", 300.f, 100.f);
                    eval.Set("Inertia", 0.5f);
                });
}

// The hashes against the same formulas evaluated in C++ floats, to 1e-4. hash11 involves no
// dot() and every step is one correctly rounded operation, so any input will do. hash21,
// hash22 and hash32 add a dot product of order 33 x (q.x + q.y + q.z) and then multiply sums
// of it; for typical inputs one float step in the dot moves the result by ~1e-3, so they are
// compared at points whose seeds q = fract( p x constants ) are small (p.x in 0..0.5, p.y just
// above a multiple of 1 / 0.103), where the result does not depend on rounding (checked) but
// still on every constant and swizzle: swapping yzx for yxz moves the result by ~1e-2.
TEST(PreludeGL, HashesMatchTheirFormulas) {
    VRK_REQUIRE_GL();
    std::vector<float> wide;  // hash11 inputs: small, negative, large, bolt seeds
    for (int k = 0; k < 32; ++k) wide.push_back(k * 1.37f - 20.f);
    for (int k = 0; k < 32; ++k) wide.push_back(k * 47.f + 0.5f);
    for (int k = 0; k < 32; ++k) wide.push_back(k * 7.1f + (k % 6) * 3.3f);
    std::vector<std::array<float, 2>> quiet;  // hash2x inputs with small seeds
    for (int k = 0; k < 96; ++k) {
        const float x = float(k % 4) * 0.08f, fy = float(k / 4 % 4) * 0.08f + 0.01f;
        quiet.push_back({x, std::ceil(float(k / 16 * 3) / 0.1030f) + fy});
    }
    std::vector<std::array<float, 2>> stable;
    for (const auto& p : quiet)
        if (HashesStable(p[0], p[1])) stable.push_back(p);
    ASSERT_GE(stable.size(), quiet.size() * 2 / 3) << "the chosen inputs depend on rounding";

    const int n = int(std::max(wide.size(), stable.size()));
    std::vector<float> args(size_t(n) * 4u, 0.f);
    for (size_t i = 0; i < wide.size(); ++i) args[i * 4] = wide[i];
    for (size_t i = 0; i < stable.size(); ++i) {
        args[i * 4 + 2] = stable[i][0];
        args[i * 4 + 3] = stable[i][1];
    }
    // Pixels 0..n-1: hash11( a.x ), hash21( a.zw ), hash22( a.zw ); pixels n..2n-1: hash32( a.zw ),
    // and vnoise at the lattice point floor( a.zw ), where it equals hash21 of the cell.
    GlslEval eval(
        "uniform sampler2D args;\nuniform int n;\n"
        "void main() {\n"
        "\tint i = int( gl_FragCoord.x );\n"
        "\tvec4 a = texelFetch( args, ivec2( i % n, 0 ), 0 );\n"
        "\tfragColor = i < n ? vec4( hash11( a.x ), hash21( a.zw ), hash22( a.zw ) ) : vec4( hash32( a.zw ), vnoise( floor( a.zw ) ) );\n"
        "}\n");
    ASSERT_TRUE(eval.Ready());
    eval.BindTexture("args", n, 1, args);
    eval.Set("n", n);
    const std::vector<Vec4> got = eval.Run(2 * n);
    ASSERT_EQ(int(got.size()), 2 * n);

    const float tol = 1e-4f;
    for (size_t i = 0; i < wide.size(); ++i) {
        EXPECT_NEAR(got[i].x, Hash11(wide[i]), tol) << "hash11( " << wide[i] << " )";
        EXPECT_GE(got[i].x, 0.f);
        EXPECT_LT(got[i].x, 1.f);
    }
    for (size_t i = 0; i < stable.size(); ++i) {
        const float x = stable[i][0], y = stable[i][1];
        const auto want = Hashes2(x, y, 0);
        const Vec4& a = got[i];
        const Vec4& b = got[size_t(n) + i];
        const std::string at = "p = (" + std::to_string(x) + ", " + std::to_string(y) + ")";
        EXPECT_NEAR(a.y, want[0], tol) << "hash21 " << at;
        EXPECT_NEAR(a.z, want[1], tol) << "hash22.x " << at;
        EXPECT_NEAR(a.w, want[2], tol) << "hash22.y " << at;
        EXPECT_NEAR(b.x, want[3], tol) << "hash32.x " << at;
        EXPECT_NEAR(b.y, want[4], tol) << "hash32.y " << at;
        EXPECT_NEAR(b.z, want[5], tol) << "hash32.z " << at;
        if (HashesStable(std::floor(x), std::floor(y))) {
            EXPECT_NEAR(b.w, Hashes2(std::floor(x), std::floor(y), 0)[0], tol) << "vnoise at the cell of " << at;
        }
        for (float v : {a.y, a.z, a.w, b.x, b.y, b.z}) {
            EXPECT_GE(v, 0.f) << at;
            EXPECT_LT(v, 1.f) << at;
        }
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// snoise follows the published modulo-289 simplex noise that GLM also implements; fbm2 and
// fbm3 stay in their ranges over many points and are not flat.
TEST(PreludeGL, NoiseMatchesGlmSimplexAndFbmStaysInRange) {
    VRK_REQUIRE_GL();
    std::vector<std::array<float, 3>> points;
    for (int z = 0; z < 16; ++z)
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) points.push_back({x * 0.37f - 3.1f, y * 0.53f + 1.7f, z * 0.29f - 0.4f});
    // Far from the origin, so that the modulo-289 wrap of the lattice is exercised.
    for (int k = 0; k < 1024; ++k) points.push_back({301.3f + k * 0.61f, -577.9f + (k % 32) * 0.83f, 123.4f - k * 0.27f});
    const int n = int(points.size());
    std::vector<float> args;
    for (const auto& p : points) args.insert(args.end(), {p[0], p[1], p[2], 0});
    GlslEval eval(
        "uniform sampler2D args;\n"
        "void main() {\n"
        "\tvec3 p = texelFetch( args, ivec2( gl_FragCoord.xy ), 0 ).xyz;\n"
        "\tfragColor = vec4( snoise( p ), fbm3( p ), fbm2( p.xy ), fbm2( p.yz * 3.7 ) );\n"
        "}\n");
    ASSERT_TRUE(eval.Ready());
    eval.BindTexture("args", n, 1, args);
    const std::vector<Vec4> got = eval.Run(n);
    ASSERT_EQ(int(got.size()), n);

#if VRK_HAVE_GLM
    int mismatches = 0, compared = 0;
    float worst = 0;
    for (int i = 0; i < n; ++i) {
        const auto& p = points[size_t(i)];
        if (NearSimplexBoundary(p[0], p[1], p[2])) continue;
        ++compared;
        const float ref = glm::simplex(glm::vec3(p[0], p[1], p[2]));
        const float d = std::abs(got[size_t(i)].x - ref);
        worst = std::max(worst, d);
        if (d > 1e-4f && ++mismatches <= 10)
            ADD_FAILURE() << "snoise(" << p[0] << ", " << p[1] << ", " << p[2] << ") = " << got[size_t(i)].x
                          << ", GLM gives " << ref;
    }
    EXPECT_EQ(mismatches, 0) << "largest difference " << worst;
    EXPECT_GE(compared, n * 9 / 10) << "the boundary filter dropped most of the grid";
    RecordProperty("snoise_points_compared", compared);
    RecordProperty("snoise_largest_difference", std::to_string(worst));
#else
    GTEST_LOG_(INFO) << "GLM not found: snoise is checked for range only";
#endif

    float lo2 = 1, hi2 = 0, lo3 = 1, hi3 = 0;
    for (const Vec4& v : got) {
        EXPECT_GE(v.x, -1.05f);
        EXPECT_LE(v.x, 1.05f);
        for (float f2 : {v.z, v.w}) {
            EXPECT_GE(f2, 0.f);
            EXPECT_LE(f2, 1.f);
            lo2 = std::min(lo2, f2);
            hi2 = std::max(hi2, f2);
        }
        EXPECT_GE(v.y, -0.05f);
        EXPECT_LE(v.y, 1.05f);
        lo3 = std::min(lo3, v.y);
        hi3 = std::max(hi3, v.y);
    }
    EXPECT_LT(lo2, 0.35f);
    EXPECT_GT(hi2, 0.65f);
    EXPECT_LT(lo3, 0.35f);
    EXPECT_GT(hi3, 0.65f);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// maskAt per scope and mask source, and srcRGB, over a row of input pixels. The picture fills
// the left half of the input texture (maxUV.x = 0.5); the right half is never to be read.
TEST(PreludeGL, MaskAtFollowsScopeAndMaskSource) {
    VRK_REQUIRE_GL();
    struct Pixel {
        float r, g, b, a;  // straight colour and alpha
    };
    const Pixel pixels[] = {
        {1, 1, 1, 1},          {0, 0, 0, 1},       {1, 0, 0, 0.8f},     // luma 1, 0, 0.299
        {0.47f, 0.47f, 0.47f, 1}, {0.5f, 0.5f, 0.5f, 0.6f}, {0.53f, 0.53f, 0.53f, 0.3f},
        {0.2f, 0.9f, 0.4f, 0.5f},                                     // luma 0.6337
        {1, 1, 1, 1e-4f},      {1, 1, 1, 5e-5f},   {1, 1, 1, 0},        // at and below the alpha guard
        {0.3f, 0.35f, 0.25f, 1e-3f},
    };
    const int n = int(std::size(pixels));
    std::vector<float> tex;
    for (const Pixel& p : pixels) tex.insert(tex.end(), {p.r * p.a, p.g * p.a, p.b * p.a, p.a});
    for (int i = 0; i < n; ++i) tex.insert(tex.end(), {0.9f, 0.1f, 0.4f, 0.7f});

    // The straight colour as the shader can recover it from the premultiplied texel.
    auto straight = [&](int i, int c) {
        const float a = tex[size_t(i) * 4 + 3];
        return a > 1e-4f ? tex[size_t(i) * 4 + size_t(c)] / a : 0.f;
    };
    auto lumaOf = [&](int i) { return 0.299 * straight(i, 0) + 0.587 * straight(i, 1) + 0.114 * straight(i, 2); };
    struct Config {
        float scope, source, key;
        std::function<double(int)> mask;
    };
    const Config configs[] = {
        {0, 0, 0.5f, [](int) { return 1.0; }},  // Full Frame, whatever the source
        {0, 1, 0.5f, [](int) { return 1.0; }},
        {0, 2, 0.5f, [](int) { return 1.0; }},
        {1, 0, 0.5f, [&](int i) { return double(pixels[i].a); }},       // alpha
        {1, 0.4f, 0.5f, [&](int i) { return double(pixels[i].a); }},    // rounds to alpha
        {1, 3, 0.5f, [&](int i) { return double(pixels[i].a); }},       // unknown source: alpha
        {1, 1, 0.5f, [&](int i) { return pixels[i].a >= 1e-4f ? Smooth(0.46, 0.54, lumaOf(i)) : 0.0; }},
        {1, 1.3f, 0.3f, [&](int i) { return pixels[i].a >= 1e-4f ? Smooth(0.26, 0.34, lumaOf(i)) : 0.0; }},
        {1, 2, 0.5f, [](int) { return 1.0; }},
        {1, 1.6f, 0.5f, [](int) { return 1.0; }},  // rounds to 2
    };
    GlslEval eval(
        "uniform int n;\n"
        "void main() {\n"
        "\tvec2 p = vec2( ( gl_FragCoord.x ) / float( n ), 0.5 );\n"
        "\tfragColor = vec4( srcRGB( p ), maskAt( p ) );\n"
        "}\n");
    ASSERT_TRUE(eval.Ready());
    eval.BindTexture("inputTexture", 2 * n, 1, tex);
    eval.Set("maxUV", 0.5f, 1.f);
    eval.Set("n", n);
    for (const Config& c : configs) {
        eval.Set("Scope", c.scope);
        eval.Set("Mask_Source", c.source);
        eval.Set("Luma_Key", c.key);
        const std::vector<Vec4> got = eval.Run(n);
        ASSERT_EQ(int(got.size()), n);
        for (int i = 0; i < n; ++i) {
            const std::string at = "Scope " + std::to_string(c.scope) + ", Mask_Source " + std::to_string(c.source) +
                                   ", Luma_Key " + std::to_string(c.key) + ", pixel " + std::to_string(i);
            EXPECT_NEAR(got[size_t(i)].w, c.mask(i), 2e-5) << at;
            const bool black = pixels[i].a <= 1e-4f;
            EXPECT_NEAR(got[size_t(i)].x, black ? 0 : pixels[i].r, 1e-4) << "srcRGB " << at;
            EXPECT_NEAR(got[size_t(i)].y, black ? 0 : pixels[i].g, 1e-4) << "srcRGB " << at;
            EXPECT_NEAR(got[size_t(i)].z, black ? 0 : pixels[i].b, 1e-4) << "srcRGB " << at;
        }
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// vol3D leaves the colour alone where the field is empty, where it is flat and full
// (N = (0, 0, 1), F.b = 1) and at amounts up to 0.001; on a sloped field it matches the
// formula evaluated in double precision. The 8 x 8 field is sampled at texel centres and two
// texels away, so nearest sampling reads exactly the texels the CPU uses.
TEST(PreludeGL, Vol3DReliefMatchesItsFormula) {
    VRK_REQUIRE_GL();
    const int size = 8;
    const FieldFn empty = [](int, int) { return V4{0, 0, 0, 0}; };
    const FieldFn flatFull = [](int, int) { return V4{1, 1, 1, 0.4f}; };
    const FieldFn sloped = [](int x, int y) {
        return V4{std::min(1.f, 0.12f * x + 0.05f * y), 0.1f * x + 0.02f * y, 0.03f * x + 0.11f * y, 0.5f + 0.04f * x - 0.05f * y};
    };
    const FieldFn edge = [](int x, int y) {  // a crisp mask edge with blurred wings
        const float r = x >= 4 ? 1.f : 0.1f;
        return V4{r, 0.2f + 0.1f * x, 0.15f * x, y % 2 ? 0.7f : 0.3f};
    };
    struct Case {
        const char* what;
        FieldFn field;
        float amt;
        bool identity;
    } cases[] = {
        {"empty field", empty, 1.0f, true},
        {"flat full field", flatFull, 1.0f, true},
        {"amount at the threshold", sloped, 0.001f, true},
        {"sloped field", sloped, 0.7f, false},
        {"mask edge", edge, 1.0f, false},
    };
    // (1, 2) and (6, 7) read clamped neighbours; on the sloped field (1, 2) has F.r = 0.22,
    // just above the 0.2 that lets luma relief in.
    const int spots[][2] = {{2, 2}, {3, 4}, {5, 3}, {4, 5}, {2, 5}, {1, 2}, {6, 7}};
    const float cols[][3] = {{0.8f, 0.4f, 0.2f}, {0.1f, 0.6f, 0.9f}, {0.5f, 0.5f, 0.5f}, {0, 0, 0},
                             {1, 1, 1},          {0.3f, 0.9f, 0.1f}, {0.6f, 0.2f, 0.7f}};
    const int n = int(std::size(spots));

    // Row 0 of args holds the colour, row 1 the uv of each spot.
    GlslEval eval(
        "uniform sampler2D args;\nuniform float amt;\n"
        "void main() {\n"
        "\tint i = int( gl_FragCoord.x );\n"
        "\tfragColor = vec4( vol3D( texelFetch( args, ivec2( i, 0 ), 0 ).rgb, texelFetch( args, ivec2( i, 1 ), 0 ).xy, amt ), 0.0 );\n"
        "}\n");
    ASSERT_TRUE(eval.Ready());
    std::vector<float> args;
    for (int s = 0; s < n; ++s) args.insert(args.end(), {cols[s][0], cols[s][1], cols[s][2], 0});
    for (int s = 0; s < n; ++s) args.insert(args.end(), {(spots[s][0] + 0.5f) / size, (spots[s][1] + 0.5f) / size, 0, 0});
    eval.BindTexture("args", n, 2, args);
    eval.Set("fieldTexel", 1.f / size, 1.f / size);
    for (const Case& c : cases) {
        std::vector<float> field;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const V4 v = c.field(x, y);
                field.insert(field.end(), v.begin(), v.end());
            }
        eval.BindTexture("maskField", size, size, field);
        eval.Set("amt", c.amt);
        const std::vector<Vec4> got = eval.Run(n);
        ASSERT_EQ(int(got.size()), n);
        bool moved = false;
        for (int s = 0; s < n; ++s) {
            const D3 want = c.identity ? D3{cols[s][0], cols[s][1], cols[s][2]}
                                       : Vol3D({cols[s][0], cols[s][1], cols[s][2]}, c.field, size, spots[s][0], spots[s][1], c.amt);
            const float tol = c.identity ? 1e-6f : 1e-4f;
            EXPECT_NEAR(got[size_t(s)].x, want.x, tol) << c.what << " at spot " << s;
            EXPECT_NEAR(got[size_t(s)].y, want.y, tol) << c.what << " at spot " << s;
            EXPECT_NEAR(got[size_t(s)].z, want.z, tol) << c.what << " at spot " << s;
            moved = moved || std::abs(want.x - cols[s][0]) + std::abs(want.y - cols[s][1]) + std::abs(want.z - cols[s][2]) > 0.01;
        }
        if (!c.identity) {
            EXPECT_TRUE(moved) << c.what << ": the case does not exercise the lighting";
        }
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The brand kit is inert here: with its uniforms left at zero nothing draws, even when its
// textures hold full ink. With a line and a logo described, the same functions do draw (so the
// inert results come from the uniforms, not from empty textures).
TEST(PreludeGL, BrandKitIsInertWithItsUniformsUnbound) {
    VRK_REQUIRE_GL();
    const V4 zero{0, 0, 0, 0};
    const std::vector<ExprCase> inert = {
        {"brandW( 0 ), brandW( -1 ), brandW( 15 ), brandW( 16 )", zero},
        {"brandInk( 0, vec2( 0.5 ) ), brandInk( 3, vec2( 0.1, 0.9 ) ), brandText( 0, vec2( 0.3, 0.5 ), vec2( 0.0 ), 0.1 ), 0.0", zero},
        {"float( brandHasLogo() ), float( brandWithText() ), brandLogoAsp(), brandLogoLod( 0.1 )", {0, 0, 0.05f, 0}},
        {"brandLogoPML( vec2( 0.5 ), 0.0 )", zero},
        {"brandLogoPM( vec2( 0.25, 0.75 ) )", zero},
        {"brandLogoAt( vec2( 0.5 ), vec2( 0.4 ), 0.2 )", zero},
        {"brandLogoGap( 0.1 ), 0.0, 0.0, 0.0", zero},
        {"brandLogoBeside( vec2( 0.5 ), vec2( 0.6, 0.5 ), 0.1 )", zero},
        {"brandLogoAfter( vec2( 0.9, 0.5 ), vec2( 0.4, 0.5 ), 0.1, 0.3 )", zero},
        {"brandL( 0, vec2( 0.45, 0.52 ), vec2( 0.4, 0.5 ), 0.1 ), brandR( 0, vec2( 0.35, 0.52 ), vec2( 0.4, 0.5 ), 0.1 ), "
         "brandC( 0, vec2( 0.4, 0.52 ), vec2( 0.4, 0.5 ), 0.1 ), brandLB( 0, vec2( 0.45, 0.52 ), vec2( 0.4, 0.5 ), 0.1, 0.5 )",
         zero},
        {"brandRB( 0, vec2( 0.35, 0.52 ), vec2( 0.4, 0.5 ), 0.1, 0.5 ), 0.0, 0.0, 0.0", zero},
        {"brandScreen( vec4( 0.1, 0.2, 0.3, 0.4 ), vec2( 0.5 ) )", {0.1f, 0.2f, 0.3f, 0.4f}},
        {"brandScreen( vec4( 1.0, 0.0, 0.5, 1.0 ), vec2( 0.05, 0.95 ) )", {1, 0, 0.5f, 1}},
        {"brandScreen( vec4( 0.0 ), vec2( 0.5 ) )", zero},
    };
    const auto withInk = [](GlslEval& eval) {
        eval.Set("resolution", 200.f, 100.f);
        eval.BindTexture("brandTex", 4, 4, Fill(16, {1, 1, 1, 1}));
        eval.BindTexture("brandLogo", 4, 4, Fill(16, {0.5f, 0.25f, 0, 0.5f}));
    };
    ExpectCases("", inert, [](GlslEval& eval) { eval.Set("resolution", 200.f, 100.f); });
    ExpectCases("", inert, withInk);

    // Line 0: 4 line heights wide; logo loaded, placement 2 (top left), size 1, full opacity.
    // At 200 x 100 the logo box is 0.16 tall and wide, from P = (0.045, 0.795).
    ExpectCases("",
                {
                    {"brandW( 0 ), brandInk( 0, vec2( 1.0, 0.5 ) ), brandInk( 0, vec2( 4.5, 0.5 ) ), brandInk( 1, vec2( 1.0, 0.5 ) )",
                     {4, 1, 0, 0}},
                    {"brandScreen( vec4( 0.0, 0.0, 1.0, 1.0 ), vec2( 0.05, 0.85 ) )", {0.5f, 0.25f, 0.5f, 1}},
                    {"brandScreen( vec4( 0.0, 0.0, 1.0, 1.0 ), vec2( 0.5, 0.5 ) )", {0, 0, 1, 1}},
                },
                [&](GlslEval& eval) {
                    withInk(eval);
                    eval.Set("brandLines", 1);
                    eval.Set("brandRow[0]", 1.f, 1.f, 0.f, 4.f);
                    eval.Set("brandLogoInfo", 1.f, 1.f, 2.f, 1.f);
                    eval.Set("brandLogoPos", 0.f, 0.f, 1.f, 0.f);
                });
}
