// Compares the frames one build rendered with another's: every PNG in the reference folder
// must exist in the candidate folder, same size, and differ by more than --tolerance (per
// channel, 0..255) in at most --max-bad-fraction of its pixels. Both builds run the same Mesa,
// so only compiler-level float differences are expected; a wrong shader path shows up at once.
//
//   png_compare [--tolerance N] [--max-bad-fraction F] [--diff-dir DIR] REFERENCE_DIR CANDIDATE_DIR
//
// With --diff-dir, each failing frame is written there with its out-of-tolerance pixels in
// magenta over a dimmed copy of the reference. Exit status 0 only when every frame passes.
// Built on the Linux side with libpng: g++ -std=c++20 -O2 png_compare.cpp -lpng.
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// 8-bit RGBA with four bytes per pixel, packed row after row: width * height * 4 bytes.
struct Image {
    unsigned width = 0;
    unsigned height = 0;
    std::vector<unsigned char> rgba;
};

// Setting the format to RGBA after the header read makes libpng convert any PNG to four 8-bit
// channels. A row stride of 0 means packed rows. On failure, error receives libpng's message.
bool Load(const fs::path& path, Image* out, std::string* error) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        *error = image.message;
        return false;
    }
    image.format = PNG_FORMAT_RGBA;
    out->width = image.width;
    out->height = image.height;
    out->rgba.assign(PNG_IMAGE_SIZE(image), 0);
    if (!png_image_finish_read(&image, nullptr, out->rgba.data(), 0, nullptr)) {
        *error = image.message;
        png_image_free(&image);
        return false;
    }
    return true;
}

// Writes the RGBA bytes as packed rows; returns false if libpng reports failure.
bool Save(const fs::path& path, const Image& img) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = img.width;
    image.height = img.height;
    image.format = PNG_FORMAT_RGBA;
    return png_image_write_to_file(&image, path.c_str(), 0, img.rgba.data(), 0, nullptr) != 0;
}

// Compares every pixel with the first one; an image with at most one pixel counts as uniform.
bool Uniform(const Image& img) {
    const unsigned char* p = img.rgba.data();
    for (size_t i = 4; i < img.rgba.size(); i += 4) {
        if (!std::equal(p, p + 4, p + i)) return false;
    }
    return true;
}

