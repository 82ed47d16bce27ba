#include "host/session/replay_header.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string_view>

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
constexpr std::string_view kPrefix = "#: ";
constexpr const char* kNoMap = "-";
constexpr size_t kChunkBytes = 64 * 1024;

std::string Lower(std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A regular file opened for reading, nothing else: a FIFO is never waited on.
int OpenRegular(const std::string& path, uint64_t& size) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return -1;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    size = uint64_t(info.st_size);
    return fd;
}

// Reads a file of at most most bytes whole. present: it is a regular file; too_large: it
// holds more than most (bytes left empty).
void ReadSmall(const std::string& path, uint64_t most, SavedFile& file) {
    uint64_t size = 0;
    const int fd = OpenRegular(path, size);
    if (fd < 0) return;
    file.present = true;
    file.size = size;
    if (size > most) {
        file.too_large = true;
    } else {
        // The file may grow while it is read: never more than most + 1 bytes are taken.
        file.bytes.resize(size_t(most) + 1);
        size_t done = 0;
        for (ssize_t n; done < file.bytes.size() &&
                        (n = ::read(fd, file.bytes.data() + done, file.bytes.size() - done)) != 0;) {
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) break;
            done += size_t(n);
        }
        file.bytes.resize(done);
        file.size = done;
        if (done > most) {
            file.too_large = true;
            file.bytes.clear();
        }
    }
    ::close(fd);
}

std::string Hex32(uint32_t value) {
    char text[9];
    std::snprintf(text, sizeof text, "%08x", value);
    return text;
}

uint32_t Crc(uint32_t crc, std::string_view bytes) {
    return uint32_t(crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.size())));
}

// The CRC of a file's bytes after crc, read a chunk at a time; false when it is no regular
// file. before_bytes, when set, is given the file's size and its text goes in first.
template <typename Before>
bool CrcOfFile(const std::string& path, uint32_t& crc, Before before_bytes) {
    uint64_t size = 0;
    const int fd = OpenRegular(path, size);
    if (fd < 0) return false;
    crc = before_bytes(crc, size);
    std::string chunk(kChunkBytes, '\0');
    for (uint64_t left = size; left > 0;) {
        const ssize_t n = ::read(fd, chunk.data(), size_t(std::min<uint64_t>(left, chunk.size())));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        crc = Crc(crc, std::string_view(chunk.data(), size_t(n)));
        left -= uint64_t(n);
    }
    ::close(fd);
    return true;
}

std::string ToHex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool FromHex(std::string_view hex, std::string& bytes) {
    if (hex.size() % 2 != 0) return false;
    bytes.clear();
    bytes.reserve(hex.size() / 2);
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int high = HexDigit(hex[i]), low = HexDigit(hex[i + 1]);
        if (high < 0 || low < 0) return false;
        bytes += char(high * 16 + low);
    }
    return true;
}


// Whether a file of the game directory (relative path, lower case) is one of the game's
// data files the pictures, sprites and sound are read from: a picture of its folder with
// the extension the game reads, or one of its data files. Nothing else is read.
bool IsData(const std::string& relative, const GameFiles& files) {
    const std::string pictures = Lower(files.pictures.name) + "/";
    if (!files.pictures.name.empty() && relative.rfind(pictures, 0) == 0) {
        const std::string name = relative.substr(pictures.size());
        const std::string extension = Lower(files.pictures.extension);
        return name.find('/') == std::string::npos && name.size() > extension.size() &&
               name.compare(name.size() - extension.size(), extension.size(), extension) == 0;
    }
    for (const std::string& name : files.data) {
        if (relative == Lower(name)) return true;
    }
    return false;
}

