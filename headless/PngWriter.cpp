/*
 * Writes a bottom-up RGBA8 buffer as an 8-bit RGBA PNG. WritePngRgba8 opens the file and builds
 * top-first row pointers into the caller's pixels, then EncodeRows runs libpng over them.
 */
#include "headless/PngWriter.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace vrk::headless {
namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// libpng reports errors by longjmp; this keeps the jump away from anything with a destructor.
bool EncodeRows(std::FILE* file, uint32_t width, uint32_t height, png_bytep* rows) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    // A libpng error longjmps back here, so any later failure ends in this cleanup and returns
    // false.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Frames are many and mostly looked at once: favour speed over size.
    png_set_compression_level(png, 3);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool WritePngRgba8(const std::string& path, uint32_t width, uint32_t height, const uint8_t* rgbaBottomUp,
                   std::string* error) {
    std::FILE* raw = std::fopen(path.c_str(), "wb");
    if (raw == nullptr) {
        *error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    // Closes the file on every return path.
    std::unique_ptr<std::FILE, FileCloser> file(raw);
    std::vector<png_bytep> rows(height);
    const size_t stride = size_t{width} * 4;
    for (uint32_t y = 0; y < height; ++y)
        rows[y] = const_cast<png_bytep>(rgbaBottomUp + (height - 1 - y) * stride);
    if (!EncodeRows(file.get(), width, height, rows.data())) {
        *error = "cannot encode PNG " + path;
        return false;
    }
    // The deleter ignores what fclose returns, so this flush is where a failed buffered write gets
    // reported.
    if (std::fflush(file.get()) != 0) {
        *error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace vrk::headless
