// Sprite files (.imm): the bytes become gfx\fuzz.imm and are loaded as a 6x6 and as a
// 10x10 sprite into guarded storage. Each load must match an independent reading of the
// groups (the same pixels, or the same run-time error: 106 for a bad number, 201 for a
// coordinate outside the sprite), write nothing beside the sprite, and ignore whatever
// follows a byte 1Ah; the row form the drawing uses must hold the same image. A sprite drawn
// at the screen's corner touches only its own 10x10, and one drawn inside writes what the
// pixel-by-pixel rule writes.
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "graphics/sprites.h"
#include "text_numbers.h"

namespace {

constexpr int kRangeCheck = 201;
constexpr const char* kDosName = "gfx\\fuzz.imm";
constexpr const char* kHostName = "gfx/fuzz.imm";

struct Expected {
    int code = -1;   // -1: loaded
    uint8_t pixels[Sprite10Size * Sprite10Size] = {};
};

Expected Model(std::string_view bytes, int size) {
    Expected expected;
    fuzz::TextNumbers numbers(bytes);
    int position = 0;
    uint8_t x = 0, y = 0;
    do {
        ++position;
        int32_t value = 0;
        if (!numbers.Next(value)) {
            expected.code = numbers.error();
            return expected;
        }
        const uint8_t low = uint8_t(value);
        if (position == 1) {
            x = low;
        } else if (position == 2) {
            y = low;
        } else {
            if (x >= size || y >= size) {
                expected.code = kRangeCheck;
                return expected;
            }
            expected.pixels[size * x + y] = low;
            position = 0;
        }
    } while (!numbers.AtEnd());
    return expected;
}

template <int S>
int Load(fuzz::GuardedValue<Sprite<S>>& sprite) {
    sprite.Reset();
    // Stale contents must not survive: the loader clears the sprite first.
    std::memset(&sprite.value, 0x5A, sizeof sprite.value);
    return fuzz::RunProgram(
        [&] {
            if constexpr (S == Sprite6Size) {
                LoadSprite6(kDosName, sprite.value);
            } else {
                LoadSprite10(kDosName, sprite.value);
            }
        },
        {fuzz::kInvalidNumber, kRangeCheck});
}

// The row form the fast drawing copies from holds the same image as the pixels.
template <int S>
bool RowsMatch(const Sprite<S>& sprite) {
    for (int x = 0; x < S; ++x) {
        for (int y = 0; y < S; ++y) {
            const uint8_t colour = sprite.pixels[S * x + y];
            if (sprite.colours[y][x] != colour || sprite.keep[y][x] != (colour == 0 ? 0xFF : 0x00)) return false;
        }
    }
    return true;
}

template <int S>
void Check(std::string_view bytes) {
    fuzz::GuardedValue<Sprite<S>> sprite;
    const int code = Load(sprite);
    FUZZ_CHECK(sprite.Intact(), "a byte beside the sprite changed: " + fuzz::Printable(bytes));
    const Expected expected = Model(bytes, S);
    FUZZ_CHECK(code == expected.code, "exit " + std::to_string(code) + ", expected " +
                                          std::to_string(expected.code) + ": " +
                                          fuzz::Printable(bytes));
    if (code == -1) {
        FUZZ_CHECK(std::memcmp(sprite.value.pixels, expected.pixels, S * S) == 0,
                   "pixels differ: " + fuzz::Printable(bytes));
        FUZZ_CHECK(RowsMatch(sprite.value), "the row form differs from the pixels: " + fuzz::Printable(bytes));
    }
}

// Drawn at (310, 190), a 10x10 sprite lands on the last ten columns of the last ten rows;
// drawn wholly inside, row by row, it writes what the pixel-by-pixel rule writes.
void CheckDraws() {
    fuzz::GuardedValue<Sprite10> sprite;
    if (Load(sprite) != -1) return;
    constexpr uint8_t kBackground = 0xEE;
    fuzz::GuardedBuffer target(64000, kBackground);
    DrawSprite10(sprite.value, 310, 190, target.data());
    FUZZ_CHECK(target.Intact(), "drawing wrote beside the buffer");
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            const uint8_t pixel = target.data()[320 * y + x];
            if (x >= 310 && y >= 190) {
                const uint8_t colour = sprite.value.pixels[10 * (x - 310) + (y - 190)];
                FUZZ_CHECK(pixel == (colour != 0 ? colour : kBackground), "corner pixel");
            } else {
                FUZZ_CHECK(pixel == kBackground, "a pixel outside the corner changed");
            }
        }
    }
    fuzz::GuardedBuffer by_pixels(64000, kBackground);
    DrawSprite10(sprite.value, 100, 50, target.data());
    DrawSpritePixels(sprite.value, 310, 190, by_pixels.data());
    DrawSpritePixels(sprite.value, 100, 50, by_pixels.data());
    FUZZ_CHECK(std::memcmp(target.data(), by_pixels.data(), 64000) == 0, "row drawing differs from pixel drawing");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    fuzz::WriteGameFile(kHostName, bytes);
    fuzz::BootedPc machine;
    Check<Sprite6Size>(bytes);
    Check<Sprite10Size>(bytes);
    CheckDraws();
    // What follows an end-of-data byte is never read.
    fuzz::WriteGameFile(kHostName, std::string(bytes) + "\x1A" + "x\x1A-9z");
    Check<Sprite10Size>(bytes);
    return 0;
}
