// The console font read from its file, gzip-compressed or not.
#include <sys/stat.h>
#include <zlib.h>

#include <vector>

#include "host/session/console_font.h"

namespace host {

namespace {

// A console font is a few kilobytes; anything past this is no font.
constexpr size_t kMostFontBytes = 1 << 20;

// Only a regular file is read (a FIFO would wait), and no more of it than a font holds.
bool ReadAll(const std::string& path, std::vector<uint8_t>& bytes) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    gzFile file = gzopen(path.c_str(), "rb");   // reads plain files as they are, too
    if (file == nullptr) return false;
    uint8_t chunk[4096];
    int n = 0;
    while (bytes.size() <= kMostFontBytes && (n = gzread(file, chunk, sizeof chunk)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + n);
    const bool ok = n == 0 && bytes.size() <= kMostFontBytes;
    gzclose(file);
    return ok;
}

}  // namespace

bool LoadConsoleFont(const std::string& path, ConsoleFont& font) {
    std::vector<uint8_t> data;
    return ReadAll(path, data) && ParseConsoleFont(data, font);
}

const ConsoleFont& TextFont() {
    static const ConsoleFont font = [] {
        ConsoleFont loaded;
        if (LoadConsoleFont(kConsoleFontPath, loaded)) return loaded;
        return FallbackFont();
    }();
    return font;
}

}  // namespace host
