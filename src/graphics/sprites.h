// Sprite files and sprite drawing.
#pragma once
#include <cstdint>
#include <string_view>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
// The masked byte moves (AVX-512 BW and VL) can be compiled for where the compiler is GCC's
// kind and the processor an x86; whether this one has them is asked at start.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define KORVELT_MASKED_ROWS 1
#include <immintrin.h>
#endif

#include "graphics/video.h"

constexpr int Sprite6Size = 6;
constexpr int Sprite10Size = 10;

// A sprite of size S. pixels is the image as its file sets it, column by column: column x,
// row y at S * x + y; colour 0 is transparent. colours and keep hold the same image row by
// row, the form a sprite wholly on the screen is drawn from: colours[y][x] is the colour
// (0 where transparent), keep[y][x] FFh where the target keeps its byte and 0 where the
// sprite covers it. The loaders fill all three; whatever else sets pixels calls
// PrepareSprite afterwards. wide_colours and wide_keep are the same rows padded to 16
// bytes, kept where the sprite does not reach, for drawing a row in one 16-byte move, or
// its covered bytes alone in one masked move. The wide rows come first and each sprite
// starts a cache line, so that a sprite's rows lie on the fewest lines and on none of
// another's: packed as they fell, the frame's sprites measured slower to draw.
template <int S>
struct alignas(64) Sprite {
    uint8_t wide_colours[S][16];
    uint8_t wide_keep[S][16];
    uint8_t pixels[S * S];
    uint8_t colours[S][S];
    uint8_t keep[S][S];
};
using Sprite6 = Sprite<Sprite6Size>;
using Sprite10 = Sprite<Sprite10Size>;

extern Sprite6 MineSprite, ShotLeft, ShotRight, ShotDown, ShotUp;
extern Sprite10 InsectUp1, InsectUp2, InsectDown1, InsectDown2;
extern Sprite10 InsectLeft1, InsectLeft2, InsectRight1, InsectRight2;
extern Sprite10 BlueUp1, BlueUp2, BlueDown1, BlueDown2;
extern Sprite10 BlueLeft1, BlueLeft2, BlueRight1, BlueRight2;
extern Sprite10 RedUp1, RedUp2, RedDown1, RedDown2;
extern Sprite10 RedLeft1, RedLeft2, RedRight1, RedRight2;
extern Sprite10 BlockSprite;
extern Sprite10 HatchFrame1, HatchFrame2, HatchFrame3, HatchFrame4, HatchFrame5;

// Clear the sprite and fill it from the file's (x, y, colour) groups. A group whose x or
// y lies outside the sprite is run-time error 201.
void LoadSprite6(std::string_view file_name, Sprite6& sprite);
void LoadSprite10(std::string_view file_name, Sprite10& sprite);

// Builds colours and keep from pixels.
void PrepareSprite(Sprite6& sprite);
void PrepareSprite(Sprite10& sprite);

// The drawing rule itself: column by column, every pixel that is not 0 through PutPixel,
// which skips a byte outside the buffer.
void DrawSpritePixels(const Sprite6& sprite, int16_t x, int16_t y, uint8_t* target);
void DrawSpritePixels(const Sprite10& sprite, int16_t x, int16_t y, uint8_t* target);

// The rows of a sprite wholly on the screen, its top-left byte at `at`: each row in words
// of 8, 4, 2 and 1 bytes, so that exactly its S bytes are read and written.
void DrawSpriteRows(const Sprite6& sprite, uint8_t* at);
void DrawSpriteRows(const Sprite10& sprite, uint8_t* at);

// The same, each row in one 16-byte move: the bytes past the sprite's S are kept as they
// are, so the target ends exactly as with DrawSpriteRows. The caller sees to it that 16
// bytes from each row's start lie within the row.
template <int S>
inline void DrawSpriteWideRows(const Sprite<S>& sprite, uint8_t* at) {
#ifdef __SSE2__
    for (int row = 0; row < S; ++row, at += ScreenWidth) {
        const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const __m128i c = _mm_load_si128(reinterpret_cast<const __m128i*>(sprite.wide_colours[row]));
        const __m128i k = _mm_load_si128(reinterpret_cast<const __m128i*>(sprite.wide_keep[row]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at), _mm_or_si128(_mm_and_si128(t, k), c));
    }
#else
    DrawSpriteRows(sprite, at);
#endif
}

