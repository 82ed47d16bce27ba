// options.dat: the bytes become the settings file and are read as the game reads it at
// start-up, over a maps directory of three map files. The read ends normally or with
// run-time error 106 (a bad number); it selects the stored map when that is one of the map
// files, else the first one the search reports. Written back, the settings give the
// file's exact format, and reading that file again gives the same settings.
#include <cctype>
#include <string>

#include "fuzz_support.h"
#include "platform/dos_files.h"
#include "shell/settings.h"

namespace {

constexpr const char* kMapNames[] = {"ALPHA.MAP", "BETA.MAP", "GAMMA.MAP"};

// The first line as the game stores it: up to a CR or the end of the data, 12 at most.
std::string StoredName(std::string_view bytes) {
    std::string name;
    for (const char c : bytes) {
        if (c == '\r' || c == '\x1A' || name.size() == SettingsNameLength) break;
        name += c;
    }
    return name;
}

struct Values {
    std::string map, red, blue;
    int mode, speed, rate;
    bool operator==(const Values&) const = default;
};

Values Current() {
    return {std::string(MapName.View()), std::string(RedName.View()), std::string(BlueName.View()),
            GameMode, GameSpeed, InsectRate};
}

std::string Describe(const Values& v) {
    return "[" + v.map + "|" + std::to_string(v.mode) + "|" + fuzz::Printable(v.red) + "|" +
           fuzz::Printable(v.blue) + "|" + std::to_string(v.speed) + "|" + std::to_string(v.rate) + "]";
}

void Scramble() {
    MapName = "NOT.SET";
    RedName = "xxxxxxxx";
    BlueName = "yyyyyyyy";
    GameMode = 77;
    GameSpeed = 77;
    InsectRate = -7777;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    for (const char* name : kMapNames) {
        std::string file = std::string("maps/") + name;
        for (char& c : file) c = char(std::tolower(static_cast<unsigned char>(c)));
        fuzz::WriteGameFile(file, "5 5\r\n");
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    fuzz::WriteGameFile("options.dat", bytes);
    fuzz::BootedPc machine;
    Scramble();
    const int code = fuzz::RunProgram(ReadSettings, {106});
    if (code != -1) return 0;

    const Values read = Current();
    const std::string stored = StoredName(bytes);
    bool stored_exists = false;
    for (const char* name : kMapNames) stored_exists = stored_exists || stored == name;
    if (stored_exists) {
        FUZZ_CHECK(read.map == stored, "stored map not selected: " + Describe(read));
    } else {
        pc::SearchRec first;
        FUZZ_CHECK(pc::FindFirst("maps\\*.map", 63, first) == pc::kDosOk, "no map found");
        FUZZ_CHECK(read.map == first.name, "first map not selected: " + Describe(read));
    }

    fuzz::RunProgram(WriteSettings, {});
    const std::string written = fuzz::ReadGameFile("options.dat");
    const std::string canonical = read.map + "\r\n" + std::to_string(read.mode) + "\r\n" + read.red +
                                  "\r\n" + read.blue + "\r\n" + std::to_string(read.speed) + "\r\n" +
                                  std::to_string(read.rate) + "\r\n";
    FUZZ_CHECK(written == canonical, "written " + fuzz::Printable(written));

    Scramble();
    fuzz::RunProgram(ReadSettings, {});
    FUZZ_CHECK(Current() == read, "read back " + Describe(Current()) + " after " + Describe(read) +
                                      " from " + fuzz::Printable(bytes));
    return 0;
}
