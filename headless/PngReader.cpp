/*
 * Decodes a PNG with libpng's simplified API into bottom-up RGBA8, and reports any failure with
 * libpng's own message.
 */
#include "headless/PngReader.h"

#include <png.h>

namespace vrk::headless {

bool ReadPngRgba8(const std::string& path, RgbaImage* image, std::string* error) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) {
        *error = "cannot read " + path + ": " + png.message;
        return false;
    }
    // Set after the header is read, so libpng converts any colour type to four bytes per pixel.
    png.format = PNG_FORMAT_RGBA;
    image->width = png.width;
    image->height = png.height;
    image->rgbaBottomUp.assign(size_t(png.width) * png.height * 4, 0);
    // A negative row stride makes libpng fill the buffer from the last row up.
    const png_int_32 stride = -png_int_32(png.width * 4);
    if (!png_image_finish_read(&png, nullptr, image->rgbaBottomUp.data(), stride, nullptr)) {
        *error = "cannot decode " + path + ": " + png.message;
        png_image_free(&png);
        return false;
    }
    return true;
}

}  // namespace vrk::headless
