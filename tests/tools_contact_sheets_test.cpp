// The README's contact sheets: every shipped map at 1x under its name, every sprite at 4x
// on the floor, drawn from the built game; and a clear error for a game directory without
// its data.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/test_support.h"

namespace {

int CountFiles(const std::string& dir, const std::string& extension) {
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) n += entry.path().extension() == extension;
    return n;
}

TEST(ContactSheets, ShowEveryMapAndEverySprite) {
    support::TempDir dir;
    const std::string game = support::BuiltGameDir();
    const support::RunResult run = support::RunCommand(
        dir.path(), std::string("'") + KORVELT_CONTACT_SHEETS + "' '" + game + "' maps.png sprites.png", {}, 60);
    ASSERT_EQ(run.exit_code, 0) << run.err;

    support::Png maps;
    ASSERT_TRUE(maps.Load(dir.path() + "/maps.png"));
    const int count = CountFiles(game + "/maps", ".map");
    const int rows = (count + 2) / 3;
    EXPECT_EQ(maps.width, 8 + 3 * (320 + 8));
    EXPECT_EQ(maps.height, 8 + rows * (200 + 20 + 8));
    for (int m = 0; m < count; ++m) {
        const int x0 = 8 + (m % 3) * 328, y0 = 8 + (m / 3) * 228, top = y0 + 20;
        EXPECT_EQ(maps.IndexAt(x0, top), 25) << "map " << m << ": the border's block edge";
        EXPECT_EQ(maps.IndexAt(x0 + 15, top + 15), 145) << "map " << m << ": the blue start is floor";
        EXPECT_EQ(maps.IndexAt(x0 + 305, top + 15), 145) << "map " << m << ": the red start is floor";
        int label = 0;
        for (int y = y0; y < top; ++y)
            for (int x = x0; x < x0 + 100; ++x) label += maps.IndexAt(x, y) == 15;
        EXPECT_GT(label, 20) << "map " << m << " has no name over it";
    }

    support::Png sprites;
    ASSERT_TRUE(sprites.Load(dir.path() + "/sprites.png"));
    EXPECT_EQ(CountFiles(game + "/gfx", ".imm"), 35);
    EXPECT_EQ(sprites.width, 8 + 7 * (64 + 8));
    EXPECT_EQ(sprites.height, 8 + 5 * (48 + 20 + 8));
    // The first cell is the block (names in order), drawn 4x on the floor.
    EXPECT_EQ(sprites.IndexAt(8 + 1, 8 + 1), 145);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(sprites.IndexAt(8 + 12 + k, 8 + 4 + k), 25) << k;
}

TEST(ContactSheets, AGameDirectoryWithoutItsDataIsNamed) {
    support::TempDir dir;
    std::filesystem::create_directories(dir.path() + "/game/gfx");
    const support::RunResult run = support::RunCommand(
        dir.path(), std::string("'") + KORVELT_CONTACT_SHEETS + "' game maps.png sprites.png", {}, 60);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.err.find("game/gfx/blocco.imm"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/maps.png"));
}

}  // namespace
