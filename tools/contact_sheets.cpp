// Contact sheets of the built game's data, for the README: every map at 1x as the arena
// shows it (floor, border, blocks; no middle wall), each labelled with its file name, and
// every sprite at 4x on the floor colour, labelled with its name.
//
//   korvelt_contact_sheets <game dir> <maps.png> <sprites.png>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/session/console_font.h"
#include "host/session/png_writer.h"
#include "platform/video.h"

namespace {

// Colours are palette indices up to Canvas::Save, which looks them up in pc::kDefaultPalette.
constexpr uint8_t kFloor = 145;
constexpr uint8_t kBackground = 0;
constexpr uint8_t kLabel = 15;
constexpr int kGap = 8;
// The 4 spare pixels keep a label clear of what it names; SpriteSheet starts its text 2 pixels
// down, which leaves 2 below.
constexpr int kLabelHeight = host::kGlyphHeight + 4;

// A picture of palette indices, turned into RGB at the end.
struct Canvas {
    int width, height;
    std::vector<uint8_t> pixels;
    Canvas(int w, int h) : width(w), height(h), pixels(size_t(w) * size_t(h), kBackground) {}
    // Points off the canvas are dropped, so Fill and Text may run past an edge without writing
    // outside pixels.
    void Put(int x, int y, uint8_t c) {
        if (x >= 0 && y >= 0 && x < width && y < height) pixels[size_t(y) * size_t(width) + size_t(x)] = c;
    }
    void Fill(int x, int y, int w, int h, uint8_t c) {
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) Put(x + i, y + j, c);
    }
    // Each glyph row is a bit mask with the leftmost pixel in the top bit, so column 0 tests 0x80.
    // Only set bits are drawn, which leaves the background showing. The cast to uint8_t keeps name
    // bytes above 127 from becoming negative indices. Long text is not wrapped.
    void Text(int x, int y, const std::string& text) {
        const host::ConsoleFont& font = host::TextFont();
        for (size_t k = 0; k < text.size(); ++k) {
            const auto& glyph = font.glyphs[uint8_t(text[k])];
            for (int row = 0; row < host::kGlyphHeight; ++row)
                for (int col = 0; col < host::kGlyphWidth; ++col)
                    if (glyph[size_t(row)] & (0x80 >> col)) Put(x + int(k) * host::kGlyphWidth + col, y + row, kLabel);
        }
    }
    // Pixel i becomes bytes 3i to 3i + 2 of the image. A failed write throws, and main turns that
    // into exit code 1.
    void Save(const std::string& path) const {
        host::RgbImage image;
        image.width = width;
        image.height = height;
        image.rgb.resize(pixels.size() * 3);
        for (size_t i = 0; i < pixels.size(); ++i)
            for (int c = 0; c < 3; ++c) image.rgb[i * 3 + size_t(c)] = host::DacTo8(pc::kDefaultPalette[pixels[i]][c]);
        if (!host::WritePng(path, image)) throw std::runtime_error(path + ": cannot be written");
    }
};

std::vector<int> ReadIntegers(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(path.string() + ": cannot be read");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Text from the first 1Ah byte on, the DOS end-of-file mark, is ignored. Without one, find
    // gives npos and substr keeps everything.
    text = text.substr(0, text.find('\x1a'));
    std::istringstream words(text);
    std::vector<int> values;
    for (std::string word; words >> word;) {
        try {
            // stoi throws both for a word that is not a number and for one too large for an int;
            // either way the error names the file and the word.
            values.push_back(std::stoi(word));
        } catch (const std::exception&) {
            throw std::runtime_error(path.string() + ": '" + word + "' is no number");
        }
    }
    return values;
}

// A sprite as the game draws it: size s, groups of x, y, colour; colour 0 is transparent.
struct Sprite {
    std::string name;
    int size = 10;
    std::vector<uint8_t> pixels;   // row by row
    // Each pixel becomes a square of scale by scale: at scale 4, pixel (2, 1) fills 4 x 4 from (x0
    // + 8, y0 + 4). Transparent pixels leave the canvas as it was.
    void Draw(Canvas& canvas, int x0, int y0, int scale) const {
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                if (uint8_t c = pixels[size_t(y * size + x)]) canvas.Fill(x0 + x * scale, y0 + y * scale, scale, scale, c);
    }
};

Sprite ReadSprite(const std::filesystem::path& path) {
    Sprite sprite;
    sprite.name = path.stem().string();
    // The file does not state its size, so the name decides: "bomba" and names starting with
    // "sparo" are 6 x 6, the rest 10 x 10.
    sprite.size = sprite.name == "bomba" || sprite.name.rfind("sparo", 0) == 0 ? 6 : 10;
    sprite.pixels.assign(size_t(sprite.size * sprite.size), 0);
    const std::vector<int> values = ReadIntegers(path);
    // Pixels not listed stay 0, transparent, and a later group for the same place wins. An
    // incomplete last group is ignored: 7 values make 2 pixels.
    for (size_t i = 0; i + 2 < values.size(); i += 3) {
        const int x = values[i], y = values[i + 1];
        // Checked before indexing: in a 10-wide sprite, x = 10 on row 0 would land on the first
        // pixel of row 1, and a y too large would write past the vector.
        if (x < 0 || y < 0 || x >= sprite.size || y >= sprite.size)
            throw std::runtime_error(path.string() + ": a pixel outside the sprite");
        sprite.pixels[size_t(y * sprite.size + x)] = uint8_t(values[i + 2] & 0xFF);
    }
    return sprite;
}

