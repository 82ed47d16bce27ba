#include "match/arena.h"

#include <cstring>

#include "graphics/sprites.h"
#include "graphics/video.h"
#include "match/options.h"
#include "match/state.h"
#include "platform/short_string.h"
#include "platform/textfile.h"

namespace {

constexpr int CellSize = 10;
constexpr int GridColumns = 32;
constexpr int GridRows = 20;
constexpr int WallLeftColumn = 15;
constexpr int WallRightColumn = 16;
constexpr std::string_view MapDirectory = "maps\\";

void DrawBlock(int column, int row) {
    DrawSprite10(BlockSprite, int16_t(CellSize * column), int16_t(CellSize * row), ArenaBuffer);
}

}  // namespace

void BuildArena() {
    std::memset(ArenaBuffer, FloorColour, ScreenSize);
    for (int row = 0; row <= 19; ++row) DrawBlock(0, row);
    for (int row = 0; row <= 19; ++row) DrawBlock(31, row);
    for (int column = 1; column <= 30; ++column) DrawBlock(column, 0);
    for (int column = 1; column <= 30; ++column) DrawBlock(column, 19);
    if (GameMode == VsMode) {
        for (int row = 1; row <= 18; ++row) DrawBlock(WallLeftColumn, row);
        for (int row = 1; row <= 18; ++row) DrawBlock(WallRightColumn, row);
    }

    pc::ShortString<255> file_name;
    file_name.Append(MapDirectory);
    file_name.Append(MapName);
    pc::TextFile file;
    pc::Assign(file, file_name);
    pc::Reset(file);
    // The end test comes after each pair, so even an empty file gives the pair (0, 0).
    do {
        const int32_t column = pc::ReadInteger(file);
        const int32_t row = pc::ReadInteger(file);
        // A pair off the grid would draw outside the arena: it is left out, however large.
        if (column >= 0 && column < GridColumns && row >= 0 && row < GridRows) {
            DrawBlock(int(column), int(row));
        }
    } while (!pc::Eof(file));
    pc::Close(file);
}
