// The blob read-back's two ways to the same detections: the whole field copied back and its
// cells added up on the CPU, and the cell sums made on the GPU with only those copied back.
// - Crafted fields (RGBA16F, as the analysis fields are): finite values of every magnitude and
//   sign, NaN and infinities in edge cells and in the texels past the grid, exact ties with
//   the threshold, sums whose value depends on the order of the additions, odd and tiny sizes,
//   both channels the layer reads (r and a), the others in the field all different. The sums
//   must agree bit for bit (NaN with NaN; a zero's sign aside, which no threshold sees: a
//   compiler may drop the first addition, to 0) and the detections exactly.
// - The built-in clip's fields through the lightning, every field and channel a Blob_Source
//   reads, at a field height that is a multiple of 4 and at one that is not.
// - The layer itself over the clip for every Blob_Source, once copying the whole field and
//   once the cell sums: the same detections and tracks in every frame.
// - The read-back puts back the host's pack buffer and pack settings and reads tight rows
//   whatever they were.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "blob/BlobCellSums.h"
#include "blob/BlobDetector.h"
#include "blob/BlobReadback.h"
#include "headless/SyntheticClip.h"
#include "pipeline/RenderTarget.h"
#include "tests/gl/GLTestSupport.h"
#include "tests/gl/LightningSession.h"
#include "tests/gl/ProgramBuilds.h"

using namespace vrk::test;

namespace {

constexpr uint16_t kHalfOne = 0x3C00, kHalfHalf = 0x3800, kHalfTiniest = 0x0001;  // 1, 0.5, 2^-24
constexpr uint16_t kHalfInf = 0x7C00, kHalfMinusInf = 0xFC00, kHalfNaN = 0x7E01;

const float kThresholds[] = {-1.0f, 0.0f, 1e-7f, 0.02f, 0.25f, 0.5f, 0.75f, 0.98f, 2.0f};

// A field as the analysis passes leave it: half floats, RGBA, bottom row first.
struct HalfField {
    int width = 0, height = 0;
    std::vector<uint16_t> texels;  // width * height * 4

