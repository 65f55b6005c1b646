// The field passes bit for bit against the test-only references of their previous programs:
// the mask blurs (one program per direction against the one program of both), the physics
// pass (the fields read in another order) and the reveal field (texel reads against bilinear
// reads at texel centres). Each frame the plugin's passes run on their own targets, then the
// references read exactly what those passes read (the same input, the same previous fields,
// the same flow derivatives) and their outputs must equal the plugin's in every bit; NaN counts
// as equal to NaN, since a NaN's payload is no value the fields carry.
//
// Inputs: the built-in clip, odd pictures (empty, full, a fast textured square, a square through
// the edge), the luma key and the full frame, odd field and input sizes, a field-size change in
// the middle of a sequence, and fields seeded with NaN and infinities (a NaN `Inertia`, NaN and
// infinite patches in the previous physics and spring fields and in this frame's mask field),
// which only the physics can meet: the mask is made from an 8-bit picture through guarded
// divisions, so no NaN reaches the blurs. The reveal field: the clip at odd sizes, noise, a
// single changed pixel, blocks at the corner and across the far edges, and thresholds and
// decays of 0, NaN and infinity.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "ffgl/ffglex/FFGLScreenQuad.h"
#include "headless/InputTexture.h"
#include "headless/SyntheticClip.h"
#include "pipeline/FieldTargets.h"
#include "pipeline/MaskField.h"
#include "pipeline/Physics.h"
#include "pipeline/RevealField.h"
#include "tests/gl/GLTestSupport.h"
#include "tests/gl/PipelineHarness.h"
#include "tests/gl/ProgramBuilds.h"
#include "tests/gl/reference_passes/ReferenceFieldPasses.h"

using namespace vrk::test;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The first texel (x, y, channel) whose bits differ, NaN equal to NaN; empty when none does.
std::string FirstDifference(const std::vector<float>& got, const std::vector<float>& want, int w) {
    for (size_t i = 0; i < got.size(); ++i) {
        if (std::isnan(got[i]) && std::isnan(want[i])) continue;
        if (std::memcmp(&got[i], &want[i], sizeof(float)) != 0) {
            const size_t texel = i / 4;
            std::ostringstream where;
            where << "(" << texel % size_t(w) << ", " << texel / size_t(w) << ") channel " << i % 4 << ": " << got[i]
                  << " vs " << want[i];
            return where.str();
        }
    }
    return "";
}

// A square with a smooth luma texture on a transparent background.
std::vector<uint8_t> TexturedSquare(int w, int h, int x0, int y0, int side) {
    std::vector<uint8_t> p(size_t(w) * h * 4, 0);
    for (int y = std::max(0, y0); y < std::min(h, y0 + side); ++y)
        for (int x = std::max(0, x0); x < std::min(w, x0 + side); ++x) {
            const double u = x - x0, v = y - y0;
            const auto l = uint8_t(128 + 90 * std::sin(u * 6.2831853 / 32.0) * std::cos(v * 6.2831853 / 40.0));
            uint8_t* q = &p[(size_t(y) * w + x) * 4];
            q[0] = q[1] = q[2] = l;
            q[3] = 255;
        }
    return p;
}

// Writes float texels into a field-size target: rectangles of `value` in every channel.
void Seed(const pipeline::RenderTarget& target, const std::vector<std::pair<int, int>>& corners, int side, float value) {
    const std::vector<float> block(size_t(side) * side * 4, value);
    glBindTexture(GL_TEXTURE_2D, target.GetTextureID());
    for (const auto& [x, y] : corners) {
        const int w = std::min(side, target.GetWidth() - x), h = std::min(side, target.GetHeight() - y);
        if (w <= 0 || h <= 0) continue;
        glPixelStorei(GL_UNPACK_ROW_LENGTH, side);
        glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, w, h, GL_RGBA, GL_FLOAT, block.data());
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
}

// What a sequence seeds into the fields before a frame's passes read them.
struct Seeds {
    bool previousPhysics = false;  // NaN and infinite patches in the previous physics and spring fields
    bool mask = false;             // likewise in this frame's smoothed mask field, before the physics
};

class FieldsAgainstReference : public testing::Test {
protected:
    void SetUp() override {
        VRK_REQUIRE_GL();
        ASSERT_TRUE(quad_.Initialise());
        ASSERT_TRUE(mask_.QueuePrograms({}) && physics_.QueuePrograms({}));
        SettleProgramBuilds();
        ASSERT_TRUE(refBlurs_.Build());
        ASSERT_TRUE(refPhysics_.Build());
    }
    void TearDown() override {
        refPhysics_.Release();
        refBlurs_.Release();
        physics_.Release();
        mask_.Release();
        fields_.Release();
        refOut_.Release();
        refMask_.Release();
        refScratch_.Release();
        refSpring_.Release();
        refPhys_.Release();
        quad_.Release();
        input_.Release();
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }

