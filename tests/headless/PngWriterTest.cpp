// PNG output: the file's first row is the picture's top (the last row of GL-ordered pixels).
#include "headless/PngWriter.h"

#include <png.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

namespace vrk::headless {
namespace {

// Reads an RGBA8 PNG top row first, with libpng's simplified API.
std::vector<uint8_t> ReadPng(const std::string& path, uint32_t* width, uint32_t* height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
    *width = image.width;
    *height = image.height;
    return pixels;
}

TEST(PngWriterTest, FlipsRowsSoTheTopComesFirst) {
    constexpr uint32_t kW = 3, kH = 2;
    // GL order: row 0 (bottom) red-ish, row 1 (top) blue-ish, alpha varies per pixel.
    std::vector<uint8_t> bottomUp;
    for (uint32_t y = 0; y < kH; ++y)
        for (uint32_t x = 0; x < kW; ++x) {
            const uint8_t v = static_cast<uint8_t>(40 * x + 1);
            if (y == 0) bottomUp.insert(bottomUp.end(), {200, v, 0, static_cast<uint8_t>(255 - x)});
            else bottomUp.insert(bottomUp.end(), {0, v, 200, static_cast<uint8_t>(100 + x)});
        }
    const std::string path = (std::filesystem::temp_directory_path() / "vrk_png_writer_test.png").string();
    std::string error;
    ASSERT_TRUE(WritePngRgba8(path, kW, kH, bottomUp.data(), &error)) << error;
    uint32_t w = 0, h = 0;
    const std::vector<uint8_t> topDown = ReadPng(path, &w, &h);
    std::filesystem::remove(path);
    ASSERT_EQ(w, kW);
    ASSERT_EQ(h, kH);
    for (uint32_t y = 0; y < kH; ++y)
        for (uint32_t i = 0; i < kW * 4; ++i)
            EXPECT_EQ(topDown[y * kW * 4 + i], bottomUp[(kH - 1 - y) * kW * 4 + i]) << "row " << y << " byte " << i;
}

TEST(PngWriterTest, UnwritablePathIsOneLineError) {
    const uint8_t pixel[4] = {};
    std::string error;
    EXPECT_FALSE(WritePngRgba8("/nonexistent-dir/x.png", 1, 1, pixel, &error));
    EXPECT_NE(error.find("cannot write /nonexistent-dir/x.png"), std::string::npos) << error;
}

}  // namespace
}  // namespace vrk::headless