    HalfField(int w, int h) : width(w), height(h), texels(size_t(w) * size_t(h) * 4, 0) {}
    uint16_t& At(int x, int y, int c) { return texels[(size_t(y) * size_t(width) + size_t(x)) * 4 + size_t(c)]; }
    // Every channel of the texels of cell (row i, column j).
    template <typename F>
    void ForCell(int i, int j, F f) {
        for (int y = 4 * i; y < 4 * i + 4; ++y)
            for (int x = 4 * j; x < 4 * j + 4; ++x)
                for (int c = 0; c < 4; ++c) f(At(x, y, c), (y - 4 * i) * 4 + (x - 4 * j));
    }
};

uint16_t RandomFiniteHalf(std::mt19937& rng) {
    for (;;) {
        const uint16_t h = uint16_t(rng());
        if ((h & 0x7C00) != 0x7C00) return h;
    }
}
uint16_t RandomUnitHalf(std::mt19937& rng) { return uint16_t(rng() % (kHalfOne + 1u)); }

// Cells of 0 or 1, a fifth of the texels anywhere in 0..1: regions of every shape, and edges.
HalfField MaskLike(int w, int h, uint32_t seed) {
    HalfField f(w, h);
    std::mt19937 rng(seed);
    for (int i = 0; i < (h + 3) / 4; ++i)
        for (int j = 0; j < (w + 3) / 4; ++j) {
            const bool on = rng() % 2;
            for (int y = 4 * i; y < std::min(h, 4 * i + 4); ++y)
                for (int x = 4 * j; x < std::min(w, 4 * j + 4); ++x)
                    for (int c = 0; c < 4; ++c) f.At(x, y, c) = rng() % 5 == 0 ? RandomUnitHalf(rng) : on ? kHalfOne : 0;
        }
    return f;
}

HalfField AnyFinite(int w, int h, uint32_t seed) {
    HalfField f(w, h);
    std::mt19937 rng(seed);
    for (uint16_t& t : f.texels) t = RandomFiniteHalf(rng);
    return f;
}

// The mask-like field with NaN and infinities in the four corner cells and in the texels past
// the grid (columns past cols * 4, rows past rows * 4), which the detector never reads.
HalfField NonFiniteAtTheEdges(int w, int h, uint32_t seed) {
    HalfField f = MaskLike(w, h, seed);
    const int cols = BlobDetector::CellColumns(w), rows = BlobDetector::CellRows(h);
    if (cols > 0 && rows > 0) {
        const uint16_t lone[4][2] = {{kHalfNaN, 0}, {kHalfInf, 0}, {kHalfInf, kHalfMinusInf}, {kHalfMinusInf, 0}};
        const int corners[4][2] = {{0, 0}, {0, cols - 1}, {rows - 1, 0}, {rows - 1, cols - 1}};
        for (int k = 0; k < 4; ++k)
            f.ForCell(corners[k][0], corners[k][1], [&](uint16_t& t, int texel) {
                if (texel == 5) t = lone[k][0];
                if (texel == 15 && lone[k][1]) t = lone[k][1];
            });
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (x >= cols * 4 || y >= rows * 4)
                for (int c = 0; c < 4; ++c) f.At(x, y, c) = (x + y) % 2 ? kHalfNaN : kHalfInf;
    return f;
}

// The mask-like field with one texel in forty NaN, +infinity or -infinity, anywhere.
HalfField NonFiniteAnywhere(int w, int h, uint32_t seed) {
    HalfField f = MaskLike(w, h, seed);
    std::mt19937 rng(seed * 7u);
    const uint16_t specials[] = {kHalfNaN, kHalfInf, kHalfMinusInf};
    for (uint16_t& t : f.texels)
        if (rng() % 40 == 0) t = specials[rng() % 3];
    return f;
}

// Sums whose value depends on the order: one texel of 1 and fifteen of 2^-24 (or 2^-11).
// Added in the detector's order from 1 onwards, each 2^-24 is lost to rounding; added first,
// they count. The texel of 1 moves through all sixteen places over the cells.
HalfField OrderSensitive(int w, int h) {
    HalfField f(w, h);
    for (int i = 0; i < h / 4; ++i)
        for (int j = 0; j < w / 4; ++j) {
            const int big = (i * (w / 4) + j) % 16;
            const uint16_t small = (i + j) % 3 == 0 ? uint16_t(0x1000) : kHalfTiniest;  // 2^-11 or 2^-24
            f.ForCell(i, j, [&](uint16_t& t, int texel) { t = texel == big ? kHalfOne : small; });
        }
    return f;
}

// Cells whose mean is exactly 0.5, or 0.5 and the least bit of one texel more.
HalfField ThresholdTies(int w, int h) {
    HalfField f(w, h);
    for (int i = 0; i < h / 4; ++i)
        for (int j = 0; j < w / 4; ++j)
            f.ForCell(i, j, [&](uint16_t& t, int texel) { t = texel == 9 && (i + j) % 2 ? uint16_t(kHalfHalf + 1) : kHalfHalf; });
    return f;
}

// GL pieces the comparisons share, on the test context.
class CellSumsFixture : public testing::Test {
protected:
    void SetUp() override {
        VRK_REQUIRE_GL();
        ASSERT_TRUE(quad_.Initialise());
    }
    void TearDown() override {
        sums_.Release();
        field_.Release();
        quad_.Release();
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }

    void Upload(const HalfField& f) {
        ASSERT_TRUE(pipeline::Remake(field_, f.width, f.height, GL_RGBA16F));
        glBindTexture(GL_TEXTURE_2D, field_.GetTextureID());
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, f.width, f.height, GL_RGBA, GL_HALF_FLOAT, f.texels.data());
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glBindTexture(GL_TEXTURE_2D, 0);
    }

    ffglex::FFGLScreenQuad quad_;
    BlobCellSums sums_;
    pipeline::RenderTarget field_;
};

// What the CPU has been given: the field read back as float RGBA.
std::vector<float> ReadField(GLuint framebuffer, int width, int height) {
    std::vector<float> rgba(size_t(width) * size_t(height) * 4);
    ffglex::ScopedFBOBinding bind(framebuffer);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_FLOAT, rgba.data());
    return rgba;
}

// The GPU's sums, or an empty vector when it draws none. Builds the program first.
std::vector<float> GpuSums(BlobCellSums& sums, const ffglex::FFGLScreenQuad& quad, GLuint texture, int width, int height,
                           int channel) {
    if (!sums.Draw(quad, texture, width, height, channel)) {
        SettleProgramBuilds();
        if (!sums.Draw(quad, texture, width, height, channel)) return {};
    }
    std::vector<float> out(size_t(sums.Columns()) * size_t(sums.Rows()));
    ffglex::ScopedFBOBinding bind(sums.Framebuffer());
    glReadPixels(0, 0, sums.Columns(), sums.Rows(), GL_RED, GL_FLOAT, out.data());
    return out;
}