    void Input(int w, int h) {
        input_.Release();
        std::string error;
        ASSERT_TRUE(input_.Create(uint32_t(w), uint32_t(h), vrk::headless::TexturePadding::PowerOfTwoAbove, &error))
            << error;
        inW_ = w;
        inH_ = h;
    }

    // New field size: the plugin's targets are made again (even at the same size) and the
    // reference's with them.
    void Resize(int fieldH) {
        h_ = fieldH;
        fields_.Release();
        ASSERT_EQ(fields_.Ensure(pipeline::kFieldWidth, h_, false, false), pipeline::FieldTargets::Result::Made);
        ASSERT_TRUE(pipeline::Remake(refMask_, W(), h_, GL_RGBA16F) && pipeline::Remake(refScratch_, W(), h_, GL_RGBA16F) &&
                    pipeline::Remake(refSpring_, W(), h_, GL_RGBA16F) && pipeline::Remake(refPhys_, W(), h_, GL_RGBA16F) &&
                    refOut_.Remake(refSpring_, refPhys_));
    }

    // One frame through the plugin's mask and physics passes and the references; every field
    // is compared bit for bit.
    void Frame(const std::vector<uint8_t>& picture, float maskMode, float dt, float inertia, const Seeds& seeds) {
        input_.Upload(picture.data());
        const FFGLTextureStruct in = input_.Description();
        const float maxU = float(in.Width) / float(in.HardwareWidth), maxV = float(in.Height) / float(in.HardwareHeight);
        mask_.Draw(quad_, fields_, {in.Handle, maxU, maxV, maskMode, 0.12f, 0.28f});
        refBlurs_.Run(quad_, in.Handle, maxU, maxV, maskMode, 0.12f, refMask_, refScratch_);
        Expect("horizontal blur", Read(fields_.blurScratch), Read(refScratch_));
        Expect("vertical blur", Read(fields_.mask), Read(refMask_));

        if (seeds.previousPhysics) {
            Seed(fields_.phys.Latest(), {{0, 0}, {200, 100}}, 9, kNaN);
            Seed(fields_.phys.Latest(), {{100, 7}}, 5, kInf);
            Seed(fields_.spring.Latest(), {{300, 3}, {40, 60}}, 6, kNaN);
            Seed(fields_.spring.Latest(), {{470, 0}}, 12, -kInf);
        }
        if (seeds.mask) {
            Seed(fields_.smooth.Latest(), {{230, 9}, {0, 40}}, 4, kNaN);
            Seed(fields_.smooth.Latest(), {{120, 2}}, 3, kInf);
        }
        const GLuint previousPhys = fields_.phys.Latest().GetTextureID();
        const GLuint previousSpring = fields_.spring.Latest().GetTextureID();
        const float warm = fields_.physWarm.Warm();
        physics_.Draw(quad_, fields_, dt, inertia);
        refPhysics_.Run(quad_,
                        {fields_.smooth.Latest().GetTextureID(), previousPhys, previousSpring,
                         fields_.flowDerivs.GetTextureID(), dt, warm, inertia},
                        refOut_);
        Expect("spring field", Read(fields_.spring.Latest()), Read(refSpring_));
        Expect("physics field", Read(fields_.phys.Latest()), Read(refPhys_));
        ++frame_;
    }

    void Expect(const char* what, const std::vector<float>& got, const std::vector<float>& want) {
        const std::string difference = FirstDifference(got, want, W());
        EXPECT_EQ(difference, "") << what << ", frame " << frame_ << ", field " << W() << " x " << h_;
    }

    static int W() { return pipeline::kFieldWidth; }
    std::vector<float> Read(const pipeline::RenderTarget& t) const { return ReadFloats(t.GetGLID(), W(), h_); }

    vrk::headless::InputTexture input_;
    int inW_ = 0, inH_ = 0;
    ffglex::FFGLScreenQuad quad_;
    pipeline::FieldTargets fields_;
    pipeline::MaskFieldPass mask_;
    pipeline::PhysicsPass physics_;
    ReferenceMaskBlurs refBlurs_;
    ReferencePhysicsOneDraw refPhysics_;
    pipeline::RenderTarget refMask_, refScratch_, refSpring_, refPhys_;
    pipeline::DualTarget refOut_;
    int h_ = 0;
    int frame_ = 0;
};

}  // namespace

