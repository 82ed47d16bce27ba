/*
 * Builds the icon in two stages, first as palette indices and then as ARGB pixels. IconPicture
 * lays down the floor and its frame, then has DrawSprite paint each entry of kPlaced over it from
 * the first directory that holds the file. IconPixels enlarges the result and looks up its
 * colours.
 */
#include "host/window/window_icon.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace host {
namespace {

constexpr int kFloorColour = 145;
constexpr int kBlockColour = 25;

struct Placed {
    const char* name;
    int size, left, top;
};
// Later sprites cover earlier ones: nemsu1 starts at row 20, the last row of the two 10-pixel
// sprites above, and overlaps each by two columns. DrawSprite checks a point only against size, so
// left + size and top + size must stay within kIconSide.
constexpr Placed kPlaced[] = {
    {"p1dex1", 10, 3, 11}, {"p2sin1", 10, 19, 11}, {"bomba", 6, 13, 13},
    {"nemsu1", 10, 11, 20}, {"sparogiu", 6, 13, 3},
};

// A sprite file: groups of "x y colour", each number's low 8 bits, up to the end of the
// data (the end of the file or a byte 1Ah), drawn where its colour is not 0.
bool DrawSprite(const std::string& path, const Placed& placed, std::vector<int>& picture) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (const size_t end = text.find('\x1a'); end != std::string::npos) text.resize(end);
    std::istringstream numbers(text);
    long x = 0, y = 0, colour = 0;
    while (numbers >> x >> y >> colour) {
        x &= 0xFF;
        y &= 0xFF;
        if (x >= placed.size || y >= placed.size) return false;
        // Only the low 8 bits count, so a colour of 256 is 0 and leaves what lies beneath.
        if ((colour & 0xFF) != 0)
            picture[size_t((placed.top + y) * kIconSide + placed.left + x)] = int(colour & 0xFF);
    }
    return true;
}

}  // namespace

std::vector<int> IconPicture(const std::vector<std::string>& dirs, std::string& error) {
    std::vector<int> picture(size_t(kIconSide * kIconSide), kIconSeeThrough);
    for (int y = 0; y < kIconSide; ++y) {
        for (int x = 0; x < kIconSide; ++x) {
            const bool edge = x == 0 || y == 0 || x == kIconSide - 1 || y == kIconSide - 1;
            const bool corner = (x == 0 || x == kIconSide - 1) && (y == 0 || y == kIconSide - 1);
            // The four corner pixels stay see-through, which rounds the frame.
            if (!corner) picture[size_t(y * kIconSide + x)] = edge ? kBlockColour : kFloorColour;
        }
    }
    for (const Placed& placed : kPlaced) {
        std::string path;
        // The search starts over for each sprite, so they may come from different directories.
        for (const std::string& dir : dirs) {
            std::error_code ec;
            const std::string candidate = dir + "/gfx/" + placed.name + ".imm";
            if (std::filesystem::is_regular_file(candidate, ec)) {
                path = candidate;
                break;
            }
        }
        // A file that is found but cannot be drawn ends the work; later directories are not tried,
        // and the half-made picture is dropped.
        if (path.empty() || !DrawSprite(path, placed, picture)) {
            error = "cannot read the sprite '" + (path.empty() ? std::string("gfx/") + placed.name + ".imm" : path) + "'";
            return {};
        }
    }
    return picture;
}

std::vector<uint32_t> IconPixels(const std::vector<int>& picture, const uint8_t (*palette)[3], int scale) {
    const int side = kIconSide * scale;
    std::vector<uint32_t> pixels(size_t(side) * size_t(side), 0);
    // The empty picture of a failed IconPicture gives empty pixels.
    if (picture.size() != size_t(kIconSide * kIconSide)) return {};
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const int index = picture[size_t((y / scale) * kIconSide + x / scale)];
            if (index == kIconSeeThrough) continue;
            uint32_t argb = 0xFF000000u;
            for (int c = 0; c < 3; ++c) {
                const uint8_t v = palette[index][c];
                // Repeating the top bits at the bottom spreads 0-63 over 0-255: 63 gives 252 | 3 =
                // 255, and 32 gives 128 | 2 = 130. The shifts of 16, 8 and 0 put red highest.
                argb |= uint32_t((v << 2) | (v >> 4)) << (16 - 8 * c);
            }
            pixels[size_t(y) * size_t(side) + size_t(x)] = argb;
        }
    }
    return pixels;
}

}  // namespace host
