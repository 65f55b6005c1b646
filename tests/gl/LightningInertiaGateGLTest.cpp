// The wrapper's inertia with its taps gated (framework/shaders/fx_wrapper_main.glsl and
// pipeline/InertiaGate.h) against the wrapper before the gate (the test-only
// tests/gl/reference_passes/reference_fx_wrapper_main.glsl), on the same physics fields. The
// gate may only skip taps whose result is a displacement of exactly 0, so the displaced
// coordinate the effect reads must agree bit for bit at every pixel: a probe effect writes it
// into a float target.
//
// Fields: a single strongly displaced texel, which moves every pixel whose taps reach it with
// some weight, out to the farthest tap (a footprint that stops short of the farthest tap
// shows), in the middle, at the picture's edges and corners and stepped across the gate's
// blocks; NaN and infinite texels; displacements just under and
// just over the gate's quiet bound everywhere; random fields; and the physics fields of the
// built-in clip through the whole frame. Pictures of odd sizes and shapes, with and without a
// padded input texture, drawn at the aspect the gate was made for, a narrower and a wider one.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "ffgl/ffglex/FFGLScopedBindings.h"
#include "ffgl/ffglex/FFGLScreenQuad.h"
#include "ffgl/ffglex/FFGLShader.h"
#include "framework/SafeMathRewrite.h"
#include "framework/ShaderAssembly.h"
#include "glsl/effect_fragment_inputs.h"
#include "glsl/effect_vertex.h"
#include "glsl/fx_wrapper_main.h"
#include "glsl/plugin_fragment_header.h"
#include "glsl/reference_fx_wrapper_main.h"
#include "headless/SyntheticClip.h"
#include "pipeline/FrameMath.h"
#include "pipeline/InertiaGate.h"
#include "pipeline/RenderTarget.h"
#include "pipeline/TextureUnits.h"
#include "tests/gl/GLTestSupport.h"
#include "tests/gl/LightningSession.h"
#include "tests/gl/ProgramBuilds.h"

using namespace vrk::test;

namespace {

// Writes the coordinate the wrapper hands the effect (i_uv is read as fxUV).
constexpr char kProbeText[] = "void main()\n{\n\tfragColor = vec4( i_uv, 0.0, 1.0 );\n}\n";
constexpr char kParameterUniforms[] =
    "uniform float Scope;\nuniform float Mask_Source;\nuniform float Luma_Key;\nuniform float Inertia;\n";

// The main source with the wrapper before the gate in place of the shipped one; empty when the
// assembly no longer ends with the shipped wrapper.
std::string WithFormerWrapper(const std::string& source) {
    const std::string shipped = SafeMathRewrite(vrk::glsl::fx_wrapper_main);
    if (source.size() < shipped.size() || source.compare(source.size() - shipped.size(), shipped.size(), shipped) != 0)
        return {};
    return source.substr(0, source.size() - shipped.size()) + SafeMathRewrite(vrk::glsl::reference_fx_wrapper_main);
}

// Bitwise, so that NaNs of one pattern count as equal and -0 differs from 0.
size_t Differing(const std::vector<float>& a, const std::vector<float>& b) {
    if (a.size() != b.size()) return std::max(a.size(), b.size());
    size_t n = 0;
    for (size_t i = 0; i < a.size(); ++i) n += std::memcmp(&a[i], &b[i], sizeof(float)) != 0;
    return n;
}

struct Picture {
    int width, height;
    float maxU = 1.0f, maxV = 1.0f;  // below 1: the input texture is padded
};

// What the gate draws and what the wrapper is given of it.
struct Gate {
    GLuint texture = 0;
    pipeline::InertiaGateGrid grid;
    size_t quiet = 0, cells = 0;  // cells that stop the taps, of all
};

class InertiaGateTest : public testing::Test {
protected:
    void SetUp() override {
        VRK_REQUIRE_GL();
        ASSERT_TRUE(quad_.Initialise());
        pipeline::FrameSwitches switches;
        switches.genericInertia = true;
        ASSERT_TRUE(gate_.QueuePrograms(switches));
        SettleProgramBuilds();
        for (InertiaSource source : {InertiaSource::Taps, InertiaSource::ByUniform}) {
            MainAssemblyFlags flags;
            flags.genericInertia = true;
            flags.inertia = source;
            const std::string gated = AssembleMainSource(kProbeText, flags);
            const std::string former = WithFormerWrapper(gated);
            ASSERT_FALSE(former.empty()) << "the assembled source does not end with the wrapper";
            Programs& p = programs_[source == InertiaSource::Taps ? 0 : 1];
            ASSERT_TRUE(p.gated.Compile(vrk::glsl::effect_vertex, Fragment(gated)));
            ASSERT_TRUE(p.former.Compile(vrk::glsl::effect_vertex, Fragment(former)));
        }
    }
    void TearDown() override {
        for (Programs& p : programs_) {
            p.gated.FreeGLResources();
            p.former.FreeGLResources();
        }
        gate_.Release();
        field_.Release();
        stillField_.Release();
        target_.Release();
        quad_.Release();
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }

