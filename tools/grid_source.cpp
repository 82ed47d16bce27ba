#include "grid_source.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "source_error.h"

namespace {

constexpr char kEmptyCell = '.';

std::vector<std::string> ReadLines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw SourceError(path, 0, "cannot be read");
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        // With CRLF line ends the '\r' would otherwise count as one more cell in each row.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::string Trimmed(const std::string& text) {
    size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos) return "";
    size_t end = text.find_last_not_of(" \t");
    return text.substr(begin, end - begin + 1);
}

bool IsPrintable(unsigned char c) { return c > ' ' && c < 127; }

// Needs trimmed, non-empty text, since it reads text[0] at once. Whatever follows the number is
// left unread as a free remark.
void ReadLegendEntry(GridSource& source, const std::string& text, int line) {
    unsigned char key = static_cast<unsigned char>(text[0]);
    if (!IsPrintable(key) || key == kEmptyCell)
        throw SourceError(source.file, line, "a legend entry needs a character other than '.'");
    if (text.size() < 2 || (text[1] != ' ' && text[1] != '\t'))
        throw SourceError(source.file, line, "a legend entry is one character, a blank and a palette index");
    std::istringstream fields(text.substr(1));
    std::string number;
    fields >> number;
    size_t used = 0;
    int value = -1;
    try {
        value = std::stoi(number, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    // stoi stops at the first character it can't use: for "16x" it gives 16 with used = 2, which
    // differs from the length 3, so the entry is refused. The empty test is separate because a
    // missing number has used and length both 0.
    if (number.empty() || used != number.size())
        throw SourceError(source.file, line, "'" + number + "' is not a palette index");
    if (value < 0 || value > 255)
        throw SourceError(source.file, line, "palette index " + number + " is outside 0..255");
    // Tests whether an entry exists, not its value, so a character mapped to index 0 still counts
    // as taken.
    if (source.legend[key])
        throw SourceError(source.file, line, std::string("'") + static_cast<char>(key) +
                                                 "' is already in the legend (line " +
                                                 std::to_string(source.legend_line[key]) + ")");
    source.legend[key] = value;
    source.legend_line[key] = line;
}

}  // namespace

GridSource ReadGridSource(const std::string& path) {
    GridSource source;
    source.file = path;
    std::vector<std::string> lines = ReadLines(path);

    enum class Section { Head, Legend } section = Section::Head;
    size_t index = 0;
    bool found_grid = false;
    for (; index < lines.size(); ++index) {
        int line = static_cast<int>(index) + 1;
        std::string text = Trimmed(lines[index]);
        if (text.empty() || text[0] == '#') continue;
        if (text == "legend") {
            if (source.has_legend) throw SourceError(path, line, "a second legend");
            source.has_legend = true;
            section = Section::Legend;
            continue;
        }
        if (text == "grid") {
            found_grid = true;
            ++index;
            break;
        }
        if (section != Section::Legend)
            throw SourceError(path, line, "expected 'legend' or 'grid', found '" + text + "'");
        ReadLegendEntry(source, text, line);
    }
    if (!found_grid) throw SourceError(path, 0, "no 'grid' line");

    // Only blank lines at the end are dropped; an empty one between rows is kept here and refused
    // below, since skipping it would shift the line numbers LineOfRow gives.
    size_t end = lines.size();
    while (end > index && Trimmed(lines[end - 1]).empty()) --end;
    source.first_row_line = static_cast<int>(index) + 1;
    for (size_t i = index; i < end; ++i) source.rows.push_back(lines[i]);
    if (source.rows.empty()) throw SourceError(path, source.first_row_line, "the grid has no rows");

    size_t width = source.rows[0].size();
    for (int y = 0; y < source.Height(); ++y) {
        const std::string& row = source.rows[y];
        if (row.empty()) throw SourceError(path, source.LineOfRow(y), "blank row inside the grid");
        if (row.size() != width)
            throw SourceError(path, source.LineOfRow(y),
                              "row is " + std::to_string(row.size()) + " characters wide, the first row " +
                                  std::to_string(width));
    }
    return source;
}

// The caller must keep x and y inside the grid, as neither is checked. The empty cell is answered
// before the legend lookup, because '.' can never have an entry.
std::optional<int> CellColour(const GridSource& source, int x, int y) {
    unsigned char c = static_cast<unsigned char>(source.rows[y][x]);
    if (c == kEmptyCell) return std::nullopt;
    if (!source.legend[c]) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02X", c);
        // A character that would not show in a message is given as its byte, so a tab appears as
        // \x09.
        std::string shown = IsPrintable(c) ? std::string(1, static_cast<char>(c)) : hex;
        throw SourceError(source.file, source.LineOfRow(y),
                          "column " + std::to_string(x + 1) + ": '" + shown + "' is not in the legend");
    }
    return source.legend[c];
}
