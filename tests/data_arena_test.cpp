// The arena: floor, the frame of blocks, the vs-mode wall and the blocks of the map file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "graphics/sprites.h"
#include "graphics/video.h"
#include "match/arena.h"
#include "match/state.h"
#include "shell/settings.h"
#include "guarded_screen.h"
#include "support/test_support.h"

namespace {

using Cells = std::vector<std::pair<int, int>>;   // (column, row)

// Builds arenas from small map files and compares them, byte for byte, with a picture that
// Expected draws on its own from a list of cells. The fixture points ArenaBuffer at a guarded
// screen and gives the block sprite a known pattern; each test then sets MapName or GameMode,
// writes its maps and calls BuildArena. This wrapper lets ExitCodeOf run the build where it should
// stop the program.
void RunBuildArena() { BuildArena(); }

class ArenaTest : public ::testing::Test {
protected:
    support::Machine machine;
    datatest::GuardedScreen screen;
    uint8_t* saved = nullptr;

    void SetUp() override {
        saved = ArenaBuffer;
        ArenaBuffer = screen.target();
        std::memset(ArenaBuffer, 0x33, ScreenSize);   // BuildArena writes every byte
        // A block with a transparent corner and one pixel of another colour.
        std::memset(BlockSprite.pixels, BlockColour, sizeof BlockSprite.pixels);
        BlockSprite.pixels[10 * 0 + 0] = 0;
        BlockSprite.pixels[10 * 9 + 9] = 0;
        // Sprite pixels are indexed 10 * x + y, so this is x 3, y 4, as Expected has it. Being off
        // the diagonal, it shows up a block drawn with its axes swapped, which the two corners
        // cannot.
        BlockSprite.pixels[10 * 3 + 4] = 30;
        PrepareSprite(BlockSprite);
        MapName = "TEST.MAP";
        GameMode = 1;
    }
    void TearDown() override { ArenaBuffer = saved; }

    std::vector<uint8_t> Arena() const { return {ArenaBuffer, ArenaBuffer + ScreenSize}; }

    // The frame of blocks, the wall in vs mode, and the given cells.
    static std::vector<uint8_t> Expected(int mode, const Cells& extra) {
        std::vector<uint8_t> arena(ScreenSize, FloorColour);
        Cells cells = extra;
        for (int row = 0; row < 20; ++row) {
            cells.push_back({0, row});
            cells.push_back({31, row});
        }
        for (int column = 0; column < 32; ++column) {
            cells.push_back({column, 0});
            cells.push_back({column, 19});
        }
        // The wall fills the two middle columns. Rows 0 and 19 already belong to the frame.
        if (mode == 0) {
            for (int row = 1; row <= 18; ++row) {
                cells.push_back({15, row});
                cells.push_back({16, row});
            }
        }
        // Cells may repeat, as the frame's corners do: drawing the same block twice leaves the
        // same pixels.
        for (const auto& [column, row] : cells) {
            for (int x = 0; x < 10; ++x) {
                for (int y = 0; y < 10; ++y) {
                    uint8_t colour = BlockColour;
                    // Transparent pixels keep the floor colour.
                    if ((x == 0 && y == 0) || (x == 9 && y == 9)) continue;
                    if (x == 3 && y == 4) colour = 30;
                    // For cell (5, 7) the pixel x 3, y 4 lands at 320 * 74 + 53 = 23733.
                    arena[size_t(320 * (10 * row + y) + 10 * column + x)] = colour;
                }
            }
        }
        return arena;
    }
};

TEST_F(ArenaTest, MapsAndModes) {
    // Cells lists only what the map adds to the frame and wall. In "5 7 8" the lone 8 gets row 0,
    // which the frame covers. The values past 16 bits are chosen to land on the grid if cut short:
    // 65541 would become 5 and put a block at (5, 3).
    const struct {
        const char* what;
        std::string map;
        int mode;
        Cells cells;
    } cases[] = {
        {"empty map, vs mode: frame and wall", "", 0, {}},
        {"empty map, agonia: the bare frame", "", 1, {}},
        {"empty map, 1p mode: the bare frame", "", 2, {}},
        {"two neighbouring blocks", "5 7\r\n6 7\r\n", 1, {{5, 7}, {6, 7}}},
        {"the same map split in vs mode", "5 7\r\n6 7\r\n", 0, {{5, 7}, {6, 7}}},
        {"no line end after the last pair", "5 7 20 12", 2, {{5, 7}, {20, 12}}},
        {"an odd count ends on the top row", "5 7 8", 1, {{5, 7}}},
        {"repeated and border cells change nothing", "3 3 3 3 0 0 31 19 15 5", 1,
         {{3, 3}, {15, 5}}},
        {"Ctrl-Z ends the map", "3 3\x1a 4 4\r\n", 1, {{3, 3}}},
        {"pairs off the grid are left out", "-1 3 32 0 5 20 0 -1 -7 -7 70000 2 4 4 32767 19", 1,
         {{4, 4}}},
        {"values past 16 bits are off the grid too", "65541 3 6 65539 -65531 7 8 8", 1, {{8, 8}}},
        {"the last cells of the grid", "30 18 1 1", 1, {{30, 18}, {1, 1}}},
    };
    for (const auto& c : cases) {
        SetUp();
        GameMode = uint8_t(c.mode);
        machine.dir.Write("maps/TEST.MAP", c.map);
        BuildArena();
        EXPECT_EQ(Arena(), Expected(c.mode, c.cells)) << c.what;
        // The picture covers only the screen's own bytes, so writes beyond it have to be looked
        // for separately.
        EXPECT_TRUE(screen.GuardsIntact()) << c.what;
    }
}

TEST_F(ArenaTest, TheSelectedMapIsRead) {
    // The files are in lower case and MapName in upper case, so the lookup has to ignore case.
    machine.dir.Write("maps/one.map", "2 2\r\n");
    machine.dir.Write("maps/two.map", "3 3\r\n");
    MapName = "TWO.MAP";
    BuildArena();
    EXPECT_EQ(Arena(), Expected(1, {{3, 3}}));
    MapName = "ONE.MAP";
    BuildArena();   // nothing of the previous arena is left
    EXPECT_EQ(Arena(), Expected(1, {{2, 2}}));
}

TEST_F(ArenaTest, MapErrorsStop) {
    // This map exists, so a build that ignored MapName would finish instead of stopping.
    machine.dir.Write("maps/TEST.MAP", "");
    MapName = "GONE.MAP";
    EXPECT_EQ(support::ExitCodeOf(RunBuildArena), 2);
    EXPECT_NE(support::last_stderr.find("maps\\GONE.MAP"), std::string::npos)
        << support::last_stderr;

    MapName = "";
    EXPECT_NE(support::ExitCodeOf(RunBuildArena), -1);   // "maps\" is no file

    MapName = "TEST.MAP";
    // The valid first pair does not save the map: one word that is not a number stops the build
    // with 106, and the message names the file.
    machine.dir.Write("maps/TEST.MAP", "4 4\r\n5 five\r\n");
    EXPECT_EQ(support::ExitCodeOf(RunBuildArena), 106);
    EXPECT_NE(support::last_stderr.find("maps\\TEST.MAP"), std::string::npos);
}

}  // namespace
