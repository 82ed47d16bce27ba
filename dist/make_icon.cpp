// Draws the game's icon from its own sprites: blue and red facing each other across a
// mine on a patch of floor framed by blocks, an insect below, a shot above. Written as
// an RGBA PNG of the requested size, nearest-neighbour from a 32x32 picture.
//
//   korvelt_make_icon <gfx dir> <size> <output.png>
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/video.h"

namespace {

constexpr int kSide = 32;
constexpr int kFloorColour = 145;
constexpr int kBlockColour = 25;
// Outside the palette's 0 to 255, so an unpainted canvas cell can't be mistaken for a colour.
constexpr int kTransparent = -1;

struct Sprite {
    int size = 0;
    // Only the first size columns and rows are used; size must not exceed 10.
    int pixel[10][10] = {};   // [x][y], 0 transparent
};

// A sprite file: groups of "x y colour", each number's low 8 bits.
bool ReadSprite(const std::string& path, int size, Sprite& sprite) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // 0x1A is the DOS end-of-file mark; what follows it is not sprite data.
    if (const size_t end = text.find('\x1a'); end != std::string::npos) text.resize(end);
    std::istringstream numbers(text);
    sprite.size = size;
    long x = 0, y = 0, colour = 0;
    // Stops at the first thing that isn't a number, dropping an incomplete last group; an empty
    // file gives a fully transparent sprite and still succeeds.
    while (numbers >> x >> y >> colour) {
        // The mask leaves no negative values, so the upper bound alone guards the array: 258
        // becomes 2, while -1 becomes 255 and is refused.
        x &= 0xFF;
        y &= 0xFF;
        if (x >= size || y >= size) return false;
        sprite.pixel[x][y] = int(colour & 0xFF);
    }
    return true;
}

// Positions are not checked: left and top plus the sprite's size must stay within kSide.
void Draw(std::vector<int>& canvas, const Sprite& sprite, int left, int top) {
    for (int x = 0; x < sprite.size; ++x) {
        for (int y = 0; y < sprite.size; ++y) {
            if (sprite.pixel[x][y] != 0) canvas[size_t((top + y) * kSide + left + x)] = sprite.pixel[x][y];
        }
    }
}

bool WriteRgba(const std::string& path, const std::vector<int>& canvas, int size) {
    const int scale = size / kSide;
    std::vector<uint8_t> rgba(size_t(size) * size_t(size) * 4, 0);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // At size 64 the scale is 2, so output pixel (5, 9) takes canvas cell (2, 4).
            const int index = canvas[size_t((y / scale) * kSide + x / scale)];
            if (index == kTransparent) continue;
            uint8_t* p = &rgba[(size_t(y) * size_t(size) + size_t(x)) * 4];
            for (int c = 0; c < 3; ++c) {
                const uint8_t v = pc::kDefaultPalette[index][c];
                // Widens a 6-bit palette value to 8 bits, repeating its top bits below so that
                // full brightness is reached: 63 gives 252 | 3 = 255, and 32 gives 130.
                p[c] = uint8_t((v << 2) | (v >> 4));
            }
            p[3] = 255;
        }
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(size);
    image.height = png_uint_32(size);
    image.format = PNG_FORMAT_RGBA;
    // A row stride of 0 tells libpng that the rows are tightly packed, as they are in rgba.
    return png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr) != 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: korvelt_make_icon <gfx dir> <size> <output.png>\n");
        return 2;
    }
    const std::string gfx = argv[1];
    const int size = std::atoi(argv[2]);
    // Text that isn't a number reads as 0 and is refused here too. A size of 48 would give scale 1
    // and reach canvas rows up to 47, past the end.
    if (size < kSide || size % kSide != 0) {
        std::fprintf(stderr, "korvelt_make_icon: the size must be a multiple of %d\n", kSide);
        return 2;
    }
    struct Placed {
        const char* name;
        int size, left, top;
    };
    // Drawn in this order, later over earlier: nemsu1 starts at row 20, where it shares columns 11
    // to 12 with p1dex1 and 19 to 20 with p2sin1, and its opaque pixels win.
    const Placed placed[] = {
        {"p1dex1", 10, 3, 11}, {"p2sin1", 10, 19, 11}, {"bomba", 6, 13, 13},
        {"nemsu1", 10, 11, 20}, {"sparogiu", 6, 13, 3},
    };
    std::vector<int> canvas(size_t(kSide * kSide), kTransparent);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const bool edge = x == 0 || y == 0 || x == kSide - 1 || y == kSide - 1;
            const bool corner = (x == 0 || x == kSide - 1) && (y == 0 || y == kSide - 1);
            // The four corner cells stay transparent, which slightly rounds the icon.
            if (!corner) canvas[size_t(y * kSide + x)] = edge ? kBlockColour : kFloorColour;
        }
    }
    for (const Placed& p : placed) {
        // A new sprite each time, as reading sets only the listed pixels and would keep the
        // previous picture's others.
        Sprite sprite;
        const std::string path = gfx + "/" + p.name + ".imm";
        if (!ReadSprite(path, p.size, sprite)) {
            std::fprintf(stderr, "korvelt_make_icon: cannot read the sprite '%s'\n", path.c_str());
            return 1;
        }
        Draw(canvas, sprite, p.left, p.top);
    }
    if (!WriteRgba(argv[3], canvas, size)) {
        std::fprintf(stderr, "korvelt_make_icon: cannot write '%s'\n", argv[3]);
        return 1;
    }
    return 0;
}
