// The text screen's font in the page: the same console font as the window's, built into
// the page without its compression (the page has no zlib), read once.
#include <cstdio>
#include <vector>

#include "host/session/console_font.h"

namespace host {

namespace {
constexpr const char* kPageFontPath = "/font/console.psf";
}

const ConsoleFont& TextFont() {
    static const ConsoleFont font = [] {
        std::vector<uint8_t> bytes;
        if (FILE* file = std::fopen(kPageFontPath, "rb")) {
            uint8_t chunk[4096];
            size_t n = 0;
            while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
            std::fclose(file);
        }
        ConsoleFont parsed;
        if (ParseConsoleFont(bytes, parsed)) return parsed;
        return FallbackFont();
    }();
    return font;
}

}  // namespace host
