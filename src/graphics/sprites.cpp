/*
 * Reads sprite images from text files into global sprites and draws them with colour 0
 * transparent. LoadSprites fills the globals through LoadSprite, which stores pixels column by
 * column and then has PrepareSprite derive the row forms. DrawRows and the masked moves draw from
 * those row forms and test no bounds, so the caller must have placed the sprite wholly on the
 * screen; DrawPixels takes the other positions.
 */
#include "graphics/sprites.h"

#include <cstring>

#include "graphics/video.h"
#include "platform/runtime.h"
#include "platform/textfile.h"

// Zero-filled until LoadSprites runs. That is not a transparent sprite: its keep bytes are 0 too,
// so DrawRows would write colour 0 over the whole square.
Sprite6 MineSprite, ShotLeft, ShotRight, ShotDown, ShotUp;
Sprite10 InsectUp1, InsectUp2, InsectDown1, InsectDown2;
Sprite10 InsectLeft1, InsectLeft2, InsectRight1, InsectRight2;
Sprite10 BlueUp1, BlueUp2, BlueDown1, BlueDown2;
Sprite10 BlueLeft1, BlueLeft2, BlueRight1, BlueRight2;
Sprite10 RedUp1, RedUp2, RedDown1, RedDown2;
Sprite10 RedLeft1, RedLeft2, RedRight1, RedRight2;
Sprite10 BlockSprite;
Sprite10 HatchFrame1, HatchFrame2, HatchFrame3, HatchFrame4, HatchFrame5;

namespace {

constexpr int RangeCheckError = 201;

// The file is nothing but (x, y, colour) groups. The end test follows every read, so blanks
// after the last number make one more read, which gives 0.
template <int S>
void LoadSprite(std::string_view file_name, Sprite<S>& sprite) {
    // Pixels the file does not name stay transparent, and nothing of an earlier load is left.
    std::memset(sprite.pixels, 0, sizeof sprite.pixels);
    pc::TextFile file;
    pc::Assign(file, file_name);
    pc::Reset(file);
    int position = 0;
    uint8_t x = 0;
    uint8_t y = 0;
    // A group cut short by the end of the file is dropped, since only the third number stores a
    // pixel.
    do {
        ++position;
        const uint8_t value = uint8_t(pc::ReadInteger(file));   // the low 8 bits
        if (position == 1) {
            x = value;
        } else if (position == 2) {
            y = value;
        } else {
            // Both are tested, since a bad y alone can still hit the array: with S = 10, x = 0 and
            // y = 12 give index 12, which is column 1, row 2. A negative number fails too, as -1
            // has become 255.
            if (x >= S || y >= S) pc::RunError(RangeCheckError, file_name);
            sprite.pixels[S * x + y] = value;
            position = 0;
        }
    } while (!pc::Eof(file));
    pc::Close(file);
    PrepareSprite(sprite);
}

// Turns columns into rows: with S = 10, column 3, row 2 is read from pixels[32] and goes to
// colours[2][3]. Where keep is FFh the colour is 0, and Blend relies on that pairing.
template <int S>
void Prepare(Sprite<S>& sprite) {
    for (int y = 0; y < S; ++y) {
        for (int x = 0; x < S; ++x) {
            const uint8_t colour = sprite.pixels[S * x + y];
            sprite.colours[y][x] = colour;
            sprite.keep[y][x] = colour == 0 ? 0xFF : 0x00;
        }
        // For S = 10, bytes 10 to 15 get colour 0 and keep FFh, so a 16-byte move puts back what
        // the target had there.
        for (int x = 0; x < 16; ++x) {
            sprite.wide_colours[y][x] = x < S ? sprite.colours[y][x] : 0x00;
            sprite.wide_keep[y][x] = x < S ? sprite.keep[y][x] : 0xFF;
        }
    }
}

// Out of line, so that the row form's path, which nearly every sprite takes, keeps its few
// values in registers without saving any first.
template <int S>
[[gnu::noinline]] void DrawPixels(const Sprite<S>& sprite, int16_t x, int16_t y, uint8_t* target) {
    for (int column = 0; column < S; ++column) {
        for (int row = 0; row < S; ++row) {
            const uint8_t colour = sprite.pixels[S * column + row];
            // PutPixel checks the byte index, not the column: at x = -3, y = 5, column 0 goes to
            // byte 1597, which is row 4, column 317.
            if (colour != 0) PutPixel(int16_t(x + column), int16_t(y + row), colour, target);
        }
    }
}

// Bytes of the target where keep is 0 take the colour; the others stay. Word is a whole
// number of bytes read and written in one move.
template <typename Word>
inline void Blend(uint8_t* target, const uint8_t* colours, const uint8_t* keep) {
    Word t, c, k;
    std::memcpy(&t, target, sizeof t);
    std::memcpy(&c, colours, sizeof c);
    std::memcpy(&k, keep, sizeof k);
    // Each byte is settled on its own, so byte order does not matter: keep FFh with colour 0
    // leaves the target's byte, keep 0 with colour 5 gives 5.
    t = Word((t & k) | c);
    std::memcpy(target, &t, sizeof t);
}

template <int S>
void DrawRows(const Sprite<S>& sprite, uint8_t* target) {
    for (int row = 0; row < S; ++row, target += ScreenWidth) {
        const uint8_t* colours = sprite.colours[row];
        const uint8_t* keep = sprite.keep[row];
        int x = 0;
        // A row of 10 takes a move of 8 and one of 2; a row of 6 takes one of 4 and one of 2.
        for (; x + 8 <= S; x += 8) Blend<uint64_t>(target + x, colours + x, keep + x);
        if (x + 4 <= S) {
            Blend<uint32_t>(target + x, colours + x, keep + x);
            x += 4;
        }
        if (x + 2 <= S) {
            Blend<uint16_t>(target + x, colours + x, keep + x);
            x += 2;
        }
        if (x < S) Blend<uint8_t>(target + x, colours + x, keep + x);
    }
}

#ifdef KORVELT_MASKED_ROWS
// Compiled for the masked moves on its own, so the code around it still runs on a processor
// without them.
template <int S>
[[gnu::target("avx512bw,avx512vl")]] void DrawMaskedRows(const Sprite<S>& sprite, uint8_t* target) {
    DrawMaskedRowsInline(sprite, target);
}
#endif

}  // namespace

