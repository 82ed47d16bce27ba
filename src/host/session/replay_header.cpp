#include "host/session/replay_header.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "host/settings/host_settings.h"
#include "host/session/script.h"
#include "platform/machine.h"

#ifndef KORVELT_VERSION
#define KORVELT_VERSION "1.0.0"   // the package's version
#endif

namespace host {
namespace fs = std::filesystem;

namespace {

// The first line of every recording the program writes (the script reader knows it too).
constexpr const char* kTitle = kRecordingHeader;
constexpr const char* kPrefix = "#: ";
constexpr const char* kNoMap = "-";

std::string Lower(std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool ReadWhole(const std::string& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream all;
    all << in.rdbuf();
    bytes = all.str();
    return true;
}

std::string Hex32(uint32_t value) {
    char text[9];
    std::snprintf(text, sizeof text, "%08x", value);
    return text;
}

uint32_t Crc(uint32_t crc, const std::string& bytes) {
    return uint32_t(crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.size())));
}

std::string ToHex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

bool FromHex(const std::string& hex, std::string& bytes) {
    if (hex.size() % 2 != 0) return false;
    bytes.clear();
    for (size_t i = 0; i < hex.size(); i += 2) {
        unsigned value = 0;
        if (std::sscanf(hex.substr(i, 2).c_str(), "%2x", &value) != 1 ||
            !std::isxdigit(static_cast<unsigned char>(hex[i])) ||
            !std::isxdigit(static_cast<unsigned char>(hex[i + 1])))
            return false;
        bytes += char(value);
    }
    return true;
}

// Whether a file of the game directory (relative path, lower case) is part of the game's
// data the pictures, sprites and sound are read from, not a file the game writes.
bool IsData(const std::string& relative, const GameFiles& files) {
    if (!files.pictures.name.empty() && relative.rfind(Lower(files.pictures.name) + "/", 0) == 0) return true;
    for (const std::string& name : files.data) {
        if (relative == Lower(name)) return true;
    }
    return false;
}

// One hash over every data file the layers show (a name in an earlier layer hides it in
// later ones), in the order of their names. Only the top of each layer and its pictures are
// looked through: the maps are hashed one at a time, and capture/ may hold thousands.
std::string DataHash(const std::vector<std::string>& layers, const GameFiles& game) {
    std::map<std::string, std::string> files;   // lower-case relative name: host path
    // Adds the data files directly in dir, and looks through its pictures when dir is a layer.
    const std::string pictures = Lower(game.pictures.name);
    auto look_through = [&](const fs::path& dir, const std::string& prefix, auto& self) -> void {
        std::error_code ec;
        for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator();
             it.increment(ec)) {
            std::error_code type_error;
            const std::string name = Lower(it->path().filename().string());
            if (prefix.empty() && !pictures.empty() && name == pictures && it->is_directory(type_error)) {
                self(it->path(), pictures + "/", self);
            } else if (it->is_regular_file(type_error) && IsData(prefix + name, game)) {
                files.emplace(prefix + name, it->path().string());
            }
        }
    };
    for (const std::string& layer : layers) look_through(layer, "", look_through);
    uint32_t crc = uint32_t(crc32(0, nullptr, 0));
    for (const auto& [relative, path] : files) {
        std::string bytes;
        ReadWhole(path, bytes);
        crc = Crc(Crc(crc, relative + "\n" + std::to_string(bytes.size()) + "\n"), bytes);
    }
    return Hex32(crc);
}

}  // namespace

const char* ProgramVersion() { return KORVELT_VERSION; }

ReplayHeader DescribeSession(const std::vector<std::string>& layers, const Machine& machine,
                             const GameFiles& game) {
    ReplayHeader header;
    header.version = ProgramVersion();
    header.machine = machine;
    // The files as the game finds them: through the same lookup over the same layers.
    for (const std::string& name : game.saved) {
        SavedFile file;
        file.name = name;
        const std::string path = pc::FindGameFile(layers, name);
        file.present = !path.empty() && fs::is_regular_file(path) && ReadWhole(path, file.bytes);
        header.files.push_back(file);
    }
    const std::string options = header.files.empty() ? "" : header.files.front().bytes;
    header.map_name = options.substr(0, options.find_first_of("\r\n"));
    header.map_hash = kNoMap;
    if (!header.map_name.empty() && !game.maps.name.empty() &&
        header.map_name.find_first_of("\\/") == std::string::npos) {
        const std::string map = pc::FindGameFile(layers, game.maps.name + "\\" + header.map_name);
        std::string bytes;
        if (!map.empty() && fs::is_regular_file(map) && ReadWhole(map, bytes))
            header.map_hash = Hex32(Crc(uint32_t(crc32(0, nullptr, 0)), bytes));
    }
    header.data_hash = DataHash(layers, game);
    return header;
}

std::string FormatReplayHeader(const ReplayHeader& header) {
    std::string text = std::string(kTitle) + "\n# what it was recorded with:\n";
    auto line = [&text](const std::string& what) { text += kPrefix + what + "\n"; };
    line("version " + header.version);
    const Machine& machine = header.machine;
    line("card " + FormatCard(machine.card));
    line("xms " + (machine.xms_present ? std::to_string(machine.xms_kb) : std::string("none")));
    line("heap " + std::to_string(machine.heap_kb));
    line("clock " + FormatTimeOfDay(machine.clock_hundredths));
    for (const SavedFile& file : header.files)
        line("file " + file.name + " " + (file.present ? "=" + ToHex(file.bytes) : std::string("-")));
    // The name last on its line: a map's name is whatever the settings file holds.
    line("map " + header.map_hash + " " + header.map_name);
    line("data " + header.data_hash);
    return text;
}