std::vector<std::filesystem::path> Files(const std::filesystem::path& dir, const std::string& extension) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.path().extension() == extension) files.push_back(entry.path());
    // Directory order is unspecified, so sorting gives each file the same cell on every run.
    std::sort(files.begin(), files.end());
    if (files.empty()) throw std::runtime_error(dir.string() + ": no " + extension + " files");
    return files;
}

std::string Upper(std::string text) {
    // toupper is undefined for negative values other than EOF, which a plain char can hold, hence
    // the cast.
    for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

void MapSheet(const std::filesystem::path& game, const std::string& out) {
    // Read before any drawing, so a game directory without this sprite fails with its path in the
    // error and no sheet written.
    const Sprite block = ReadSprite(game / "gfx" / "blocco.imm");
    const std::vector<std::filesystem::path> maps = Files(game / "maps", ".map");
    constexpr int kColumns = 3, kWidth = 320, kHeight = 200;
    // Rounds up, so a partly filled last row gets its space: 7 maps make (7 + 2) / 3 = 3 rows.
    const int rows = (int(maps.size()) + kColumns - 1) / kColumns;
    Canvas canvas(kGap + kColumns * (kWidth + kGap), kGap + rows * (kHeight + kLabelHeight + kGap));
    for (size_t m = 0; m < maps.size(); ++m) {
        const int x0 = kGap + int(m % kColumns) * (kWidth + kGap);
        const int y0 = kGap + int(m / kColumns) * (kHeight + kLabelHeight + kGap);
        canvas.Text(x0, y0, Upper(maps[m].filename().string()));
        const int top = y0 + kLabelHeight;
        canvas.Fill(x0, top, kWidth, kHeight, kFloor);
        // The arena is 32 x 20 cells of 10 pixels, exactly 320 x 200. Cells outside it are skipped
        // here because Canvas clips only at the sheet's edge, and such a block could land on a
        // neighbouring map.
        auto place = [&](int column, int row) {
            if (column >= 0 && row >= 0 && column < 32 && row < 20) block.Draw(canvas, x0 + 10 * column, top + 10 * row, 1);
        };
        // The side columns take all 20 rows, corners included, so the top and bottom rows below
        // run only from column 1 to 30.
        for (int i = 0; i < 20; ++i) place(0, i), place(31, i);
        for (int i = 1; i < 31; ++i) place(i, 0), place(i, 19);
        const std::vector<int> cells = ReadIntegers(maps[m]);
        // The map's numbers are column and row pairs; an odd one at the end is ignored.
        for (size_t i = 0; i + 1 < cells.size(); i += 2) place(cells[i], cells[i + 1]);
    }
    canvas.Save(out);
}

void SpriteSheet(const std::filesystem::path& game, const std::string& out) {
    const std::vector<std::filesystem::path> files = Files(game / "gfx", ".imm");
    constexpr int kScale = 4, kColumns = 7;
    constexpr int kCell = 8 * host::kGlyphWidth;   // room for an 8-letter name
    // A 10-pixel sprite is 40 high at this scale, so a box of 48 leaves 4 above and below.
    constexpr int kBox = 10 * kScale + 2 * kScale;
    const int rows = (int(files.size()) + kColumns - 1) / kColumns;
    Canvas canvas(kGap + kColumns * (kCell + kGap), kGap + rows * (kBox + kLabelHeight + kGap));
    for (size_t i = 0; i < files.size(); ++i) {
        const Sprite sprite = ReadSprite(files[i]);
        const int x0 = kGap + int(i % kColumns) * (kCell + kGap);
        const int y0 = kGap + int(i / kColumns) * (kBox + kLabelHeight + kGap);
        canvas.Fill(x0, y0, kCell, kBox, kFloor);
        const int side = sprite.size * kScale;
        // Centred by its own size: a 6-pixel sprite is 24 high and starts (48 - 24) / 2 = 12 down,
        // a 10-pixel one starts 4 down.
        sprite.Draw(canvas, x0 + (kCell - side) / 2, y0 + (kBox - side) / 2, kScale);
        canvas.Text(x0, y0 + kBox + 2, sprite.name);
    }
    canvas.Save(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: korvelt_contact_sheets <game dir> <maps.png> <sprites.png>\n", stderr);
        return 2;
    }
    try {
        // The map sheet is saved before the sprites are read, so a failure in SpriteSheet leaves
        // the first picture in place. Filesystem errors derive from std::exception and end in the
        // same handler.
        MapSheet(argv[1], argv[2]);
        SpriteSheet(argv[1], argv[3]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "korvelt_contact_sheets: %s\n", e.what());
        return 1;
    }
    return 0;
}