// Exit status 2 marks bad arguments, apart from 1 for failed comparisons.
int Usage() {
    std::fprintf(stderr, "usage: png_compare [--tolerance N] [--max-bad-fraction F] [--diff-dir DIR] "
                         "REFERENCE_DIR CANDIDATE_DIR\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    int tolerance = 8;
    double maxBadFraction = 0.0005;
    fs::path diffDir;
    std::vector<fs::path> dirs;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--tolerance" && i + 1 < argc) {
            // atoi and atof give 0 for text that is not a number. A flag given last, with no
            // value, falls through to the unknown-option branch.
            tolerance = std::atoi(argv[++i]);
        } else if (arg == "--max-bad-fraction" && i + 1 < argc) {
            maxBadFraction = std::atof(argv[++i]);
        } else if (arg == "--diff-dir" && i + 1 < argc) {
            diffDir = argv[++i];
        } else if (!arg.empty() && arg[0] == '-') {
            return Usage();
        } else {
            dirs.push_back(arg);
        }
    }
    if (dirs.size() != 2) return Usage();
    const fs::path& refDir = dirs[0];
    const fs::path& candDir = dirs[1];

    std::vector<std::string> refNames, candNames;
    std::error_code ec;
    // Only names ending exactly in .png are collected from each folder, without descending into
    // subfolders.
    for (const fs::path* dir : {&refDir, &candDir}) {
        auto& names = dir == &refDir ? refNames : candNames;
        // The error_code form never throws; a listing error is reported and ends the run with
        // status 1.
        for (const auto& entry : fs::directory_iterator(*dir, ec)) {
            if (entry.path().extension() == ".png") names.push_back(entry.path().filename().string());
        }
        if (ec) {
            std::printf("png_compare: cannot list %s: %s\n", dir->c_str(), ec.message().c_str());
            return 1;
        }
        // Sorted so that binary_search can be used on the reference names.
        std::sort(names.begin(), names.end());
    }
    if (refNames.empty()) {
        std::printf("png_compare: no PNG frames in %s\n", refDir.c_str());
        return 1;
    }

    int failures = 0;
    // A frame present only in the candidate folder also counts as a failure.
    for (const auto& name : candNames) {
        if (!std::binary_search(refNames.begin(), refNames.end(), name)) {
            std::printf("%s: only in %s\n", name.c_str(), candDir.c_str());
            ++failures;
        }
    }

    bool anyContent = false;
    for (const auto& name : refNames) {
        Image ref, cand;
        std::string error;
        if (!Load(refDir / name, &ref, &error)) {
            std::printf("%s: cannot read the reference: %s\n", name.c_str(), error.c_str());
            ++failures;
            continue;
        }
        // Only reference frames that could be read take part in the single-colour check.
        anyContent = anyContent || !Uniform(ref);
        if (!fs::exists(candDir / name)) {
            std::printf("%s: missing from %s\n", name.c_str(), candDir.c_str());
            ++failures;
            continue;
        }
        if (!Load(candDir / name, &cand, &error)) {
            std::printf("%s: cannot read: %s\n", name.c_str(), error.c_str());
            ++failures;
            continue;
        }
        if (ref.width != cand.width || ref.height != cand.height) {
            std::printf("%s: %ux%u, the reference is %ux%u\n", name.c_str(), cand.width, cand.height,
                        ref.width, ref.height);
            ++failures;
            continue;
        }

        const size_t pixels = size_t(ref.width) * ref.height;
        size_t bad = 0;
        int maxDiff = 0;
        double sumDiff = 0;
        // The diff image starts as a copy of the reference. Each pixel is then either painted
        // magenta or dimmed to a quarter, and made fully opaque.
        Image diff = ref;
        for (size_t p = 0; p < pixels; ++p) {
            int pixelMax = 0;
            for (int c = 0; c < 4; ++c) {
                // Example: reference 200 against candidate 195 gives 5, within the default
                // tolerance of 8.
                int d = std::abs(int(ref.rgba[p * 4 + c]) - int(cand.rgba[p * 4 + c]));
                pixelMax = std::max(pixelMax, d);
                sumDiff += d;
            }
            maxDiff = std::max(maxDiff, pixelMax);
            unsigned char* out = &diff.rgba[p * 4];
            if (pixelMax > tolerance) {
                ++bad;
                out[0] = 255, out[1] = 0, out[2] = 255;
            } else {
                out[0] /= 4, out[1] /= 4, out[2] /= 4;
            }
            out[3] = 255;
        }
        // Example: a 640x360 frame has 230400 pixels, so the default 0.0005 lets up to 115 pixels
        // exceed the tolerance.
        const double badFraction = double(bad) / double(pixels);
        const bool pass = badFraction <= maxBadFraction;
        // The mean is taken over all four channels of every pixel.
        std::printf("%s: %s  max channel diff %d, mean %.4f, %zu pixels over %d (%.4f%%)\n", name.c_str(),
                    pass ? "ok  " : "FAIL", maxDiff, sumDiff / double(pixels * 4), bad, tolerance,
                    badFraction * 100.0);
        if (!pass) {
            ++failures;
            if (!diffDir.empty()) {
                // The folder is made only when a frame fails. A creation error is kept in ec, and
                // Save then fails without printing anything.
                fs::create_directories(diffDir, ec);
                fs::path out = diffDir / name;
                if (Save(out, diff)) std::printf("  diff image: %s\n", out.c_str());
            }
        }
    }

    // Even when every frame matches, the run fails if no reference frame has more than one colour.
    if (!anyContent) {
        std::printf("png_compare: every reference frame is a single colour; matching them proves nothing\n");
        ++failures;
    }
    std::printf("png_compare: %zu frames, %d failed\n", refNames.size(), failures);
    return failures == 0 ? 0 : 1;
}
