// The host's own GL objects: the padded input texture, the host framebuffer in both formats,
// and the input copy used as the benchmark baseline.
#include "GLTestContext.h"
#include "headless/HostFramebuffer.h"
#include "headless/HostGLState.h"
#include "headless/InputCopyPass.h"
#include "headless/InputTexture.h"

#include <cstdlib>

namespace vrk::headless {
namespace {

using testing::GLTest;

// Checks the host-side GL objects that a plugin sees: the padded input texture, the host
// framebuffer in 8-bit and float formats, and the pass that copies the input into the framebuffer.
// Each test creates its objects, checks them by reading back from GL rather than from the
// wrappers' own fields, and releases them before the test ends. The upload and copy tests both use
// a picture in which every texel is distinct and every row is numbered. Any texel that is lost,
// swapped or flipped therefore changes a byte the test compares. The copy test also checks that
// drawing leaves the host's GL state as the host set it.
struct PaddingCase {
    uint32_t width, height;
    TexturePadding padding;
    uint32_t hardwareWidth, hardwareHeight;
};

// Names each parameter case in test output, such as "640x360 padded" or "640x360 exact".
void PrintTo(const PaddingCase& c, std::ostream* os) {
    *os << c.width << "x" << c.height << (c.padding == TexturePadding::None ? " exact" : " padded");
}

class InputTextureSizeTest : public GLTest, public ::testing::WithParamInterface<PaddingCase> {};

TEST_P(InputTextureSizeTest, AllocatesTheHardwareSizeAndDescribesIt) {
    const PaddingCase& c = GetParam();
    InputTexture input;
    std::string error;
    ASSERT_TRUE(input.Create(c.width, c.height, c.padding, &error)) << error;
    // Read the allocation from GL, not from the wrapper's own fields.
    GLint width = 0, height = 0;
    glBindTexture(GL_TEXTURE_2D, input.Handle());
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    // Unbinds so that the wrapper's later calls, and the next case, do not depend on the query's
    // binding.
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(static_cast<uint32_t>(width), c.hardwareWidth);
    EXPECT_EQ(static_cast<uint32_t>(height), c.hardwareHeight);
    // The description carries both sizes: for 640x360 padded, Width and Height stay 640 and 360
    // while HardwareWidth and HardwareHeight are 1024 and 512.
    const FFGLTextureStruct d = input.Description();
    EXPECT_EQ(d.Width, c.width);
    EXPECT_EQ(d.Height, c.height);
    EXPECT_EQ(d.HardwareWidth, c.hardwareWidth);
    EXPECT_EQ(d.HardwareHeight, c.hardwareHeight);
    EXPECT_EQ(d.Handle, input.Handle());
    input.Release();
}

// PowerOfTwoAbove picks the next power of two strictly above each side: 640 gives 1024 and 360
// gives 512, and 1 gives 2 rather than 1. None keeps the exact size.
INSTANTIATE_TEST_SUITE_P(Sizes, InputTextureSizeTest,
                         ::testing::Values(PaddingCase{640, 360, TexturePadding::PowerOfTwoAbove, 1024, 512},
                                           PaddingCase{1920, 1080, TexturePadding::PowerOfTwoAbove, 2048, 2048},
                                           // Already a power of two: still strictly larger, so maxUV < 1.
                                           PaddingCase{256, 128, TexturePadding::PowerOfTwoAbove, 512, 256},
                                           PaddingCase{1, 1, TexturePadding::PowerOfTwoAbove, 2, 2},
                                           PaddingCase{640, 360, TexturePadding::None, 640, 360}));

// A picture whose every texel is distinct and whose rows say which row they are.
std::vector<uint8_t> NumberedPicture(uint32_t width, uint32_t height) {
    std::vector<uint8_t> p(size_t{width} * height * 4);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* t = &p[(size_t{y} * width + x) * 4];
            // The channels wrap modulo 256 through the casts: x * 7 wraps once x reaches 37. Alpha
            // falls by one per row, so rows stay distinct for up to 256 rows.
            t[0] = static_cast<uint8_t>(x * 7);
            t[1] = static_cast<uint8_t>(y * 5);
            t[2] = static_cast<uint8_t>(x + y);
            t[3] = static_cast<uint8_t>(255 - y);
        }
    return p;
}

// Attaches the texture to a temporary read framebuffer and reads width x height RGBA bytes, with
// row 0 first as glReadPixels returns it, which is the bottom row.
std::vector<uint8_t> ReadTexture(GLuint texture, int width, int height) {
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    // Four-byte texels with alignment 4 give rows with no gaps, so texel (x, y) is at (y * width +
    // x) * 4.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // Restores the read binding to 0 rather than to whatever was bound before the call.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    return pixels;
}

using HostObjectsTest = GLTest;

TEST_F(HostObjectsTest, UploadPutsRowZeroAtTheBottomLeftAndPaddingIsMagenta) {
    // 5x3 padded becomes an 8x4 texture, which leaves a padding column to the right of the picture
    // and a padding row above it.
    constexpr uint32_t kW = 5, kH = 3;
    InputTexture input;
    std::string error;
    ASSERT_TRUE(input.Create(kW, kH, TexturePadding::PowerOfTwoAbove, &error)) << error;
    const std::vector<uint8_t> picture = NumberedPicture(kW, kH);
    input.Upload(picture.data());
    const int hw = static_cast<int>(input.HardwareWidth()), hh = static_cast<int>(input.HardwareHeight());
    const std::vector<uint8_t> texels = ReadTexture(input.Handle(), hw, hh);
    // Texture rows are hw texels apart and picture rows kW texels apart. Equal bytes at the same
    // (x, y) mean picture row 0 landed on the texture's bottom row.
    for (uint32_t y = 0; y < kH; ++y)
        for (uint32_t x = 0; x < kW; ++x)
            for (int c = 0; c < 4; ++c)
                ASSERT_EQ(texels[(size_t{y} * hw + x) * 4 + c], picture[(size_t{y} * kW + x) * 4 + c])
                    << "texel " << x << "," << y;
    const uint8_t magenta[4] = {255, 0, 255, 255};
    for (int c = 0; c < 4; ++c) {
        // With kW = 5, kH = 3 and an 8x4 texture, these are texel (5, 0), texel (0, 3) and the far
        // corner (7, 3).
        EXPECT_EQ(texels[(size_t{0} * hw + kW) * 4 + c], magenta[c]) << "right of the picture";
        EXPECT_EQ(texels[(size_t{kH} * hw + 0) * 4 + c], magenta[c]) << "above the picture";
        EXPECT_EQ(texels[(size_t(hh - 1) * hw + (hw - 1)) * 4 + c], magenta[c]) << "far corner";
    }
    GLint bound = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    // Upload must leave texture unit 0 unbound, or it would leak a binding into the host's GL
    // state.
    EXPECT_EQ(bound, 0) << "upload must leave unit 0 empty";
    input.Release();
}

TEST_F(HostObjectsTest, FloatFramebufferKeepsExactValuesAndByteReadIsRounded) {
    HostFramebuffer output;
    std::string error;
    ASSERT_TRUE(output.Create(4, 2, FramebufferFormat::RGBA32F, &error)) << error;
    // Values below 0 and above 1 show that the RGBA32F storage is not clamped.
    output.Clear(0.123456f, -2.5f, 1000.25f, 0.2f);
    const std::vector<float> floats = output.ReadRgbaFloat();
    ASSERT_EQ(floats.size(), 4u * 2u * 4u);
    for (size_t i = 0; i < floats.size(); i += 4) {
        EXPECT_EQ(floats[i], 0.123456f);
        EXPECT_EQ(floats[i + 1], -2.5f);
        EXPECT_EQ(floats[i + 2], 1000.25f);
        EXPECT_EQ(floats[i + 3], 0.2f);
    }
    // The byte read clamps to 0..1 before scaling by 255, so -2.5 gives 0 and 1000.25 gives 255.
    const std::vector<uint8_t> bytes = output.ReadRgba8();
    EXPECT_EQ(bytes[0], 31);   // 0.123456 * 255 = 31.48
    EXPECT_EQ(bytes[1], 0);    // clamped
    EXPECT_EQ(bytes[2], 255);  // clamped
    EXPECT_EQ(bytes[3], 51);   // 0.2 * 255
    output.Release();
}

TEST_F(HostObjectsTest, ByteFramebufferStoresEightBits) {
    HostFramebuffer output;
    std::string error;
    ASSERT_TRUE(output.Create(3, 3, FramebufferFormat::RGBA8, &error)) << error;
    // An 8-bit framebuffer stores 0.2 as 51 and 0.4 as 102, so the float read returns 51/255 and
    // 102/255 instead of the cleared values.
    output.Clear(0.2f, 0.4f, 1.0f, 0.0f);
    const std::vector<float> floats = output.ReadRgbaFloat();
    EXPECT_FLOAT_EQ(floats[0], 51.0f / 255.0f);
    EXPECT_FLOAT_EQ(floats[1], 102.0f / 255.0f);
    const std::vector<uint8_t> bytes = output.ReadRgba8();
    EXPECT_EQ(bytes[0], 51);
    EXPECT_EQ(bytes[1], 102);
    EXPECT_EQ(bytes[2], 255);
    EXPECT_EQ(bytes[3], 0);
    output.Release();
}

TEST_F(HostObjectsTest, InputCopySamplesOnlyThePictureAndLeavesHostState) {
    // 24x10 pads to 32x16, so the picture fills only 0.75 by 0.625 of the texture. Sampling the
    // full 0..1 range would stretch padding into the result.
    constexpr uint32_t kW = 24, kH = 10;
    InputTexture input;
    HostFramebuffer output;
    InputCopyPass copy;
    std::string error;
    ASSERT_TRUE(input.Create(kW, kH, TexturePadding::PowerOfTwoAbove, &error)) << error;
    ASSERT_TRUE(output.Create(kW, kH, FramebufferFormat::RGBA8, &error)) << error;
    ASSERT_TRUE(copy.Create(&error)) << error;
    const std::vector<uint8_t> picture = NumberedPicture(kW, kH);
    input.Upload(picture.data());
    // Describes the host's framebuffer and viewport size. Apply sets that state before the draw,
    // and Expected gives what must still hold after it.
    const HostGLState host(output.Name(), kW, kH);
    host.Apply(true);
    copy.Draw(input);
    // An empty difference means the copy pass restored every captured binding and setting, across
    // all the texture units that are checked.
    EXPECT_TRUE(GLStateSnapshot::Capture().DiffFrom(host.Expected(CheckedTextureUnitCount())).empty());
    // Pixel centres land on texel centres at uv * maxUV, so linear filtering returns the texel.
    const std::vector<uint8_t> result = output.ReadRgba8();
    // Output and picture are both 24x10 and tightly packed, so byte i corresponds in both. One
    // level of difference is allowed for rounding in the filtered sample.
    for (size_t i = 0; i < result.size(); ++i)
        ASSERT_LE(std::abs(int(result[i]) - int(picture[i])), 1) << "byte " << i;
    copy.Release();
    output.Release();
    input.Release();
}

}  // namespace
}  // namespace vrk::headless
