/*
 * Checks the options and high score sources line by line, then writes the very bytes that were
 * read. Both builders go through ReadBytes and DosLines, which guarantees exactly six lines, so
 * they can index 0 to 5 without further tests. Number and Name then judge single fields and throw
 * a SourceError with the one-based line; WriteOutput is reached only when the checks have passed.
 */
#include "settings_files.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "map_files.h"
#include "output_file.h"
#include "source_error.h"

namespace fs = std::filesystem;

namespace {

constexpr int kSettingsLines = 6;

std::string ReadBytes(const std::string& path) {
    // Binary mode keeps CR, LF and Ctrl-Z as they are in the file, which DosLines depends on.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw SourceError(path, 0, "cannot be read");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Splits DOS text into its lines: each must end with CR LF, and nothing follows the last.
std::vector<std::string> DosLines(const std::string& path, const std::string& bytes) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        int line = static_cast<int>(lines.size()) + 1;
        size_t end = bytes.find_first_of("\r\n\x1a", start);
        if (end == std::string::npos) throw SourceError(path, line, "the line does not end with CR LF");
        if (bytes[end] == '\x1a') throw SourceError(path, line, "a Ctrl-Z would end the file here");
        // Finding LF first means its CR is missing. A CR must have an LF right after it, and the
        // size test keeps a CR in last place from causing a read past the end.
        if (bytes[end] == '\n' || end + 1 >= bytes.size() || bytes[end + 1] != '\n')
            throw SourceError(path, line, "the line does not end with CR LF");
        lines.push_back(bytes.substr(start, end - start));
        start = end + 2;
    }
    if (static_cast<int>(lines.size()) != kSettingsLines)
        throw SourceError(path, std::min(static_cast<int>(lines.size()), kSettingsLines) + 1,
                          "expected 6 lines, found " + std::to_string(lines.size()));
    return lines;
}

// A number exactly as the game writes it: decimal digits, no sign, no leading zero.
int Number(const std::string& path, int line, const std::string& text, int low, int high, int step) {
    bool digits = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    // The five-digit limit also keeps std::stoi from overflowing: the largest value that gets
    // through is 99999. "0" passes, "00" and "07" do not.
    if (!digits || (text.size() > 1 && text[0] == '0') || text.size() > 5)
        throw SourceError(path, line, "'" + text + "' is not a plain decimal number");
    int value = std::stoi(text);
    // Steps count from low: with low 8 and step 8, 24 leaves 16 % 8 = 0 and passes, 12 leaves 4
    // and is refused.
    if (value < low || value > high || (value - low) % step != 0) {
        std::string rule = "from " + std::to_string(low) + " to " + std::to_string(high);
        if (step > 1) rule += " in steps of " + std::to_string(step);
        throw SourceError(path, line, text + " is outside the range the game works with (" + rule + ")");
    }
    return value;
}

// A name the options screen could have typed and the font draws.
void Name(const std::string& path, int line, const std::string& text, size_t longest) {
    if (text.empty() || text.size() > longest)
        throw SourceError(path, line, "a name has 1 to " + std::to_string(longest) + " characters");
    for (char c : text) {
        bool drawn = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' || c == '!';
        if (!drawn) throw SourceError(path, line, std::string("'") + c + "' cannot be typed into a name");
    }
}

}  // namespace

void BuildOptions(const std::string& source_path, const std::string& map_source_dir,
                  const std::string& output_path) {
    std::string bytes = ReadBytes(source_path);
    std::vector<std::string> lines = DosLines(source_path, bytes);

    const std::string& map_name = lines[0];
    // ARENA.MAP gives stem ARENA, lower arena and upper ARENA. Arena.MAP also gives upper ARENA,
    // which differs from its stem, so it is refused. The length tests keep size() - 4 from
    // wrapping below zero on short names.
    std::string stem = map_name.size() > 4 ? map_name.substr(0, map_name.size() - 4) : "";
    std::string lower = stem;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    std::string upper = lower;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    if (map_name.size() <= 4 || map_name.substr(map_name.size() - 4) != ".MAP" || stem != upper ||
        !IsMapFileName(lower))
        throw SourceError(source_path, 1,
                          "'" + map_name + "' is not a map name as DOS lists it (upper case, ending in .MAP)");
    if (!fs::exists(fs::path(map_source_dir) / (lower + ".txt")))
        throw SourceError(source_path, 1, "no map " + lower + ".txt in " + map_source_dir);

    Number(source_path, 2, lines[1], 0, 2, 1);
    Name(source_path, 3, lines[2], 8);
    Name(source_path, 4, lines[3], 8);
    Number(source_path, 5, lines[4], 0, 150, 2);
    Number(source_path, 6, lines[5], 8, 480, 8);
    WriteOutput(output_path, bytes);
}

void BuildHighScores(const std::string& source_path, const std::string& output_path) {
    std::string bytes = ReadBytes(source_path);
    std::vector<std::string> lines = DosLines(source_path, bytes);
    // The highest value Number lets through here, so the first entry always passes the order test;
    // equal kills pass too.
    int previous = 32767;
    for (int entry = 0; entry < 3; ++entry) {
        int name_line = 2 * entry + 1;
        Name(source_path, name_line, lines[name_line - 1], 8);
        int kills = Number(source_path, name_line + 1, lines[name_line], 0, 32767, 1);
        if (kills > previous)
            throw SourceError(source_path, name_line + 1, "the table is best first: this entry beats the one above");
        previous = kills;
    }
    WriteOutput(output_path, bytes);
}