// One hash over every data file the layers show (a name in an earlier layer hides it in
// later ones), in the order of their names, each read a chunk at a time. Only the top of
// each layer and its pictures are looked through: the maps are hashed one at a time, and
// capture/ may hold thousands.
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
            } else if (IsData(prefix + name, game) && it->is_regular_file(type_error)) {
                files.emplace(prefix + name, it->path().string());
            }
        }
    };
    for (const std::string& layer : layers) look_through(layer, "", look_through);
    uint32_t crc = uint32_t(crc32(0, nullptr, 0));
    for (const auto& [name, path] : files) {
        const std::string& relative = name;
        const uint32_t before = crc;
        const bool read = CrcOfFile(path, crc, [&relative](uint32_t c, uint64_t size) {
            return Crc(c, relative + "\n" + std::to_string(size) + "\n");
        });
        // A file that went between the listing and its reading counts as empty.
        if (!read) crc = Crc(before, relative + "\n0\n");
    }
    return Hex32(crc);
}

// Reads a header's lines as they come, each parsed and let go: a header of any length
// takes the memory of one line.
class HeaderReader {
public:
    explicit HeaderReader(const GameFiles& game) : game_(game) {}

    // The next line of the script, numbered from 1, without its line end. False when the
    // header has ended before it (the line is the script's) or on an error (set).
    bool Take(std::string_view line, int number) {
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (number == 1) {
            is_recording_ = line.rfind(kTitle, 0) == 0;
            return is_recording_;
        }
        if (!is_recording_) return false;
        if (number == 2 && line.rfind("# ", 0) == 0 && line.rfind(kPrefix, 0) != 0) return true;
        if (line.rfind(kPrefix, 0) != 0) return false;
        has_lines_ = true;
        line.remove_prefix(kPrefix.size());
        const size_t space = line.find(' ');
        const std::string_view key = line.substr(0, space);
        const std::string_view value = space == std::string_view::npos ? "" : line.substr(space + 1);
        bool ok = true;
        if (key == "version") {
            parsed_.version = std::string(value);
            version_ = true;
        } else if (key == "card") {
            ok = card_ = ParseCard(std::string(value), parsed_.machine.card);
        } else if (key == "xms") {
            Machine& machine = parsed_.machine;
            machine.xms_present = value != "none";
            ok = xms_ = !machine.xms_present || std::sscanf(std::string(value).c_str(), "%u", &machine.xms_kb) == 1;
        } else if (key == "heap") {
            // Recordings from before the heap was written down ran with the default.
            uint32_t& kb = parsed_.machine.heap_kb;
            ok = std::sscanf(std::string(value).c_str(), "%u", &kb) == 1 && std::to_string(kb) == value &&
                 kb >= 1 && kb <= kMaxHeapKb;
        } else if (key == "clock") {
            ok = clock_ = ParseTimeOfDay(value, parsed_.machine.clock_hundredths);
        } else if (key == "file") {
            const size_t gap = value.find(' ');
            SavedFile file;
            file.name = std::string(value.substr(0, gap));
            const std::string_view bytes = gap == std::string_view::npos ? "" : value.substr(gap + 1);
            const bool known = std::find(game_.saved.begin(), game_.saved.end(), file.name) != game_.saved.end();
            file.present = bytes != "-";
            ok = known && (!file.present || (bytes.rfind('=', 0) == 0 && FromHex(bytes.substr(1), file.bytes)));
            file.size = file.bytes.size();
            parsed_.files.push_back(std::move(file));
        } else if (key == "map") {
            const size_t gap = value.find(' ');
            parsed_.map_hash = std::string(value.substr(0, gap));
            parsed_.map_name = gap == std::string_view::npos ? "" : std::string(value.substr(gap + 1));
            ok = map_ = !parsed_.map_hash.empty();
        } else if (key == "data") {
            parsed_.data_hash = std::string(value);
            ok = data_ = !value.empty();
        }
        // Other keys are left to later versions.
        if (!ok) {
            error_ = "line " + std::to_string(number) + ": a bad replay header line";
            return false;
        }
        return true;
    }
    // After the header's last line: the header, or none for a script without one.
    bool Finish(std::optional<ReplayHeader>& header, std::string& error) {
        header.reset();
        if (!error_.empty()) {
            error = error_;
            return false;
        }
        // A title alone: a recording that carries nothing of what it was made with.
        if (!is_recording_ || !has_lines_) return true;
        if (!(version_ && card_ && xms_ && clock_ && map_ && data_)) {
            error = "the replay header is incomplete";
            return false;
        }
        header = std::move(parsed_);
        return true;
    }

private:
    const GameFiles& game_;
    ReplayHeader parsed_;
    std::string error_;
    bool is_recording_ = false, has_lines_ = false;
    bool card_ = false, xms_ = false, clock_ = false, map_ = false, data_ = false, version_ = false;
};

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
        if (!path.empty()) ReadSmall(path, kMostRecordedFileBytes, file);
        header.files.push_back(std::move(file));
    }
    const std::string options = header.files.empty() ? "" : header.files.front().bytes;
    header.map_name = options.substr(0, options.find_first_of("\r\n"));
    header.map_hash = kNoMap;
    if (!header.map_name.empty() && !game.maps.name.empty() &&
        header.map_name.find_first_of("\\/") == std::string::npos) {
        const std::string map = pc::FindGameFile(layers, game.maps.name + "\\" + header.map_name);
        uint32_t crc = uint32_t(crc32(0, nullptr, 0));
        if (!map.empty() && CrcOfFile(map, crc, [](uint32_t c, uint64_t) { return c; }))
            header.map_hash = Hex32(crc);
    }
    header.data_hash = DataHash(layers, game);
    return header;
}