TEST_F(FieldsAgainstReference, EqualOnTheBuiltInClipAndOddPictures) {
    constexpr int kW = 640, kH = 360;
    Input(kW, kH);
    const vrk::headless::SyntheticClip clip(kW, kH, 30.0);
    const std::vector<uint8_t> empty = Uniform(kW, kH, 0, 0, 0, 0);
    const std::vector<uint8_t> full = Uniform(kW, kH, 180, 120, 60, 255);
    struct Case {
        const char* what;
        std::function<std::vector<uint8_t>(int)> picture;
        int frames;
        float maskMode, dt, inertia;
    } cases[] = {
        {"built-in clip", [&](int i) { return clip.Frame(uint64_t(i)); }, 12, 0.0f, 1.0f / 30.0f, 1.0f},
        {"built-in clip, luma key", [&](int i) { return clip.Frame(uint64_t(i + 30)); }, 6, 1.0f, 1.0f / 60.0f, 0.5f},
        {"built-in clip, full frame", [&](int i) { return clip.Frame(uint64_t(i + 40)); }, 6, 2.0f, 1.0f / 15.0f, 2.0f},
        {"empty", [&](int) { return empty; }, 5, 0.0f, 1.0f / 60.0f, 1.0f},
        {"full", [&](int) { return full; }, 5, 1.0f, 1.0f / 240.0f, 1.0f},
        {"fast motion", [&](int i) { return TexturedSquare(kW, kH, 20 + 37 * i, 40 + 9 * i, 120); }, 10, 0.0f,
         1.0f / 60.0f, 0.5f},
        {"through the edge", [&](int i) { return TexturedSquare(kW, kH, -60 + 6 * (i % 12), -30 + 5 * i, 150); }, 12,
         0.0f, 1.0f / 50.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Resize(270);
        for (int i = 0; i < c.frames; ++i) Frame(c.picture(i), c.maskMode, c.dt, c.inertia, {});
    }
}

TEST_F(FieldsAgainstReference, EqualAtOddSizesAndAcrossAFieldSizeChange) {
    // Field heights of a very wide, an odd and a portrait viewport, each with inputs of odd sizes;
    // the size changes in the middle of the clip, so the warm-up starts over with it.
    struct Size {
        int inputW, inputH, fieldH;
    } sizes[] = {{333, 211, 131}, {1001, 37, 17}, {270, 481, 853}, {640, 360, 270}};
    int frame = 0;
    for (const Size& s : sizes) {
        SCOPED_TRACE(std::to_string(s.inputW) + " x " + std::to_string(s.inputH) + ", field height " +
                     std::to_string(s.fieldH));
        Input(s.inputW, s.inputH);
        const vrk::headless::SyntheticClip clip(uint32_t(s.inputW), uint32_t(s.inputH), 30.0);
        Resize(s.fieldH);
        for (int i = 0; i < 5; ++i, ++frame) Frame(clip.Frame(uint64_t(frame)), 0.0f, 1.0f / 30.0f, 1.0f, {});
    }
}

TEST_F(FieldsAgainstReference, EqualWithNaNAndInfinitiesInTheFields) {
    constexpr int kW = 640, kH = 360;
    Input(kW, kH);
    const vrk::headless::SyntheticClip clip(kW, kH, 30.0);
    struct Case {
        const char* what;
        Seeds seeds;
        float inertia;
    } cases[] = {
        {"previous fields", {true, false}, 1.0f},
        {"mask field", {false, true}, 1.0f},
        {"both", {true, true}, 1.0f},
        {"NaN inertia", {false, false}, kNaN},
        {"infinite inertia", {false, false}, kInf},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Resize(270);
        // Seeded on the frames after the warm-up too, where the fields carry them forward.
        for (int i = 0; i < 5; ++i) Frame(clip.Frame(uint64_t(i)), 0.0f, 1.0f / 30.0f, c.inertia, c.seeds);
    }
}

namespace {

// The reveal field on its own, on pictures of the caller's making as the stabilised input of
// this and the previous run.
class RevealAgainstReference : public testing::Test {
protected:
    void SetUp() override {
        VRK_REQUIRE_GL();
        ASSERT_TRUE(quad_.Initialise());
        reveal_.ProgramReady();  // queues the program
        SettleProgramBuilds();
        ASSERT_TRUE(reveal_.ProgramReady());
        ASSERT_TRUE(reference_.Build());
    }
    void TearDown() override {
        reference_.Release();
        reveal_.Release();
        out_.Release();
        current_.Release();
        previous_.Release();
        quad_.Release();
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }

    // A new stabilised size: both pictures, the reveal pair (cleared, as made) and the reference's target.
    void Resize(int w, int h) {
        w_ = w;
        h_ = h;
        std::string error;
        current_.Release();
        previous_.Release();
        ASSERT_TRUE(current_.Create(uint32_t(w), uint32_t(h), vrk::headless::TexturePadding::None, &error)) << error;
        ASSERT_TRUE(previous_.Create(uint32_t(w), uint32_t(h), vrk::headless::TexturePadding::None, &error)) << error;
        reveal_.ReleaseTargets();
        ASSERT_TRUE(reveal_.EnsurePair(w, h));
        ASSERT_TRUE(pipeline::Remake(out_, w, h, GL_RGBA8));
    }

    void Frame(const std::vector<uint8_t>& previous, const std::vector<uint8_t>& current, float thr, float decay,
               float warm) {
        previous_.Upload(previous.data());
        current_.Upload(current.data());
        const GLuint history = reveal_.LatestTexture();
        reveal_.Run(quad_, {current_.Handle(), previous_.Handle(), w_, h_, thr, decay, warm});
        reference_.Run(quad_, {current_.Handle(), previous_.Handle(), history, thr, decay, warm}, out_);
        const std::string difference =
            FirstDifference(ReadFloats(reveal_.Targets().Latest().GetGLID(), w_, h_), ReadFloats(out_.GetGLID(), w_, h_), w_);
        EXPECT_EQ(difference, "") << "frame " << frame_ << ", " << w_ << " x " << h_;
        ++frame_;
    }

    ffglex::FFGLScreenQuad quad_;
    vrk::headless::InputTexture current_, previous_;
    pipeline::RevealField reveal_;
    ReferenceReveal reference_;
    pipeline::RenderTarget out_;
    int w_ = 0, h_ = 0;
    int frame_ = 0;
};

// Bytes of a fixed pseudo-random sequence: changes everywhere, of every size.
std::vector<uint8_t> Noise(int w, int h, uint32_t seed) {
    std::vector<uint8_t> p(size_t(w) * h * 4);
    for (uint8_t& b : p) {
        seed = seed * 1664525u + 1013904223u;
        b = uint8_t(seed >> 24);
    }
    return p;
}

// Transparent black with one opaque grey block of side `side` at (x, y).
std::vector<uint8_t> Block(int w, int h, int x, int y, int side) {
    std::vector<uint8_t> p(size_t(w) * h * 4, 0);
    for (int j = y; j < std::min(h, y + side); ++j)
        for (int i = x; i < std::min(w, x + side); ++i) {
            uint8_t* q = &p[(size_t(j) * w + i) * 4];
            q[0] = q[1] = q[2] = 160;
            q[3] = 255;
        }
    return p;
}

}  // namespace

TEST_F(RevealAgainstReference, EqualOnTheBuiltInClipAtOddSizes) {
    struct Size {
        int w, h;
    } sizes[] = {{640, 360}, {333, 211}, {1001, 37}, {17, 16}};
    for (const Size& s : sizes) {
        SCOPED_TRACE(std::to_string(s.w) + " x " + std::to_string(s.h));
        Resize(s.w, s.h);
        const vrk::headless::SyntheticClip clip(uint32_t(s.w), uint32_t(s.h), 30.0);
        for (int i = 1; i < 9; ++i) Frame(clip.Frame(uint64_t(i - 1)), clip.Frame(uint64_t(i)), 0.074f, 0.92f, i < 3 ? 0.0f : 1.0f);
    }
}

TEST_F(RevealAgainstReference, EqualOnCraftedPicturesAndUniforms) {
    constexpr int kW = 97, kH = 61;
    const std::vector<uint8_t> empty = Uniform(kW, kH, 0, 0, 0, 0);
    struct Case {
        const char* what;
        std::vector<uint8_t> previous, current;
        float thr, decay;
    } cases[] = {
        {"noise", Noise(kW, kH, 1), Noise(kW, kH, 2), 0.074f, 0.92f},
        {"one changed pixel", empty, Block(kW, kH, 40, 30, 1), 0.03f, 0.92f},
        {"a 3 x 3 block at the corner", empty, Block(kW, kH, 0, 0, 3), 0.03f, 0.5f},
        {"a block across the far edges", Block(kW, kH, 90, 55, 9), empty, 0.14f, 0.999f},
        {"threshold 0", Noise(kW, kH, 3), Noise(kW, kH, 3), 0.0f, 0.92f},
        {"NaN threshold", Noise(kW, kH, 4), Noise(kW, kH, 5), kNaN, 0.92f},
        {"NaN decay", Noise(kW, kH, 6), Noise(kW, kH, 7), 0.074f, kNaN},
        {"infinite decay", Noise(kW, kH, 8), Noise(kW, kH, 9), 0.074f, kInf},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Resize(kW, kH);
        // Twice: the second run reads the first one's trail.
        for (int i = 0; i < 2; ++i) Frame(c.previous, c.current, c.thr, c.decay, 1.0f);
    }
}