    static std::string Fragment(const std::string& mainSource) {
        return std::string(vrk::glsl::plugin_fragment_header) + vrk::glsl::effect_fragment_inputs + kParameterUniforms +
               mainSource;
    }

    // A physics field of this size with displacements (b, a) from `at`, other channels 0.
    template <typename Displacement>
    void MakeField(int w, int h, Displacement at) {
        ASSERT_TRUE(pipeline::Remake(field_, w, h, GL_RGBA16F));
        std::vector<float> texels(size_t(w) * h * 4, 0.0f);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const auto [dx, dy] = at(x, y);
                texels[(size_t(y) * w + x) * 4 + 2] = dx;
                texels[(size_t(y) * w + x) * 4 + 3] = dy;
            }
        ffglex::Scoped2DTextureBinding bind(field_.GetTextureID());
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_FLOAT, texels.data());
    }

    Gate DrawGate(GLuint field, int w, int h, float widestAspect) {
        Gate g;
        g.texture = gate_.Draw(quad_, field, w, h, widestAspect);
        g.grid = gate_.Grid();
        if (!g.texture) return g;
        const int cw = (w + 3) / 4, ch = (h + 3) / 4;
        std::vector<uint8_t> cells(size_t(cw) * ch * 4);
        ffglex::Scoped2DTextureBinding bind(g.texture);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, cells.data());
        g.cells = size_t(cw) * ch;
        for (size_t i = 0; i < g.cells; ++i) g.quiet += cells[i * 4] == 255;
        return g;
    }

    // The coordinate the effect reads at every pixel (rg), drawn with the gated wrapper or the
    // former one, with the taps in the wrapper (`prefilterSwitch` false) or in the general
    // program, which picks them by uniform.
    std::vector<float> Draw(bool gated, bool prefilterSwitch, const Picture& pic, float inertia, GLuint field,
                            const Gate& gate) {
        if (!target_.IsReady() || target_.GetWidth() != pic.width || target_.GetHeight() != pic.height) {
            EXPECT_TRUE(pipeline::Remake(target_, pic.width, pic.height, GL_RGBA32F));
        }
        ffglex::FFGLShader& program = gated ? programs_[prefilterSwitch].gated : programs_[prefilterSwitch].former;
        std::vector<float> out(size_t(pic.width) * pic.height * 4);
        {
            pipeline::TargetScope scope(target_);
            ffglex::ScopedShaderBinding bind(program.GetGLID());
            program.Set("maxUV", pic.maxU, pic.maxV);
            program.Set("resolution", float(pic.width), float(pic.height));
            program.Set("Inertia", inertia);
            program.Set("fxInertiaPre", 0.0f);
            program.Set("physField", int(pipeline::kUnitPhys));
            program.Set("fxInertiaGate", int(pipeline::kUnitInertiaGate));
            program.Set("fxInertiaGateGrid", gate.grid.cellsPerUvX, gate.grid.cellsPerUvY, gate.grid.widestAspect);
            pipeline::BindUnit(pipeline::kUnitPhys, field);
            pipeline::BindUnit(pipeline::kUnitInertiaGate, gate.texture);
            quad_.Draw();
            pipeline::UnbindUnits({pipeline::kUnitPhys, pipeline::kUnitInertiaGate});
            glReadPixels(0, 0, pic.width, pic.height, GL_RGBA, GL_FLOAT, out.data());
        }
        return out;
    }

    // Both wrappers on one field, in both programs; the pixels the taps move (against a still
    // field's coordinates) come back in *moved.
    void ExpectSame(const Picture& pic, float inertia, GLuint field, const Gate& gate, size_t* moved = nullptr) {
        const Gate none;
        for (bool prefilterSwitch : {false, true}) {
            SCOPED_TRACE(prefilterSwitch ? "general program" : "taps variant");
            const std::vector<float> former = Draw(false, prefilterSwitch, pic, inertia, field, none);
            const std::vector<float> gated = Draw(true, prefilterSwitch, pic, inertia, field, gate);
            EXPECT_EQ(Differing(gated, former), 0u) << "of " << former.size() << " values";
            if (moved && !prefilterSwitch) {
                MakeStillField();
                const std::vector<float> still = Draw(false, false, pic, inertia, stillField_.GetTextureID(), none);
                *moved = CountMoved(former, still);
            }
        }
    }

    // A field without displacement, for the coordinates no tap moves.
    void MakeStillField() {
        if (stillField_.IsReady()) return;
        ASSERT_TRUE(pipeline::Remake(stillField_, 4, 4, GL_RGBA16F));
        pipeline::ClearTarget(stillField_);
    }

    static size_t CountMoved(const std::vector<float>& a, const std::vector<float>& b) {
        size_t n = 0;
        for (size_t i = 0; i < a.size(); i += 4) n += a[i] != b[i] || a[i + 1] != b[i + 1];
        return n;
    }

    ffglex::FFGLScreenQuad quad_;
    pipeline::InertiaGatePass gate_;
    struct Programs {
        ffglex::FFGLShader gated, former;
    } programs_[2];
    pipeline::RenderTarget field_, target_, stillField_;
};

