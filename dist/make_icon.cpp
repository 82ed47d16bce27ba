// Draws the game's icon from its own sprites, as the window shows it (window_icon.h),
// through the default palette: an RGBA PNG of the requested size.
//
//   korvelt_make_icon <game dir> <size> <output.png>
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/window/window_icon.h"
#include "platform/video.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: korvelt_make_icon <game dir> <size> <output.png>\n");
        return 2;
    }
    const int size = std::atoi(argv[2]);
    // atoi gives 0 for text that is no number, and 0 passes the remainder test, so the lower bound
    // is what turns it away, along with negative sizes.
    if (size < host::kIconSide || size % host::kIconSide != 0) {
        std::fprintf(stderr, "korvelt_make_icon: the size must be a multiple of %d\n", host::kIconSide);
        return 2;
    }
    std::string error;
    const std::vector<int> picture = host::IconPicture({argv[1]}, error);
    if (picture.empty()) {
        std::fprintf(stderr, "korvelt_make_icon: %s\n", error.c_str());
        return 1;
    }
    // The size check makes this division exact, with a scale of at least 1.
    const std::vector<uint32_t> argb = host::IconPixels(picture, pc::kDefaultPalette, size / host::kIconSide);
    std::vector<uint8_t> rgba;
    rgba.reserve(argb.size() * 4);
    for (const uint32_t p : argb) {
        // Alpha sits in the top byte but goes out last, whatever the CPU's byte order: 0xFF112233
        // becomes 11 22 33 FF.
        for (const int shift : {16, 8, 0, 24}) rgba.push_back(uint8_t(p >> shift));
    }
    png_image image;
    // libpng's simplified API needs the opaque pointer null, which the zeroing gives.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(size);
    image.height = png_uint_32(size);
    image.format = PNG_FORMAT_RGBA;
    // A row stride of 0 tells libpng the rows are packed without gaps, as rgba holds them.
    if (png_image_write_to_file(&image, argv[3], 0, rgba.data(), 0, nullptr) == 0) {
        std::fprintf(stderr, "korvelt_make_icon: cannot write '%s'\n", argv[3]);
        return 1;
    }
    return 0;
}
