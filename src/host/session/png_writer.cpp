/*
 * Encodes an RGB image through libpng, either to a stream the caller keeps or to a path; the
 * second form wraps the first and removes the file when writing or closing fails.
 */
#include "host/session/png_writer.h"

#include <png.h>

#include <cstdio>

namespace host {

bool WritePng(FILE* file, const RgbImage& image) {
    // Rows are later read straight from the buffer, so its size must match: 320 by 200 needs
    // 192000 bytes.
    if (image.width <= 0 || image.height <= 0 ||
        image.rgb.size() != size_t(image.width) * size_t(image.height) * 3)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // libpng reports errors by jumping back here, so a failure in a later png call frees both
    // structs and returns false.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y) {
        png_write_row(png, image.rgb.data() + size_t(y) * size_t(image.width) * 3);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return std::fflush(file) == 0 && !std::ferror(file);
}

bool WritePng(const std::string& path, const RgbImage& image) {
    if (image.width <= 0 || image.height <= 0) return false;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = WritePng(file, image);
    // fclose comes first in the test so that the stream is closed even when written is false.
    if (std::fclose(file) == 0 && written) return true;
    std::remove(path.c_str());
    return false;
}

}  // namespace host