float Aspect(const Picture& p) { return float(p.height) / float(p.width); }

// The lightning drawing with the former wrapper: its general program's source with the wrapper
// before the gate, built before the first frame.
class FormerWrapperLightning : public VELT_Lightning {
public:
    bool QueueFormer() {
        const std::string source = WithFormerWrapper(GetFragmentCode());
        return !source.empty() && former_.Request(VertexShaderCode(), BuildFragmentSource(source));
    }
    void ReleaseGL() override {
        former_.FreeGLResources();
        VELT_Lightning::ReleaseGL();
    }

protected:
    ffglex::FFGLShader& VariantProgram(bool, bool) override { return former_; }

private:
    ffglex::FFGLShader former_;
};

}  // namespace

// One texel displaced by the most the physics pass allows, on a still field: the pixels whose
// taps reach it move, and every other cell of the gate must stop its taps without a pixel of it
// changing. The texel sits in the middle, at each edge and in the corners, on pictures of
// several shapes.
TEST_F(InertiaGateTest, OneMovingTexelMovesWhatItMovedBefore) {
    const Picture pictures[] = {{320, 180}, {333, 97, 0.75f, 0.5f}, {97, 333}, {640, 360}, {17, 17, 0.53f, 0.9f}};
    for (const Picture& pic : pictures) {
        const pipeline::Size field = pipeline::FieldSize(uint32_t(pic.width), uint32_t(pic.height));
        const int w = field.width, h = field.height;
        // The middle, the edges and corners; then a texel stepped across two blocks of the gate
        // in x and in y, so that one of its places puts the taps' reach right at a block's edge.
        std::vector<std::array<int, 2>> spots = {{w / 2, h / 2}, {0, h / 3},     {w - 1, h / 2}, {w / 3, 0},
                                                 {w / 2, h - 1}, {0, 0},         {w - 1, h - 1}, {5, h - 3},
                                                 {w / 2 + 1, 2}};
        if (pic.width == 320)
            for (int step = 1; step < 8; ++step) {
                spots.push_back({w / 2 + step, h / 2});
                spots.push_back({w / 2, h / 2 + step});
            }
        // On small or tall pictures a texel can fall between every pixel's taps.
        int spotsThatMoved = 0;
        for (const auto& spot : spots) {
            SCOPED_TRACE(std::to_string(pic.width) + " x " + std::to_string(pic.height) + ", texel " +
                         std::to_string(spot[0]) + ", " + std::to_string(spot[1]));
            MakeField(w, h, [&](int x, int y) {
                return x == spot[0] && y == spot[1] ? std::pair(0.08f, -0.08f) : std::pair(0.0f, 0.0f);
            });
            const Gate gate = DrawGate(field_.GetTextureID(), w, h, Aspect(pic));
            ASSERT_TRUE(gate.texture);
            EXPECT_GT(gate.quiet, 0u);
            EXPECT_LT(gate.quiet, gate.cells);
            size_t moved = 0;
            ExpectSame(pic, 1.0f, field_.GetTextureID(), gate, &moved);
            spotsThatMoved += moved > 0;
            ExpectSame(pic, 2.0f, field_.GetTextureID(), gate);
        }
        EXPECT_GT(spotsThatMoved, pic.width >= 320 ? 6 : 0) << "texels that moved no pixel show nothing";
    }
}