bool MaskedRowMovesAvailable() {
#ifdef KORVELT_MASKED_ROWS
    // The CPUID bits, and the system saving the 512-bit state, as libgcc reads them.
    __builtin_cpu_init();
    // Both are needed: BW gives the masks for bytes, VL the 128-bit form of the move.
    return __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
#else
    return false;
#endif
}

bool MaskedRowMoves = MaskedRowMovesAvailable();

void DrawSpriteMaskedRows(const Sprite6& sprite, uint8_t* at) {
#ifdef KORVELT_MASKED_ROWS
    DrawMaskedRows(sprite, at);
#else
    DrawRows(sprite, at);
#endif
}

void DrawSpriteMaskedRows(const Sprite10& sprite, uint8_t* at) {
#ifdef KORVELT_MASKED_ROWS
    DrawMaskedRows(sprite, at);
#else
    DrawRows(sprite, at);
#endif
}

void LoadSprite6(std::string_view file_name, Sprite6& sprite) { LoadSprite(file_name, sprite); }

void LoadSprite10(std::string_view file_name, Sprite10& sprite) { LoadSprite(file_name, sprite); }

void PrepareSprite(Sprite6& sprite) { Prepare(sprite); }

void PrepareSprite(Sprite10& sprite) { Prepare(sprite); }

void DrawSpriteRows(const Sprite6& sprite, uint8_t* at) { DrawRows(sprite, at); }

void DrawSpriteRows(const Sprite10& sprite, uint8_t* at) { DrawRows(sprite, at); }

void DrawSpritePixels(const Sprite6& sprite, int16_t x, int16_t y, uint8_t* target) {
    DrawPixels(sprite, x, y, target);
}

void DrawSpritePixels(const Sprite10& sprite, int16_t x, int16_t y, uint8_t* target) {
    DrawPixels(sprite, x, y, target);
}

// Five 6x6 sprites, then thirty 10x10 ones. Loading again replaces the old images.
void LoadSprites() {
    LoadSprite6("gfx\\bomba.imm", MineSprite);
    LoadSprite6("gfx\\sparosin.imm", ShotLeft);
    LoadSprite6("gfx\\sparodex.imm", ShotRight);
    LoadSprite6("gfx\\sparogiu.imm", ShotDown);
    LoadSprite6("gfx\\sparosu.imm", ShotUp);
    LoadSprite10("gfx\\nemsu1.imm", InsectUp1);
    LoadSprite10("gfx\\nemsu2.imm", InsectUp2);
    LoadSprite10("gfx\\nemgiu1.imm", InsectDown1);
    LoadSprite10("gfx\\nemgiu2.imm", InsectDown2);
    LoadSprite10("gfx\\nemsin1.imm", InsectLeft1);
    LoadSprite10("gfx\\nemsin2.imm", InsectLeft2);
    LoadSprite10("gfx\\nemdex1.imm", InsectRight1);
    LoadSprite10("gfx\\nemdex2.imm", InsectRight2);
    LoadSprite10("gfx\\p1su1.imm", BlueUp1);
    LoadSprite10("gfx\\p1su2.imm", BlueUp2);
    LoadSprite10("gfx\\p1giu1.imm", BlueDown1);
    LoadSprite10("gfx\\p1giu2.imm", BlueDown2);
    LoadSprite10("gfx\\p1sin1.imm", BlueLeft1);
    LoadSprite10("gfx\\p1sin2.imm", BlueLeft2);
    LoadSprite10("gfx\\p1dex1.imm", BlueRight1);
    LoadSprite10("gfx\\p1dex2.imm", BlueRight2);
    LoadSprite10("gfx\\p2su1.imm", RedUp1);
    LoadSprite10("gfx\\p2su2.imm", RedUp2);
    LoadSprite10("gfx\\p2giu1.imm", RedDown1);
    LoadSprite10("gfx\\p2giu2.imm", RedDown2);
    LoadSprite10("gfx\\p2sin1.imm", RedLeft1);
    LoadSprite10("gfx\\p2sin2.imm", RedLeft2);
    LoadSprite10("gfx\\p2dex1.imm", RedRight1);
    LoadSprite10("gfx\\p2dex2.imm", RedRight2);
    LoadSprite10("gfx\\blocco.imm", BlockSprite);
    LoadSprite10("gfx\\quadr1.imm", HatchFrame1);
    LoadSprite10("gfx\\quadr2.imm", HatchFrame2);
    LoadSprite10("gfx\\quadr3.imm", HatchFrame3);
    LoadSprite10("gfx\\quadr4.imm", HatchFrame4);
    LoadSprite10("gfx\\quadr5.imm", HatchFrame5);
}
