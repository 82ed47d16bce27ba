// Map files (maps\*.map): the bytes become maps\fuzz.map and the arena is built from them
// in "vs mode" and in " agonia", with a solid block sprite so that every block shows as a
// whole cell. The arena must match an independent reading of the pairs (the frame, the
// middle wall in vs mode, a block on every pair inside the 32x20 grid, or run-time error
// 106 for a bad number) and nothing may be written beside ArenaBuffer.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "graphics/sprites.h"
#include "graphics/video.h"
#include "match/arena.h"
#include "match/state.h"
#include "shell/settings.h"
#include "text_numbers.h"

namespace {

constexpr int kColumns = 32, kRows = 20;
constexpr uint8_t kVsMode = 0, kAgonia = 1;

// The expected block cells, or the error code the build stops with (-1: none).
int Model(std::string_view bytes, uint8_t mode, bool cells[kColumns][kRows]) {
    std::memset(cells, 0, sizeof(bool) * kColumns * kRows);
    for (int row = 0; row < kRows; ++row) cells[0][row] = cells[kColumns - 1][row] = true;
    for (int column = 0; column < kColumns; ++column) cells[column][0] = cells[column][kRows - 1] = true;
    if (mode == kVsMode) {
        for (int row = 0; row < kRows; ++row) cells[15][row] = cells[16][row] = true;
    }
    fuzz::TextNumbers numbers(bytes);
    do {
        int32_t column = 0, row = 0;
        if (!numbers.Next(column) || !numbers.Next(row)) return numbers.error();
        // A pair off the grid is left out, however large its numbers.
        if (column >= 0 && column < kColumns && row >= 0 && row < kRows) cells[column][row] = true;
    } while (!numbers.AtEnd());
    return -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    fuzz::WriteGameFile("maps/fuzz.map", bytes);
    fuzz::BootedPc machine;
    std::memset(BlockSprite.pixels, BlockColour, sizeof BlockSprite.pixels);
    PrepareSprite(BlockSprite);
    MapName = "FUZZ.MAP";
    for (const uint8_t mode : {kVsMode, kAgonia}) {
        GameMode = mode;
        fuzz::GuardedBuffer arena(ScreenSize, 0x33);
        ArenaBuffer = arena.data();
        const int code = fuzz::RunProgram(BuildArena, {fuzz::kInvalidNumber});
        ArenaBuffer = nullptr;
        FUZZ_CHECK(arena.Intact(), "a byte beside ArenaBuffer changed: " + fuzz::Printable(bytes));
        bool cells[kColumns][kRows];
        const int expected_code = Model(bytes, mode, cells);
        FUZZ_CHECK(code == expected_code, "exit " + std::to_string(code) + ", expected " +
                                              std::to_string(expected_code) + ": " +
                                              fuzz::Printable(bytes));
        if (code != -1) continue;
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 320; ++x) {
                const uint8_t want = cells[x / 10][y / 10] ? BlockColour : FloorColour;
                FUZZ_CHECK(arena.data()[320 * y + x] == want,
                           "arena pixel " + std::to_string(x) + "," + std::to_string(y) +
                               " in mode " + std::to_string(mode) + ": " + fuzz::Printable(bytes));
            }
        }
    }
    return 0;
}
