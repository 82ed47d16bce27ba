/*
 * Converts a picture grid into the coordinate and colour groups of one of the known pictures. The
 * output file's name, not the source's, selects the table entry whose origin limits the size.
 * BuildPicture looks that up before reading the source, then requires a legend; PictureText checks
 * the extent and emits the groups.
 */
#include "picture_files.h"

#include <array>
#include <filesystem>
#include <vector>

#include "output_file.h"
#include "source_error.h"

namespace {

constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 200;

constexpr std::array<PictureFile, 2> kPictures = {{
    {"title.dat", 138, 20},
    {"zelvo.dat", 136, 170},
}};

}  // namespace

// Matches the whole name with exact case. The result points into the constant table, so callers
// must not free it.
const PictureFile* FindPicture(const std::string& file_name) {
    for (const PictureFile& picture : kPictures) {
        if (file_name == picture.name) return &picture;
    }
    return nullptr;
}

std::string PictureText(const GridSource& source, const PictureFile& picture) {
    // title.dat at (138, 20) may be 182 columns by 180 rows, zelvo.dat at (136, 170) 184 by 30.
    const int max_width = kScreenWidth - picture.origin_x;
    const int max_height = kScreenHeight - picture.origin_y;
    if (source.Width() > max_width)
        throw SourceError(source.file, source.LineOfRow(0),
                          std::string(picture.name) + " is drawn at x " + std::to_string(picture.origin_x) +
                              ": at most " + std::to_string(max_width) + " columns fit, this row has " +
                              std::to_string(source.Width()));
    // Rows count from 0, so index max_height is the first row that falls off the screen.
    if (source.Height() > max_height)
        throw SourceError(source.file, source.LineOfRow(max_height),
                          std::string(picture.name) + " is drawn at y " + std::to_string(picture.origin_y) +
                              ": at most " + std::to_string(max_height) + " rows fit");
    std::vector<std::string> lines;
    for (int y = 0; y < source.Height(); ++y) {
        for (int x = 0; x < source.Width(); ++x) {
            // x and y stay relative to the picture; the origin is not added. Cells without a
            // colour produce no group.
            std::optional<int> colour = CellColour(source, x, y);
            if (!colour) continue;
            lines.push_back(std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(*colour));
        }
    }
    return DosText(lines);
}

void BuildPicture(const std::string& source_path, const std::string& output_path) {
    std::string name = std::filesystem::path(output_path).filename().string();
    const PictureFile* picture = FindPicture(name);
    if (!picture) throw SourceError(output_path, 0, "the game draws no picture of this name");
    GridSource source = ReadGridSource(source_path);
    if (!source.has_legend) throw SourceError(source_path, 0, "a picture needs a legend");
    WriteOutput(output_path, PictureText(source, *picture));
}
