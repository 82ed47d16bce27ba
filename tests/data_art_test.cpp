// The built sprites as a player sees them on the floor: the colour rules every sprite
// keeps, a mine that stands off the floor with a lamp in it, a block with light and shade
// and a texture, and players whose legs move when they walk.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/video.h"
#include "support/test_support.h"

namespace {

constexpr uint8_t kFloor = 145, kStain = 4, kBlockColour = 25;

// A built sprite, row by row (the file holds x, y, colour groups).
struct Art {
    int size = 0;
    std::vector<uint8_t> pixels;
    uint8_t At(int x, int y) const { return pixels[size_t(y * size + x)]; }
    bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < size && y < size && At(x, y) != 0; }
};

Art ReadArt(const std::string& name) {
    Art art;
    art.size = name == "bomba" || name.rfind("sparo", 0) == 0 ? 6 : 10;
    art.pixels.assign(size_t(art.size * art.size), 0);
    std::ifstream in(support::BuiltGameDir() + "/gfx/" + name + ".imm");
    EXPECT_TRUE(in.good()) << name;
    int x, y, colour;
    while (in >> x >> y >> colour) {
        EXPECT_TRUE(x >= 0 && y >= 0 && x < art.size && y < art.size) << name;
        if (x >= 0 && y >= 0 && x < art.size && y < art.size) art.pixels[size_t(y * art.size + x)] = uint8_t(colour);
    }
    return art;
}

// Relative luminance of a palette colour (sRGB, as screen contrast is measured).
double Luminance(uint8_t index) {
    double sum = 0;
    const double weights[3] = {0.2126, 0.7152, 0.0722};
    for (int c = 0; c < 3; ++c) {
        const int v8 = (pc::kDefaultPalette[index][c] << 2) | (pc::kDefaultPalette[index][c] >> 4);
        const double v = v8 / 255.0;
        sum += weights[c] * (v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
    }
    return sum;
}

double Contrast(uint8_t a, uint8_t b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

double MeanLuminance(const Art& art, int x0, int y0, int x1, int y1) {
    double sum = 0;
    int n = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) sum += Luminance(art.At(x, y)), ++n;
    return sum / n;
}

std::vector<std::string> SpriteNames() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(support::BuiltGameDir() + "/gfx"))
        if (entry.path().extension() == ".imm") names.push_back(entry.path().stem().string());
    return names;
}

TEST(SpriteArt, NoSpriteUsesTheFloorOrStainAndOnlyTheBlockUsesItsColour) {
    const auto names = SpriteNames();
    EXPECT_EQ(names.size(), 35u);
    for (const std::string& name : names) {
        const Art art = ReadArt(name);
        for (uint8_t c : art.pixels) {
            EXPECT_NE(c, kFloor) << name;
            EXPECT_NE(c, kStain) << name;
            EXPECT_TRUE(name == "blocco" || c != kBlockColour) << name;
        }
    }
}

// The mine is the most dangerous thing on the floor: every pixel of its outline stands
// off the floor by at least 3:1, and a lamp of colour sits inside, clear of its casing.
TEST(SpriteArt, TheMineStandsOffTheFloorAndShowsItsLamp) {
    const Art mine = ReadArt("bomba");
    int edge_pixels = 0;
    bool lamp = false;
    for (int y = 0; y < mine.size; ++y) {
        for (int x = 0; x < mine.size; ++x) {
            if (!mine.Inside(x, y)) continue;
            const uint8_t c = mine.At(x, y);
            const bool edge = !mine.Inside(x + 1, y) || !mine.Inside(x - 1, y) || !mine.Inside(x, y + 1) || !mine.Inside(x, y - 1);
            if (edge) {
                ++edge_pixels;
                EXPECT_GE(Contrast(c, kFloor), 3.0) << "edge pixel " << x << "," << y << " colour " << int(c);
                continue;
            }
            const auto& rgb = pc::kDefaultPalette[c];
            const int spread = std::max({rgb[0], rgb[1], rgb[2]}) - std::min({rgb[0], rgb[1], rgb[2]});
            bool stands_off = true;
            for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                const uint8_t n = mine.At(x + dx, y + dy);
                const auto& nrgb = pc::kDefaultPalette[n];
                const bool coloured = std::max({nrgb[0], nrgb[1], nrgb[2]}) - std::min({nrgb[0], nrgb[1], nrgb[2]}) >= 32;
                if (!coloured && Contrast(c, n) < 3.0) stands_off = false;
            }
            lamp = lamp || (spread >= 32 && stands_off);
        }
    }
    EXPECT_GE(edge_pixels, 12);
    EXPECT_TRUE(lamp) << "no coloured lamp that stands off the casing";
}

// The block: colour 25 all round, then a face lit from the top left, shaded towards the
// bottom right, and textured between.
TEST(SpriteArt, TheBlockIsLitFromTheTopLeftAndTextured) {
    const Art block = ReadArt("blocco");
    ASSERT_EQ(block.size, 10);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(block.At(i, 0), kBlockColour) << i;
        EXPECT_EQ(block.At(i, 9), kBlockColour) << i;
        EXPECT_EQ(block.At(0, i), kBlockColour) << i;
        EXPECT_EQ(block.At(9, i), kBlockColour) << i;
    }
    const double lit = (MeanLuminance(block, 1, 1, 7, 1) + MeanLuminance(block, 1, 2, 1, 7)) / 2;
    const double shade = (MeanLuminance(block, 2, 8, 8, 8) + MeanLuminance(block, 8, 1, 8, 7)) / 2;
    const double face = MeanLuminance(block, 2, 2, 7, 7);
    EXPECT_GT(lit, 1.3 * face);
    EXPECT_LT(shade, face / 1.3);
    // Texture: the inner face is no flat fill; its commonest colour leaves a quarter of it.
    std::map<uint8_t, int> counts;
    for (int y = 2; y <= 7; ++y)
        for (int x = 2; x <= 7; ++x) ++counts[block.At(x, y)];
    int commonest = 0;
    for (const auto& [c, n] : counts) commonest = std::max(commonest, n);
    EXPECT_GE(counts.size(), 3u);
    EXPECT_LE(commonest, 27);
}

// Walking, the two pictures of each direction differ in the legs and arms: at least 12
// pixels, for every player and direction.
TEST(SpriteArt, PlayersMoveTheirLegsInEveryDirection) {
    for (const char* player : {"p1", "p2"}) {
        for (const char* direction : {"su", "giu", "sin", "dex"}) {
            const std::string base = std::string(player) + direction;
            const Art one = ReadArt(base + "1"), two = ReadArt(base + "2");
            int different = 0;
            for (size_t i = 0; i < one.pixels.size(); ++i) different += one.pixels[i] != two.pixels[i];
            EXPECT_GE(different, 12) << base;
            // Both pictures are the same figure: the head (the top half) stays put.
            EXPECT_TRUE(std::equal(one.pixels.begin(), one.pixels.begin() + 40, two.pixels.begin())) << base;
        }
    }
}

}  // namespace
