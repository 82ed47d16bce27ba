// highscr.dat: the bytes become the high-score file and are read as the game reads it at
// start-up. The read ends normally or with run-time error 106 (a bad number); names keep
// at most 8 characters. Written back, the table gives the file's exact format, and reading
// that file again gives the same table.
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "shell/settings.h"

namespace {

std::vector<std::pair<std::string, int>> Current() {
    std::vector<std::pair<std::string, int>> table;
    for (const HighScoreEntry& entry : HighScores) table.emplace_back(std::string(entry.Name.View()), entry.Kills);
    return table;
}

std::string Describe(const std::vector<std::pair<std::string, int>>& table) {
    std::string out;
    for (const auto& [name, kills] : table) out += "[" + fuzz::Printable(name) + " " + std::to_string(kills) + "]";
    return out;
}

void Scramble() {
    for (HighScoreEntry& entry : HighScores) {
        entry.Name = "zzzzzzzz";
        entry.Kills = -4321;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    fuzz::WriteGameFile("highscr.dat", bytes);
    fuzz::BootedPc machine;
    Scramble();
    const int code = fuzz::RunProgram(ReadHighScores, {106});
    if (code != -1) return 0;

    const auto read = Current();
    std::string canonical;
    for (const auto& [name, kills] : read) {
        FUZZ_CHECK(name.size() <= HighScoreNameLength, "a name longer than 8: " + Describe(read));
        FUZZ_CHECK(name.find('\r') == std::string::npos && name.find('\x1A') == std::string::npos,
                   "a line end inside a name: " + Describe(read));
        canonical += name + "\r\n" + std::to_string(kills) + "\r\n";
    }

    fuzz::RunProgram(WriteHighScores, {});
    const std::string written = fuzz::ReadGameFile("highscr.dat");
    FUZZ_CHECK(written == canonical, "written " + fuzz::Printable(written));

    Scramble();
    fuzz::RunProgram(ReadHighScores, {});
    FUZZ_CHECK(Current() == read, "read back " + Describe(Current()) + " after " + Describe(read) +
                                      " from " + fuzz::Printable(bytes));
    return 0;
}
