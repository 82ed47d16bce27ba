/*
 * Turns the fixed set of sprite grids into .imm text. BuildSprites first rejects sources the table
 * does not know, then walks the table, passing each grid to SpriteText, and writes only after all
 * of them have converted. SpriteText checks size and legend before the pixels, because its pixel
 * loop indexes the grid by the sprite's size. Files already in gfx_dir are replaced by name, none
 * are removed.
 */
#include "sprite_files.h"

#include <filesystem>
#include <set>
#include <vector>

#include "output_file.h"
#include "source_error.h"

namespace fs = std::filesystem;

// The array length is fixed in the header. Too few entries would still compile and leave null
// names at the end, so that number and this list must change together.
const std::array<SpriteFile, 35> kSpriteFiles = {{
    {"bomba", 6},    {"sparosin", 6}, {"sparodex", 6}, {"sparogiu", 6}, {"sparosu", 6},
    {"nemsu1", 10},  {"nemsu2", 10},  {"nemgiu1", 10}, {"nemgiu2", 10}, {"nemsin1", 10},
    {"nemsin2", 10}, {"nemdex1", 10}, {"nemdex2", 10}, {"p1su1", 10},   {"p1su2", 10},
    {"p1giu1", 10},  {"p1giu2", 10},  {"p1sin1", 10},  {"p1sin2", 10},  {"p1dex1", 10},
    {"p1dex2", 10},  {"p2su1", 10},   {"p2su2", 10},   {"p2giu1", 10},  {"p2giu2", 10},
    {"p2sin1", 10},  {"p2sin2", 10},  {"p2dex1", 10},  {"p2dex2", 10},  {"blocco", 10},
    {"quadr1", 10},  {"quadr2", 10},  {"quadr3", 10},  {"quadr4", 10},  {"quadr5", 10},
}};

std::string SpriteText(const GridSource& source, const SpriteFile& sprite) {
    const int s = sprite.size;
    // Compares the characters; two const char pointers would compare addresses.
    const bool is_block = std::string(sprite.name) == kBlockSpriteName;
    if (source.Width() != s)
        throw SourceError(source.file, source.LineOfRow(0),
                          "a " + std::string(sprite.name) + " row is " + std::to_string(s) +
                              " pixels wide, this one " + std::to_string(source.Width()));
    if (source.Height() != s)
        throw SourceError(source.file, source.LineOfRow(source.Height() - 1),
                          "the grid has " + std::to_string(source.Height()) + " rows, a " +
                              std::string(sprite.name) + " has " + std::to_string(s));
    // Goes through the whole legend, so a colour 0 entry is refused even if no pixel uses it.
    for (int c = 0; c < 256; ++c) {
        if (source.legend[c] && *source.legend[c] == 0)
            throw SourceError(source.file, source.legend_line[c],
                              "colour 0 is transparent in a sprite: use '.'");
    }

    std::vector<std::string> lines;
    // x is the outer loop, so groups run down each column, (0, 0), (0, 1) and so on, while
    // PictureText goes row by row.
    for (int x = 0; x < s; ++x) {
        for (int y = 0; y < s; ++y) {
            std::optional<int> colour = CellColour(source, x, y);
            int line = source.LineOfRow(y);
            std::string where = "column " + std::to_string(x + 1) + ": ";
            bool edge = x == 0 || y == 0 || x == s - 1 || y == s - 1;
            // The transparency test must come first, as the edge test reads *colour. In a 10-pixel
            // block the edge is x or y equal to 0 or 9; inside it other colours are allowed, apart
            // from the floor ones refused below.
            if (is_block) {
                if (!colour) throw SourceError(source.file, line, where + "the block has no transparent pixels");
                if (edge && *colour != kBlockColour)
                    throw SourceError(source.file, line,
                                      where + "the block's edge is colour 25, so that shots stop at it "
                                              "and players slide past its corners");
            }
            // Only sprites other than the block get here without a colour; such a pixel is left
            // out of the list.
            if (!colour) continue;
            if (*colour == kFloorColour || *colour == kStainColour)
                throw SourceError(source.file, line,
                                  where + "colour " + std::to_string(*colour) +
                                      " is floor: players and insects would walk through it");
            if (!is_block && *colour == kBlockColour)
                throw SourceError(source.file, line, where + "colour 25 belongs to the block: it stops shots");
            lines.push_back(std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(*colour));
        }
    }
    return DosText(lines);
}

void BuildSprites(const std::string& source_dir, const std::string& gfx_dir) {
    std::set<std::string> known;
    for (const SpriteFile& sprite : kSpriteFiles) known.insert(sprite.name);
    if (!fs::is_directory(source_dir)) throw SourceError(source_dir, 0, "no such directory");
    // Runs before the search for missing files, so a misspelt source is reported under its own
    // name rather than as a missing sprite.
    for (const auto& entry : fs::directory_iterator(source_dir)) {
        fs::path path = entry.path();
        if (path.extension() != ".txt") continue;
        if (!known.count(path.stem().string()))
            throw SourceError(path.string(), 0, "not one of the game's 35 sprites");
    }
    // Check every source before writing any, so a fault leaves the old files alone.
    std::vector<std::pair<std::string, std::string>> built;
    for (const SpriteFile& sprite : kSpriteFiles) {
        fs::path path = fs::path(source_dir) / (std::string(sprite.name) + ".txt");
        if (!fs::exists(path)) throw SourceError(path.string(), 0, "missing: the game loads this sprite");
        GridSource source = ReadGridSource(path.string());
        built.emplace_back((fs::path(gfx_dir) / (std::string(sprite.name) + ".imm")).string(),
                           SpriteText(source, sprite));
    }
    for (const auto& [path, text] : built) WriteOutput(path, text);
}