// Texels that are not numbers, or infinite, make every pixel whose taps can touch them take the
// taps (and the same NaN); so does a displacement just over the quiet bound everywhere, while
// one just under it lets the gate stop every tap.
TEST_F(InertiaGateTest, NonFiniteAndThresholdFields) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The largest half float under 0.00147 (the gate's bound), and the next one up.
    const float under = 0.0014696f, over = 0.0014715f;
    const float diagonal = 0.00147f / std::sqrt(2.0f) * 0.999f;
    struct Case {
        const char* name;
        std::pair<float, float> everywhere;
        std::pair<float, float> atSpot;
        bool allQuiet, noneQuiet;
    } cases[] = {
        {"a NaN texel", {0.0f, 0.0f}, {nan, 0.0f}, false, false},
        {"a NaN texel in y", {0.0f, 0.0f}, {0.0f, nan}, false, false},
        {"an infinite texel", {0.0f, 0.0f}, {-inf, 0.0f}, false, false},
        {"just under the bound everywhere", {under, 0.0f}, {-under, 0.0f}, true, false},
        {"just under, diagonally", {diagonal, -diagonal}, {diagonal, -diagonal}, true, false},
        {"just over the bound everywhere", {0.0f, over}, {0.0f, over}, false, true},
        {"the smoothstep's own edge everywhere", {0.0015f, 0.0f}, {0.0015f, 0.0f}, false, true},
    };
    const Picture pic{320, 180};
    const pipeline::Size field = pipeline::FieldSize(320, 180);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeField(field.width, field.height, [&](int x, int y) {
            return x == field.width / 3 && y == field.height / 2 ? c.atSpot : c.everywhere;
        });
        const Gate gate = DrawGate(field_.GetTextureID(), field.width, field.height, Aspect(pic));
        ASSERT_TRUE(gate.texture);
        if (c.allQuiet) {
            EXPECT_EQ(gate.quiet, gate.cells);
        }
        if (c.noneQuiet) {
            EXPECT_EQ(gate.quiet, 0u);
        }
        if (!c.allQuiet && !c.noneQuiet) {
            EXPECT_GT(gate.quiet, 0u);
            EXPECT_LT(gate.quiet, gate.cells);
        }
        ExpectSame(pic, 1.0f, field_.GetTextureID(), gate);
    }
}