bool SameSum(float a, float b) {
    return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b) || (std::isnan(a) && std::isnan(b)) ||
           (a == 0.0f && b == 0.0f);
}

bool SameDetections(const std::vector<BlobDetection>& a, const std::vector<BlobDetection>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(BlobDetection)) == 0);
}

struct Tally {
    int cells = 0, nonFinite = 0, detections = 0;
};

// Both ways on one field texture: the sums bit for bit, the detections at every threshold.
void ExpectBothWaysAlike(BlobCellSums& sums, const ffglex::FFGLScreenQuad& quad, GLuint texture, GLuint framebuffer,
                         int width, int height, int channel, Tally& tally) {
    const std::vector<float> rgba = ReadField(framebuffer, width, height);
    std::vector<float> cpu;
    BlobDetector::SumCells(rgba.data(), width, height, channel, cpu);
    const int cols = BlobDetector::CellColumns(width), rows = BlobDetector::CellRows(height);
    const std::vector<float> gpu = GpuSums(sums, quad, texture, width, height, channel);
    if (cols == 0 || rows == 0) {
        EXPECT_TRUE(gpu.empty()) << "a field without a whole cell draws nothing";
        return;
    }
    ASSERT_EQ(sums.Columns(), cols);
    ASSERT_EQ(sums.Rows(), rows);
    ASSERT_EQ(gpu.size(), cpu.size());
    int differing = 0;
    for (size_t c = 0; c < cpu.size(); ++c) {
        if (!SameSum(cpu[c], gpu[c]) && ++differing <= 5)
            ADD_FAILURE() << "cell " << c % size_t(cols) << "," << c / size_t(cols) << ": CPU " << cpu[c] << " ("
                          << std::hex << std::bit_cast<uint32_t>(cpu[c]) << "), GPU " << gpu[c] << " ("
                          << std::bit_cast<uint32_t>(gpu[c]) << std::dec << ")";
        tally.nonFinite += !std::isfinite(cpu[c]);
    }
    tally.cells += int(cpu.size());
    BlobDetector fromField, fromSums;
    std::vector<BlobDetection> a, b;
    for (float threshold : kThresholds) {
        fromField.Detect(rgba.data(), width, height, channel, threshold, 16.0f, a);
        fromSums.DetectCells(gpu.data(), cols, rows, threshold, 16.0f, b);
        EXPECT_TRUE(SameDetections(a, b)) << "threshold " << threshold << ": " << a.size() << " against " << b.size();
        tally.detections += int(a.size());
    }
}

}  // namespace

TEST_F(CellSumsFixture, CraftedFieldsGiveTheCPUsSumsAndDetections) {
    struct Size {
        int w, h;
    } sizes[] = {{480, 270}, {480, 16}, {481, 271}, {13, 9}, {4, 4}, {3, 9}, {9, 3}};
    struct Kind {
        const char* what;
        HalfField (*make)(int, int, uint32_t);
    } kinds[] = {
        {"mask-like", MaskLike},
        {"any finite value", AnyFinite},
        {"NaN and infinities at the edges", NonFiniteAtTheEdges},
        {"NaN and infinities anywhere", NonFiniteAnywhere},
        {"order-sensitive sums", [](int w, int h, uint32_t) { return OrderSensitive(w, h); }},
        {"ties with the threshold", [](int w, int h, uint32_t) { return ThresholdTies(w, h); }},
    };
    Tally tally;
    uint32_t seed = 29;
    for (const Kind& kind : kinds) {
        for (const Size& size : sizes) {
            Upload(kind.make(size.w, size.h, seed++));
            for (int channel : {0, 3}) {
                SCOPED_TRACE(std::string(kind.what) + " " + std::to_string(size.w) + "x" + std::to_string(size.h) +
                             " channel " + std::to_string(channel));
                ExpectBothWaysAlike(sums_, quad_, field_.GetTextureID(), field_.GetGLID(), size.w, size.h, channel, tally);
            }
        }
    }
    // The comparison saw what it is about: regions, and sums that are no number or infinite.
    EXPECT_GT(tally.detections, 1000);
    EXPECT_GT(tally.nonFinite, 10000);
    EXPECT_GT(tally.cells, 50000);
    // g and b are no channel the layer reads: the reduction leaves them to the whole field.
    for (int channel : {1, 2}) EXPECT_FALSE(sums_.Draw(quad_, field_.GetTextureID(), 480, 270, channel)) << channel;
}

