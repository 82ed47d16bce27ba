/*
 * Turns a checked grid into the text of a map file and writes it, for one source or a whole
 * directory. MapText checks size first, then characters and border, then the start cells, and last
 * runs the flood fill, which relies on the earlier checks having passed. BuildMap and BuildMaps
 * both feed it from ReadGridSource and hand the result to WriteOutput, so a refused grid throws
 * before its text is written.
 */
#include "map_files.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <vector>

#include "output_file.h"
#include "source_error.h"

namespace {

constexpr char kBlock = '#';
constexpr char kFloor = '.';

struct Cell {
    int column, row;
    const char* who;
};
// Where the blue and the red player stand at the start of every match.
constexpr Cell kStartCells[] = {{1, 1, "the blue player's"}, {30, 1, "the red player's"}};

bool OnBorder(int column, int row) {
    return column == 0 || row == 0 || column == kMapColumns - 1 || row == kMapRows - 1;
}

// Insects hatch on any free cell, and one in a pocket no player reaches can never be
// shot. With the middle wall of vs mode each half must be open from its player's start
// cell; without it the whole arena is one.
void RequireReachable(const GridSource& source) {
    // The walled pass covers all floor outside columns 15 and 16. Once it succeeds, the open pass
    // can fail only in those two columns, for example at a floor cell (15, 5) with blocks on all
    // four sides.
    for (bool middle_wall : {true, false}) {
        bool block[kMapRows][kMapColumns];
        bool reached[kMapRows][kMapColumns] = {};
        for (int row = 0; row < kMapRows; ++row) {
            for (int column = 0; column < kMapColumns; ++column) {
                bool wall = middle_wall && (column == 15 || column == 16);
                block[row][column] = source.rows[row][column] == kBlock || wall;
            }
        }
        std::vector<std::pair<int, int>> open;
        for (const Cell& cell : kStartCells) open.push_back({cell.column, cell.row});
        // Depth-first fill. A cell may be pushed several times, but the reached test lets it
        // spread only once, so the loop ends. Neighbours are not range-checked: MapText has
        // already required a border of blocks, which stops the fill before column -1 or row 20
        // could be indexed.
        while (!open.empty()) {
            auto [column, row] = open.back();
            open.pop_back();
            if (block[row][column] || reached[row][column]) continue;
            reached[row][column] = true;
            open.insert(open.end(), {{column + 1, row}, {column - 1, row}, {column, row + 1}, {column, row - 1}});
        }
        for (int row = 0; row < kMapRows; ++row) {
            for (int column = 0; column < kMapColumns; ++column) {
                if (block[row][column] || reached[row][column]) continue;
                throw SourceError(source.file, source.LineOfRow(row),
                                  "column " + std::to_string(column + 1) + ": no player can reach this floor" +
                                      (middle_wall ? " in vs mode" : "") +
                                      ", and an insect hatched there could never be shot");
            }
        }
    }
}

}  // namespace

std::string MapText(const GridSource& source) {
    if (source.has_legend) throw SourceError(source.file, 0, "a map has no legend: '#' is a block, '.' floor");
    if (source.Width() != kMapColumns)
        throw SourceError(source.file, source.LineOfRow(0),
                          "a map row is 32 cells wide, this one " + std::to_string(source.Width()));
    // A wrong height is reported at the last row that counts: 18 rows point at row index 17, 25
    // rows at index 19.
    if (source.Height() != kMapRows)
        throw SourceError(source.file, source.LineOfRow(std::min(source.Height(), kMapRows) - 1),
                          "a map has 20 rows, this one " + std::to_string(source.Height()));
    std::vector<std::string> lines;
    for (int row = 0; row < kMapRows; ++row) {
        int line = source.LineOfRow(row);
        for (int column = 0; column < kMapColumns; ++column) {
            char c = source.rows[row][column];
            std::string where = "column " + std::to_string(column + 1) + ": ";
            if (c != kBlock && c != kFloor)
                throw SourceError(source.file, line, where + "'" + std::string(1, c) + "' is neither '#' nor '.'");
            // Border blocks are checked but not listed. An inner block at column 5, row 3 becomes
            // "5 3", zero-based, while a message about that cell would say column 6.
            if (OnBorder(column, row)) {
                if (c != kBlock) throw SourceError(source.file, line, where + "the border is all blocks");
                continue;
            }
            if (c == kBlock) lines.push_back(std::to_string(column) + " " + std::to_string(row));
        }
    }
    // A blocked start cell has to be caught before the fill, which would just skip it and then
    // blame floor elsewhere as unreachable.
    for (const Cell& cell : kStartCells) {
        if (source.rows[cell.row][cell.column] == kBlock)
            throw SourceError(source.file, source.LineOfRow(cell.row),
                              "column " + std::to_string(cell.column + 1) + ": " + cell.who +
                                  " start cell must be floor");
    }
    RequireReachable(source);
    return DosText(lines);
}

bool IsMapFileName(const std::string& stem) {
    if (stem.empty() || stem.size() > 8) return false;
    // The casts keep the character tests defined for bytes above 127, which may be negative as
    // plain char.
    for (char c : stem) {
        if (!std::islower(static_cast<unsigned char>(c)) && !std::isdigit(static_cast<unsigned char>(c)) && c != '_')
            return false;
    }
    return true;
}

void BuildMap(const std::string& source_path, const std::string& output_path) {
    std::string stem = std::filesystem::path(source_path).stem().string();
    if (!IsMapFileName(stem))
        throw SourceError(source_path, 0,
                          "a map's name is 1 to 8 lower-case letters, digits or '_' (DOS lists no other)");
    WriteOutput(output_path, MapText(ReadGridSource(source_path)));
}

void BuildMaps(const std::string& source_dir, const std::string& maps_dir) {
    if (!std::filesystem::is_directory(source_dir)) throw SourceError(source_dir, 0, "no such directory");
    // All sources are converted in memory first, so one faulty map throws before maps_dir is
    // touched.
    std::vector<std::pair<std::string, std::string>> built;
    for (const auto& entry : std::filesystem::directory_iterator(source_dir)) {
        std::filesystem::path path = entry.path();
        if (path.extension() != ".txt") continue;
        std::string stem = path.stem().string();
        if (!IsMapFileName(stem))
            throw SourceError(path.string(), 0,
                              "a map's name is 1 to 8 lower-case letters, digits or '_' (DOS lists no other)");
        built.emplace_back(stem, MapText(ReadGridSource(path.string())));
    }
    // Must precede the clean-up below: with nothing built, no entry would match and the loop would
    // remove them all.
    if (built.empty()) throw SourceError(source_dir, 0, "no map: the game needs at least one");
    std::filesystem::create_directories(maps_dir);
    for (const auto& entry : std::filesystem::directory_iterator(maps_dir)) {
        std::filesystem::path path = entry.path();
        // An entry stays only if its whole file name equals a built stem plus .map, compared with
        // exact case.
        bool made = std::any_of(built.begin(), built.end(), [&](const auto& map) { return path.filename() == map.first + ".map"; });
        if (!made) std::filesystem::remove(path);
    }
    for (const auto& [stem, text] : built) WriteOutput((std::filesystem::path(maps_dir) / (stem + ".map")).string(), text);
}