bool ParseReplayHeader(const std::string& text, const GameFiles& game, std::optional<ReplayHeader>& header,
                       std::string& error) {
    header.reset();
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || line.rfind(kTitle, 0) != 0) return true;
    // A title alone: a recording that carries nothing of what it was made with.
    if (text.find(std::string("\n") + kPrefix) == std::string::npos) return true;
    ReplayHeader parsed;
    bool card = false, xms = false, clock = false, map = false, data = false, version = false;
    int number = 1;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (number == 2 && line.rfind("# ", 0) == 0 && line.rfind(kPrefix, 0) != 0) continue;
        if (line.rfind(kPrefix, 0) != 0) break;
        const std::string rest = line.substr(std::string(kPrefix).size());
        const size_t space = rest.find(' ');
        const std::string key = rest.substr(0, space);
        const std::string value = space == std::string::npos ? "" : rest.substr(space + 1);
        bool ok = true;
        if (key == "version") {
            parsed.version = value;
            version = true;
        } else if (key == "card") {
            ok = card = ParseCard(value, parsed.machine.card);
        } else if (key == "xms") {
            parsed.machine.xms_present = value != "none";
            ok = xms = !parsed.machine.xms_present ||
                       std::sscanf(value.c_str(), "%u", &parsed.machine.xms_kb) == 1;
        } else if (key == "heap") {
            // Recordings from before the heap was written down ran with the default.
            uint32_t& kb = parsed.machine.heap_kb;
            ok = std::sscanf(value.c_str(), "%u", &kb) == 1 && std::to_string(kb) == value &&
                 kb >= 1 && kb <= kMaxHeapKb;
        } else if (key == "clock") {
            ok = clock = ParseTimeOfDay(value, parsed.machine.clock_hundredths);
        } else if (key == "file") {
            const size_t gap = value.find(' ');
            SavedFile file;
            file.name = value.substr(0, gap);
            const std::string bytes = gap == std::string::npos ? "" : value.substr(gap + 1);
            const bool known = std::find(game.saved.begin(), game.saved.end(), file.name) != game.saved.end();
            file.present = bytes != "-";
            ok = known && (!file.present || (bytes.rfind('=', 0) == 0 && FromHex(bytes.substr(1), file.bytes)));
            parsed.files.push_back(file);
        } else if (key == "map") {
            const size_t gap = value.find(' ');
            parsed.map_hash = value.substr(0, gap);
            parsed.map_name = gap == std::string::npos ? "" : value.substr(gap + 1);
            ok = map = !parsed.map_hash.empty();
        } else if (key == "data") {
            parsed.data_hash = value;
            ok = data = !value.empty();
        }
        // Other keys are left to later versions.
        if (!ok) {
            error = "line " + std::to_string(number) + ": a bad replay header line";
            return false;
        }
    }
    if (!(version && card && xms && clock && map && data)) {
        error = "the replay header is incomplete";
        return false;
    }
    header = parsed;
    return true;
}

bool ReadReplayHeader(const std::string& path, const GameFiles& game, std::optional<ReplayHeader>& header,
                      std::string& error) {
    // Only a plain file is read twice (here and as the script): a pipe's text belongs to
    // the script's reader alone, and opening a FIFO again could wait for ever.
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return true;
    // The header is at the top: its title, then its own lines.
    std::ifstream in(path, std::ios::binary);
    std::string head, line;
    if (std::getline(in, line) && line.rfind(kTitle, 0) == 0) {
        head = line + "\n";
        int number = 1;
        while (std::getline(in, line) &&
               (line.rfind(kPrefix, 0) == 0 || (++number == 2 && line.rfind("# ", 0) == 0)))
            head += line + "\n";
    }
    return ParseReplayHeader(head, game, header, error);
}

bool RestoreFiles(const ReplayHeader& header, const std::string& dir, std::string& error) {
    for (const SavedFile& file : header.files) {
        if (!file.present) continue;
        std::ofstream out(fs::path(dir) / file.name, std::ios::binary);
        out.write(file.bytes.data(), std::streamsize(file.bytes.size()));
        out.close();
        if (!out) {
            error = "cannot write '" + (fs::path(dir) / file.name).string() + "'";
            return false;
        }
    }
    return true;
}

std::string Differences(const ReplayHeader& recorded, const ReplayHeader& now) {
    std::vector<std::string> parts;
    if (recorded.map_hash != now.map_hash) {
        parts.push_back(now.map_hash == kNoMap ? "the map " + recorded.map_name + " it was recorded on is missing"
                                               : "the map " + recorded.map_name + " is not the one it was recorded on");
    }
    if (recorded.data_hash != now.data_hash) parts.push_back("the game's data is not what it was recorded with");
    if (recorded.version != now.version)
        parts.push_back("it was recorded by version " + recorded.version + ", this is " + now.version);
    if (parts.empty()) return {};
    std::string text = "replay: ";
    for (size_t i = 0; i < parts.size(); ++i) text += (i > 0 ? "; " : "") + parts[i];
    return text + "; it may play differently";
}

}  // namespace host
