// Text grid sources: the form in which sprites, pictures and maps are edited.
//
//   # comment lines and blank lines, anywhere before "grid"
//   legend
//   K 16    black outline        (a character, a palette index, free text)
//   grid
//   ..KKKK..                     (one line per row, one character per pixel or cell)
//
// '.' is the empty cell: a transparent sprite pixel, a picture pixel left undrawn, floor.
// A line that starts with '#' is a comment, so '#' is no legend character.
// Every line after "grid" is a row; blank lines at the very end are ignored.
#pragma once
#include <array>
#include <optional>
#include <string>
#include <vector>

struct GridSource {
    std::string file;                                  // the path, for messages
    std::array<std::optional<int>, 256> legend{};      // character -> palette index
    std::array<int, 256> legend_line{};                // where each entry was given
    bool has_legend = false;
    std::vector<std::string> rows;
    int first_row_line = 0;                            // file line of rows[0]

    int Width() const { return rows.empty() ? 0 : static_cast<int>(rows[0].size()); }
    int Height() const { return static_cast<int>(rows.size()); }
    int LineOfRow(int row) const { return first_row_line + row; }
};

// Reads and checks the structure: legend entries well formed and unique, a non-empty
// grid of equal-length rows. Throws SourceError naming the file and line.
GridSource ReadGridSource(const std::string& path);

// The palette index of the cell; throws when its character is not in the legend.
// '.' gives no value.
std::optional<int> CellColour(const GridSource& source, int x, int y);