TEST_F(CellSumsFixture, TheOrderOfTheAdditionsIsTheDetectors) {
    // Worked out by hand, independently of both: with 1 first, each 2^-24 after it is a tie
    // that rounds back to 1; with 1 last, the fifteen 2^-24 make 15 * 2^-24 exactly and 1 plus
    // that rounds to 1 + 2^-23 * 8 (the nearest float of 1 + 15 * 2^-24).
    HalfField f(8, 4);
    f.ForCell(0, 0, [](uint16_t& t, int texel) { t = texel == 0 ? kHalfOne : kHalfTiniest; });
    f.ForCell(0, 1, [](uint16_t& t, int texel) { t = texel == 15 ? kHalfOne : kHalfTiniest; });
    Upload(f);
    const std::vector<float> gpu = GpuSums(sums_, quad_, field_.GetTextureID(), 8, 4, 0);
    ASSERT_EQ(gpu.size(), 2u);
    EXPECT_EQ(gpu[0], 1.0f);
    EXPECT_EQ(gpu[1], 1.0f + 8.0f * 0x1p-23f);
}

TEST(BlobCellSumsClip, TheClipsFieldsGiveTheCPUsSumsAndDetections) {
    // 240 x 135 gives the 16:9 field of 480 x 270; 480 x 271 one whose height is not a
    // multiple of 4.
    for (const auto& [w, h] : {std::pair{240u, 135u}, std::pair{480u, 271u}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        std::string whyNot;
        auto s = LightningSession::Open(w, h, &whyNot);
        if (!s) GTEST_SKIP() << whyNot;
        ffglex::FFGLScreenQuad quad;
        ASSERT_TRUE(quad.Initialise());
        BlobCellSums sums;
        vrk::headless::SyntheticClip clip(w, h, 30.0);
        Tally tally;
        for (uint64_t frame = 0; frame < 60; frame += 3) {
            s->SetTime(double(frame) / 30.0);
            s->Process(clip.Frame(frame));
            BlobFX& fx = s->Effect();
            ASSERT_EQ(fx.FieldWidth(), 480);
            // What each Blob_Source reads: Motion the motion history (r), Bright the mask
            // field's luma (a), Person its mask (r).
            const struct {
                GLuint texture, framebuffer;
                int channel;
            } reads[] = {{fx.MotionFieldTexture(), fx.MotionFieldFramebuffer(), 0},
                         {fx.MaskFieldTexture(), fx.MaskFieldFramebuffer(), 3},
                         {fx.MaskFieldTexture(), fx.MaskFieldFramebuffer(), 0}};
            for (const auto& read : reads) {
                SCOPED_TRACE("frame " + std::to_string(frame) + " channel " + std::to_string(read.channel));
                ASSERT_NE(read.texture, 0u);
                ExpectBothWaysAlike(sums, quad, read.texture, read.framebuffer, fx.FieldWidth(), fx.FieldHeight(),
                                    read.channel, tally);
            }
        }
        sums.Release();
        quad.Release();
        EXPECT_GT(tally.detections, 100) << "the figure is found";
        EXPECT_EQ(s->Violations(), "");
    }
}

TEST(BlobCellSumsClip, TheLayerDetectsAndTracksAlikeBothWaysForEveryBlobSource) {
    constexpr uint32_t kW = 128, kH = 72;  // the 16:9 field of 480 x 270
    constexpr int kFrames = 16;
    // Side by side, so that the second instance finds the first one's programs built.
    std::string whyNot;
    auto wholeField = LightningSession::Open(kW, kH, &whyNot);
    if (!wholeField) GTEST_SKIP() << whyNot;
    auto cellSums = LightningSession::Open(kW, kH, &whyNot);
    ASSERT_TRUE(cellSums);
    wholeField->Effect().SetCellSumsOnGpu(false);
    LightningSession* const sessions[] = {wholeField.get(), cellSums.get()};
    struct Setting {
        const char* what;
        float source, scope;
    } settings[] = {{"Motion", 0, 1}, {"Bright", 1, 1}, {"Person", 2, 1}, {"Person over a full frame", 2, 0}};
    vrk::headless::SyntheticClip clip(kW, kH, 30.0);
    int frame = 0, found = 0, framesCopyingSums = 0;
    for (const Setting& setting : settings) {
        for (LightningSession* s : sessions) {
            s->Set("Blob_Source", setting.source);
            s->Set("Scope", setting.scope);
            s->Set("Max_Blobs", 16.0f);
            s->Set("Threshold", 0.3f);
        }
        for (int k = 0; k < kFrames; ++k, ++frame) {
            SCOPED_TRACE(std::string(setting.what) + ", frame " + std::to_string(frame));
            for (LightningSession* s : sessions) {
                s->SetTime(frame / 30.0);
                s->Process(clip.Frame(uint64_t(frame)));
            }
            const BlobFX& a = wholeField->Effect();
            const BlobFX& b = cellSums->Effect();
            EXPECT_FALSE(a.CopyingCellSums());
            framesCopyingSums += b.CopyingCellSums();
            EXPECT_TRUE(SameDetections(a.Detections(), b.Detections()));
            EXPECT_TRUE(a.Tracks().size() == b.Tracks().size() &&
                        (a.Tracks().empty() ||
                         std::memcmp(a.Tracks().data(), b.Tracks().data(), a.Tracks().size() * sizeof(BlobTrack)) == 0));
            found += int(a.Detections().size());
        }
    }
    EXPECT_GT(framesCopyingSums, 4 * kFrames - 6) << "the reduction is built within the first frames";
    EXPECT_GT(found, 2 * kFrames) << "the figure is found";
    EXPECT_EQ(wholeField->Violations(), "");
    EXPECT_EQ(cellSums->Violations(), "");
}

TEST(BlobReadback, PutsBackTheHostsPackBufferAndSettingsAndReadsTightRows) {
    VRK_REQUIRE_GL();
    // A 6 x 5 field with a distinct value in every channel of every texel.
    constexpr int kW = 6, kH = 5;
    std::vector<float> values(size_t(kW) * kH * 4);
    for (size_t i = 0; i < values.size(); ++i) values[i] = float(i) * 0.25f;
    pipeline::RenderTarget field, single;
    ASSERT_TRUE(pipeline::Remake(field, kW, kH, GL_RGBA32F));
    ASSERT_TRUE(pipeline::Remake(single, kW, kH, GL_R32F));
    std::vector<float> reds(size_t(kW) * kH);
    for (size_t i = 0; i < reds.size(); ++i) reds[i] = values[i * 4];
    glBindTexture(GL_TEXTURE_2D, field.GetTextureID());
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kW, kH, GL_RGBA, GL_FLOAT, values.data());
    glBindTexture(GL_TEXTURE_2D, single.GetTextureID());
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kW, kH, GL_RED, GL_FLOAT, reds.data());
    glBindTexture(GL_TEXTURE_2D, 0);

    // The host's own pack buffer and settings that would scatter a read.
    GLuint host = 0;
    glGenBuffers(1, &host);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, host);
    glBufferData(GL_PIXEL_PACK_BUFFER, 64, nullptr, GL_STREAM_READ);
    const GLenum names[] = {GL_PACK_ALIGNMENT, GL_PACK_ROW_LENGTH, GL_PACK_SKIP_PIXELS, GL_PACK_SKIP_ROWS};
    const GLint hostValues[] = {8, 11, 2, 3};
    for (int i = 0; i < 4; ++i) glPixelStorei(names[i], hostValues[i]);
    const auto expectHostState = [&](const char* when) {
        GLint bound = 0;
        glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &bound);
        EXPECT_EQ(GLuint(bound), host) << when;
        for (int i = 0; i < 4; ++i) {
            GLint v = 0;
            glGetIntegerv(names[i], &v);
            EXPECT_EQ(v, hostValues[i]) << when << ", setting " << i;
        }
    };

    BlobReadback readback;
    std::vector<float> got;
    for (const auto& [target, components, expected] :
         {std::tuple{&field, 4, &values}, std::tuple{&single, 1, &reds}}) {
        SCOPED_TRACE(components);
        readback.Start(target->GetGLID(), {kW, kH, components, 3});
        expectHostState("after the start");
        ASSERT_TRUE(readback.IsPending());
        glFinish();  // the test waits; the layer polls
        BlobReadback::Layout layout;
        ASSERT_EQ(readback.Collect(got, layout), BlobReadback::Result::Ready);
        expectHostState("after the pick-up");
        EXPECT_EQ(layout.width, kW);
        EXPECT_EQ(layout.height, kH);
        EXPECT_EQ(layout.components, components);
        EXPECT_EQ(layout.channel, 3);
        EXPECT_EQ(got, *expected);
    }

    readback.Release();
    for (int i = 0; i < 4; ++i) glPixelStorei(names[i], i == 0 ? 4 : 0);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glDeleteBuffers(1, &host);
    field.Release();
    single.Release();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