// The same, each row's covered bytes written alone in one masked move, which reads nothing
// of the target and touches no byte past the row's S. Only where the processor has the
// masked byte moves (AVX-512 BW and VL): see MaskedRowMoves.
void DrawSpriteMaskedRows(const Sprite6& sprite, uint8_t* at);
void DrawSpriteMaskedRows(const Sprite10& sprite, uint8_t* at);

#ifdef KORVELT_MASKED_ROWS
// DrawSpriteMaskedRows itself, inline: for a caller compiled for the masked moves (with the
// same target), so that its loop draws without a call. Each row's colours where they are not
// 0, the other bytes untouched: the row's bytes are not read first, so the move waits on
// nothing of the target. The mask is the colours' own test for 0, one instruction a row
// (past S the row's colours are 0, so nothing past it is written).
template <int S>
[[gnu::target("avx512bw,avx512vl")]] inline void DrawMaskedRowsInline(const Sprite<S>& sprite, uint8_t* at) {
    for (int row = 0; row < S; ++row, at += ScreenWidth) {
        const __m128i c = _mm_load_si128(reinterpret_cast<const __m128i*>(sprite.wide_colours[row]));
        _mm_mask_storeu_epi8(at, _mm_test_epi8_mask(c, c), c);
    }
}
#endif

// Whether this processor has the masked byte moves, as its CPUID and the system's saved
// register state tell.
bool MaskedRowMovesAvailable();
// Whether sprites wholly on the screen are drawn with DrawSpriteMaskedRows: set at start to
// MaskedRowMovesAvailable(). A test may turn it off to try the other paths; turning it on
// where they are not available is an illegal instruction.
extern bool MaskedRowMoves;

// Top-left pixel at (x, y); colour 0 leaves the target as it is. A sprite wholly on the
// screen, every pixel's byte 320 * (y + row) + x + column inside the buffer, is drawn a row
// at a time from its row form: by masked moves where the processor has them, else in one
// 16-byte move a row where 16 bytes fit in the row. One that is not goes pixel by pixel.
// Inline, so that the frame's loops draw without more than the one call.
template <int S>
inline void DrawSprite(const Sprite<S>& sprite, int16_t x, int16_t y, uint8_t* target) {
    if (x >= 0 && y >= 0 && x <= ScreenWidth - S && y <= ScreenHeight - S) {
        uint8_t* const at = target + ScreenWidth * y + x;
        if (MaskedRowMoves) DrawSpriteMaskedRows(sprite, at);
        else if (x <= ScreenWidth - 16) DrawSpriteWideRows(sprite, at);
        else DrawSpriteRows(sprite, at);
    } else {
        DrawSpritePixels(sprite, x, y, target);
    }
}
// The same with the path for a sprite wholly on the screen chosen by the caller: Masked in
// a caller compiled for the masked moves, which it takes where MaskedRowMoves is set, else
// the 16-byte moves where they fit.
template <bool Masked, int S>
inline void DrawSpriteBy(const Sprite<S>& sprite, int16_t x, int16_t y, uint8_t* target) {
    if (x >= 0 && y >= 0 && x <= ScreenWidth - S && y <= ScreenHeight - S) {
        uint8_t* const at = target + ScreenWidth * y + x;
#ifdef KORVELT_MASKED_ROWS
        if constexpr (Masked) {
            DrawMaskedRowsInline(sprite, at);
            return;
        }
#endif
        if (x <= ScreenWidth - 16) DrawSpriteWideRows(sprite, at);
        else DrawSpriteRows(sprite, at);
    } else {
        DrawSpritePixels(sprite, x, y, target);
    }
}
inline void DrawSprite6(const Sprite6& sprite, int16_t x, int16_t y, uint8_t* target) { DrawSprite(sprite, x, y, target); }
inline void DrawSprite10(const Sprite10& sprite, int16_t x, int16_t y, uint8_t* target) {
    DrawSprite(sprite, x, y, target);
}

void LoadSprites();   // all 35 sprite files, in the table's order
