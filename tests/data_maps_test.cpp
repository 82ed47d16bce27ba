// The shipped maps, as the game reads them: enough of them, each a mirror image left to
// right, the start cells free, and no floor that a player cannot reach, with the middle
// wall of vs mode and without it; and each source names its map and its idea.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

constexpr int kColumns = 32, kRows = 20;
constexpr int kMiddle = 15;   // vs mode's wall: columns 15 and 16, counting from 0

struct Grid {
    bool block[kRows][kColumns] = {};
};

// The arena of a built map: the border, then the listed cells, pairs read as the game reads
// them (a missing row is 0).
Grid ReadMap(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    Grid grid;
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c) grid.block[r][c] = r == 0 || c == 0 || r == kRows - 1 || c == kColumns - 1;
    std::vector<int> values;
    for (std::string word; text >> word;) values.push_back(std::stoi(word));
    if (values.size() % 2) values.push_back(0);
    for (size_t i = 0; i < values.size(); i += 2) {
        const int c = values[i], r = values[i + 1];
        EXPECT_TRUE(c >= 0 && c < kColumns && r >= 0 && r < kRows) << path << ": " << c << "," << r;
        if (c >= 0 && c < kColumns && r >= 0 && r < kRows) grid.block[r][c] = true;
    }
    return grid;
}

// Every floor cell reached from the start cell, over the grid with or without the middle wall.
std::vector<std::vector<bool>> Reached(const Grid& grid, bool middle_wall, int column, int row) {
    std::vector<std::vector<bool>> reached(kRows, std::vector<bool>(kColumns, false));
    std::vector<std::pair<int, int>> open{{column, row}};
    while (!open.empty()) {
        auto [c, r] = open.back();
        open.pop_back();
        const bool wall = middle_wall && (c == kMiddle || c == kMiddle + 1);
        if (grid.block[r][c] || wall || reached[size_t(r)][size_t(c)]) continue;
        reached[size_t(r)][size_t(c)] = true;
        open.insert(open.end(), {{c + 1, r}, {c - 1, r}, {c, r + 1}, {c, r - 1}});
    }
    return reached;
}

std::vector<std::filesystem::path> ShippedMaps() {
    std::vector<std::filesystem::path> maps;
    for (const auto& entry : std::filesystem::directory_iterator(support::BuiltGameDir() + "/maps"))
        if (entry.path().extension() == ".map") maps.push_back(entry.path());
    std::sort(maps.begin(), maps.end());
    return maps;
}

TEST(ShippedMaps, AtLeastTwelveEachNamedInDosForm) {
    const auto maps = ShippedMaps();
    EXPECT_GE(maps.size(), 12u);
    for (const auto& path : maps) {
        const std::string stem = path.stem().string();
        EXPECT_TRUE(!stem.empty() && stem.size() <= 8) << path;
        EXPECT_TRUE(std::all_of(stem.begin(), stem.end(), [](char ch) {
            return (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_';
        })) << path;
        // Its source starts with the map's name and the idea it plays on.
        std::ifstream source(std::string(KORVELT_SOURCE_DIR) + "/data/maps/" + stem + ".txt");
        std::string name, idea;
        std::getline(source, name);
        std::getline(source, idea);
        EXPECT_EQ(name.rfind("# map: ", 0), 0u) << stem << ": " << name;
        EXPECT_GT(name.size(), 7u) << stem;
        EXPECT_EQ(idea.rfind("# idea: ", 0), 0u) << stem << ": " << idea;
        EXPECT_GT(idea.size(), 20u) << stem;
    }
}

TEST(ShippedMaps, MirroredWithFreeStartsAndNoPocketInAnyMode) {
    const auto maps = ShippedMaps();
    ASSERT_FALSE(maps.empty());
    for (const auto& path : maps) {
        const std::string name = path.filename().string();
        const Grid grid = ReadMap(path);
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kColumns / 2; ++c)
                EXPECT_EQ(grid.block[r][c], grid.block[r][kColumns - 1 - c]) << name << ": column " << c << " row " << r;
        // The blue player starts in the top-left corner cell, the red one in the top-right;
        // each corner is free and opens both along the top and down the side.
        for (int c : {1, 2, kColumns - 3, kColumns - 2}) EXPECT_FALSE(grid.block[1][c]) << name << ": column " << c;
        for (int c : {1, kColumns - 2}) EXPECT_FALSE(grid.block[2][c]) << name << ": column " << c;
        // Without the middle wall one start reaches every floor cell; with it, each player
        // reaches every floor cell of their own half.
        const auto open = Reached(grid, false, 1, 1);
        const auto blue = Reached(grid, true, 1, 1);
        const auto red = Reached(grid, true, kColumns - 2, 1);
        for (int r = 0; r < kRows; ++r) {
            for (int c = 0; c < kColumns; ++c) {
                if (grid.block[r][c]) continue;
                EXPECT_TRUE(open[size_t(r)][size_t(c)]) << name << ": pocket at column " << c << " row " << r;
                const bool in_blue_half = c < kMiddle, in_red_half = c > kMiddle + 1;
                EXPECT_TRUE(!in_blue_half || blue[size_t(r)][size_t(c)]) << name << ": vs mode pocket at " << c << "," << r;
                EXPECT_TRUE(!in_red_half || red[size_t(r)][size_t(c)]) << name << ": vs mode pocket at " << c << "," << r;
            }
        }
    }
}

}  // namespace
