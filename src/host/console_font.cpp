/*
 * Turns a PSF console font into 256 glyphs indexed by PC character code. LoadConsoleFont reads the
 * whole file, checks its header, maps Unicode to glyph numbers if the font has a table, and then
 * looks each PC character up through Cp437ToUnicode. It starts from FallbackFont, so a character
 * the font lacks keeps its fallback shape. TextFont does this once and keeps the result.
 */
#include "host/console_font.h"

#include <zlib.h>

#include <vector>

namespace host {
namespace {

// Indexed by the character code less 80h: E1h is entry 61h, which holds 00DFh.
constexpr uint16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// The control range shows pictures in text mode; only the ones a font is likely to have.
constexpr uint16_t kCp437Low[32] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};

bool ReadAll(const std::string& path, std::vector<uint8_t>& bytes) {
    gzFile file = gzopen(path.c_str(), "rb");   // reads plain files as they are, too
    if (file == nullptr) return false;
    uint8_t chunk[4096];
    int n = 0;
    while ((n = gzread(file, chunk, sizeof chunk)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    // gzread returns 0 at the end and a negative number on an error, so data cut short by an error
    // is refused.
    const bool ok = n == 0;
    gzclose(file);
    return ok;
}

uint32_t Le32(const uint8_t* p) {
    // Put together byte by byte, so neither the alignment of p nor the machine's byte order
    // matters.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Decodes one UTF-8 sequence at p (PSF2 tables); advances p.
uint32_t NextUtf8(const uint8_t*& p, const uint8_t* end) {
    const uint8_t lead = *p++;
    // The lead byte tells how many bytes follow: C3h BCh has one, and 03h << 6 | 3Ch gives 00FCh.
    // A sequence cut off by the end yields the bits read so far.
    int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    uint32_t cp = more == 3 ? lead & 0x07 : more == 2 ? lead & 0x0F : more == 1 ? lead & 0x1F : lead;
    while (more-- > 0 && p < end) cp = cp << 6 | (*p++ & 0x3F);
    return cp;
}

}  // namespace

uint16_t Cp437ToUnicode(uint8_t ch) {
    if (ch < 0x20) return kCp437Low[ch];
    if (ch < 0x7F) return ch;
    if (ch == 0x7F) return 0x2302;
    return kCp437High[ch - 0x80];
}

bool LoadConsoleFont(const std::string& path, ConsoleFont& font) {
    std::vector<uint8_t> data;
    if (!ReadAll(path, data) || data.size() < 4) return false;

    uint32_t glyph_count = 0, glyph_bytes = 0, height = 0, width = 8, header = 0;
    bool has_table = false, psf2 = false;
    if (data[0] == 0x36 && data[1] == 0x04) {
        glyph_count = (data[2] & 0x01) ? 512 : 256;
        has_table = (data[2] & 0x06) != 0;
        // One byte a row, as version 1 glyphs are 8 pixels wide.
        height = glyph_bytes = data[3];
        header = 4;
    } else if (data.size() >= 32 && Le32(&data[0]) == 0x864AB572) {
        psf2 = true;
        header = Le32(&data[8]);
        has_table = (Le32(&data[12]) & 1) != 0;
        glyph_count = Le32(&data[16]);
        glyph_bytes = Le32(&data[20]);
        height = Le32(&data[24]);
        width = Le32(&data[28]);
    } else {
        return false;
    }
    // The glyph reads below rely on these checks: at least 256 glyphs cover the direct lookup by
    // character code, and the size test keeps the glyph rows inside data, 4096 bytes after the
    // header for 256 glyphs.
    if (width != 8 || height != kGlyphHeight || glyph_bytes != kGlyphHeight || glyph_count < 256 ||
        glyph_count > 65536 || data.size() < header + size_t(glyph_count) * glyph_bytes)
        return false;
    const uint8_t* glyphs = data.data() + header;

    // glyph index of each Unicode code point the table lists (first listing wins)
    std::vector<int32_t> by_unicode(0x10000, -1);
    if (has_table) {
        const uint8_t* p = glyphs + size_t(glyph_count) * glyph_bytes;
        const uint8_t* end = data.data() + data.size();
        for (uint32_t g = 0; g < glyph_count && p < end; ++g) {
            // Set by the FEh or FFFEh mark, after which the glyph's list holds sequences of
            // several code points. A single one of them must not claim the glyph, so they are read
            // past until the list ends.
            bool in_sequence = false;
            while (p < end) {
                uint32_t cp = 0;
                if (psf2) {
                    if (*p == 0xFF) { ++p; break; }
                    if (*p == 0xFE) { ++p; in_sequence = true; continue; }
                    cp = NextUtf8(p, end);
                } else {
                    if (p + 2 > end) { p = end; break; }
                    cp = uint32_t(p[0]) | uint32_t(p[1]) << 8;
                    p += 2;
                    if (cp == 0xFFFF) break;
                    if (cp == 0xFFFE) { in_sequence = true; continue; }
                }
                if (!in_sequence && cp < by_unicode.size() && by_unicode[cp] < 0)
                    by_unicode[cp] = int32_t(g);
            }
        }
    }

    ConsoleFont result = FallbackFont();
    for (int ch = 0; ch < 256; ++ch) {
        int32_t g = has_table ? by_unicode[Cp437ToUnicode(uint8_t(ch))] : ch;
        // A table listing code point 0 would otherwise put a shape here; -1 leaves the fallback's
        // empty glyph.
        if (has_table && ch == 0) g = -1;   // the NUL cell is blank
        if (g < 0) continue;
        for (int row = 0; row < kGlyphHeight; ++row)
            result.glyphs[size_t(ch)][size_t(row)] = glyphs[size_t(g) * glyph_bytes + size_t(row)];
    }
    result.loaded = true;
    // Written only here, so the caller's font is unchanged when loading fails.
    font = result;
    return true;
}

ConsoleFont FallbackFont() {
    ConsoleFont font;
    for (int ch = 0x21; ch < 256; ++ch) {
        if (ch == 0x7F || ch == 0xA0 || ch == 0xFF) continue;
        auto& glyph = font.glyphs[size_t(ch)];
        // A hollow box: 7Eh sets columns 1 to 6 at top and bottom, 42h only columns 1 and 6
        // between.
        glyph[3] = glyph[12] = 0x7E;
        for (int row = 4; row < 12; ++row) glyph[size_t(row)] = 0x42;
    }
    return font;
}

const ConsoleFont& TextFont() {
    // Initialised at the first call, so the file is tried once and later calls return the same
    // font.
    static const ConsoleFont font = [] {
        ConsoleFont loaded;
        if (LoadConsoleFont(kConsoleFontPath, loaded)) return loaded;
        return FallbackFont();
    }();
    return font;
}

}  // namespace host