std::string TooLargeToRecord(const ReplayHeader& header) {
    for (const SavedFile& file : header.files) {
        if (file.too_large)
            return "cannot record with " + file.name + " of " + std::to_string(file.size) +
                   " bytes: a recording carries at most " + std::to_string(kMostRecordedFileBytes);
    }
    return "";
}

std::string FormatReplayHeader(const ReplayHeader& header) {
    std::string text = std::string(kTitle) + "\n# what it was recorded with:\n";
    auto line = [&text](const std::string& what) { text += std::string(kPrefix) + what + "\n"; };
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
    HeaderReader reader(game);
    std::string_view rest = text;
    for (int number = 1; !rest.empty(); ++number) {
        const size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        if (line.size() > kMostLineBytes) {
            error = "line " + std::to_string(number) + ": longer than " + std::to_string(kMostLineBytes) + " bytes";
            return false;
        }
        if (!reader.Take(line, number)) break;
    }
    return reader.Finish(header, error);
}

bool ReadReplayHeader(const std::string& path, const GameFiles& game, std::optional<ReplayHeader>& header,
                      std::string& error) {
    header.reset();
    // Only a plain file is read twice (here and as the script): a pipe's text belongs to
    // the script's reader alone, and opening a FIFO again could wait for ever.
    uint64_t size = 0;
    const int fd = OpenRegular(path, size);
    if (fd < 0) return true;
    FILE* in = ::fdopen(fd, "rb");
    if (in == nullptr) {
        ::close(fd);
        return true;
    }
    HeaderReader reader(game);
    std::string line;
    for (int number = 1;; ++number) {
        line.clear();
        int c = getc_unlocked(in);
        if (c == EOF) break;
        for (; c != EOF && c != '\n'; c = getc_unlocked(in)) {
            if (line.size() == kMostLineBytes) {
                std::fclose(in);
                error = "line " + std::to_string(number) + ": longer than " + std::to_string(kMostLineBytes) + " bytes";
                return false;
            }
            line.push_back(char(c));
        }
        if (!reader.Take(line, number)) break;
    }
    std::fclose(in);
    return reader.Finish(header, error);
}

bool RestoreFiles(const ReplayHeader& header, const std::string& dir, std::string& error) {
    for (const SavedFile& file : header.files) {
        if (!file.present) continue;
        const std::string path = (fs::path(dir) / file.name).string();
        FILE* out = std::fopen(path.c_str(), "wb");
        const bool written = out != nullptr && std::fwrite(file.bytes.data(), 1, file.bytes.size(), out) == file.bytes.size();
        if ((out != nullptr && std::fclose(out) != 0) || !written) {
            error = "cannot write " + QuoteValue(path);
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