// Random displacements around the bound, sparse and dense; and the gate drawn for another aspect
// than the one the main pass draws at: for a wider disc the wrapper uses it (it allows for
// more), for a narrower one it must take every tap.
TEST_F(InertiaGateTest, RandomFieldsAndOtherAspects) {
    std::mt19937 random(29);
    std::uniform_real_distribution<float> around(-0.0022f, 0.0022f);
    std::uniform_real_distribution<float> share(0.0f, 1.0f);
    const Picture pictures[] = {{320, 180}, {180, 320, 0.8f, 0.7f}, {50, 16}};
    for (const Picture& pic : pictures) {
        const pipeline::Size field = pipeline::FieldSize(uint32_t(pic.width), uint32_t(pic.height));
        for (float density : {0.001f, 0.05f, 1.0f}) {
            SCOPED_TRACE(std::to_string(pic.width) + " x " + std::to_string(pic.height) + ", density " +
                         std::to_string(density));
            MakeField(field.width, field.height, [&](int, int) {
                if (share(random) > density) return std::pair(0.0f, 0.0f);
                return std::pair(around(random), around(random));
            });
            for (float aspectFactor : {1.0f, 1.5f, 0.9f}) {
                SCOPED_TRACE("gate made for " + std::to_string(aspectFactor) + " times the aspect");
                const Gate gate = DrawGate(field_.GetTextureID(), field.width, field.height, Aspect(pic) * aspectFactor);
                ASSERT_TRUE(gate.texture);
                ExpectSame(pic, 1.0f, field_.GetTextureID(), gate);
            }
        }
    }
}

// The physics fields of the built-in clip, frame by frame as the lightning's frame made them,
// with the gate drawn on each as the frame draws it; and the lightning's own pictures, against
// the lightning drawing with the former wrapper. The second size is odd, drawn at another
// render scale and with the relief on.
TEST_F(InertiaGateTest, BuiltInClipFields) {
    struct Case {
        Picture pic;
        std::vector<std::pair<const char*, float>> params;
    } cases[] = {
        {{320, 180}, {}},
        {{331, 203}, {{"Render_Scale", 2.0f}, {"Studio_3D", 1.0f}, {"Bolts", 6.0f}}},
        {{203, 331}, {{"Inertia", 2.0f}}},
    };
    for (const Case& c : cases) {
        const Picture& pic = c.pic;
        SCOPED_TRACE(std::to_string(pic.width) + " x " + std::to_string(pic.height));
        std::string whyNot;
        auto shipped = LightningSession::Open(uint32_t(pic.width), uint32_t(pic.height), &whyNot);
        ASSERT_TRUE(shipped) << whyNot;
        auto former = LightningSession::Open(uint32_t(pic.width), uint32_t(pic.height), &whyNot,
                                             CreatePluginInstance<FormerWrapperLightning>);
        ASSERT_TRUE(former) << whyNot;
        ASSERT_TRUE(static_cast<FormerWrapperLightning&>(former->Effect()).QueueFormer());
        SettleProgramBuilds();
        for (const auto& [name, value] : c.params) {
            shipped->Set(name, value);
            former->Set(name, value);
        }
        const vrk::headless::SyntheticClip clip(uint32_t(pic.width), uint32_t(pic.height), 30.0);
        size_t quiet = 0, moving = 0;
        for (int frame = 0; frame < 16; ++frame) {
            SCOPED_TRACE("frame " + std::to_string(frame));
            shipped->SetTime(frame / 30.0);
            former->SetTime(frame / 30.0);
            shipped->Process(clip.Frame(uint64_t(frame)));
            former->Process(clip.Frame(uint64_t(frame)));
            EXPECT_EQ(Differing(shipped->Output(), former->Output()), 0u);
            if (frame < 4) continue;
            BlobFX& fx = shipped->Effect();
            const GLuint field = fx.PhysicsFieldTexture();
            const Gate gate = DrawGate(field, fx.FieldWidth(), fx.FieldHeight(), Aspect(pic));
            ASSERT_TRUE(gate.texture);
            quiet += gate.quiet;
            moving += gate.cells - gate.quiet;
            ExpectSame(pic, 1.0f, field, gate);
        }
        EXPECT_GT(quiet, 0u);
        EXPECT_GT(moving, 0u) << "the clip moved nothing: the case shows nothing";
        EXPECT_EQ(shipped->Violations(), "");
        EXPECT_EQ(former->Violations(), "");
    }
}
