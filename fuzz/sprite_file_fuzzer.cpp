// Sprite files (.imm): the bytes become gfx\fuzz.imm and are loaded as a 6x6 and as a
// 10x10 sprite into guarded storage. Each load must match an independent reading of the
// groups (the same pixels, or the same run-time error: 106 for a bad number, 201 for a
// coordinate outside the sprite), write nothing beside the sprite, and ignore whatever
// follows a byte 1Ah. A sprite drawn at the screen's corner touches only its own 10x10.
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

template <size_t N>
int Load(fuzz::Guarded<N>& sprite) {
    sprite.Reset();
    // Stale contents must not survive: the loader clears the sprite first.
    std::memset(sprite.value, 0x5A, N);
    return fuzz::RunProgram(
        [&] {
            if constexpr (N == Sprite6Size * Sprite6Size) {
                LoadSprite6(kDosName, sprite.value);
            } else {
                LoadSprite10(kDosName, sprite.value);
            }
        },
        {fuzz::kInvalidNumber, kRangeCheck});
}

template <size_t N>
void Check(std::string_view bytes, int size) {
    fuzz::Guarded<N> sprite;
    const int code = Load(sprite);
    FUZZ_CHECK(sprite.Intact(), "a byte beside the sprite changed: " + fuzz::Printable(bytes));
    const Expected expected = Model(bytes, size);
    FUZZ_CHECK(code == expected.code, "exit " + std::to_string(code) + ", expected " +
                                          std::to_string(expected.code) + ": " +
                                          fuzz::Printable(bytes));
    if (code == -1) {
        FUZZ_CHECK(std::memcmp(sprite.value, expected.pixels, N) == 0,
                   "pixels differ: " + fuzz::Printable(bytes));
    }
}

// Drawn at (310, 190), a 10x10 sprite lands on the last ten columns of the last ten rows.
void CheckCornerDraw() {
    fuzz::Guarded<Sprite10Size * Sprite10Size> sprite;
    if (Load(sprite) != -1) return;
    constexpr uint8_t kBackground = 0xEE;
    fuzz::GuardedBuffer target(64000, kBackground);
    DrawSprite10(sprite.value, 310, 190, target.data());
    FUZZ_CHECK(target.Intact(), "drawing wrote beside the buffer");
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            const uint8_t pixel = target.data()[320 * y + x];
            if (x >= 310 && y >= 190) {
                const uint8_t colour = sprite.value[10 * (x - 310) + (y - 190)];
                FUZZ_CHECK(pixel == (colour != 0 ? colour : kBackground), "corner pixel");
            } else {
                FUZZ_CHECK(pixel == kBackground, "a pixel outside the corner changed");
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    fuzz::WriteGameFile(kHostName, bytes);
    fuzz::BootedPc machine;
    Check<Sprite6Size * Sprite6Size>(bytes, Sprite6Size);
    Check<Sprite10Size * Sprite10Size>(bytes, Sprite10Size);
    CheckCornerDraw();
    // What follows an end-of-data byte is never read.
    fuzz::WriteGameFile(kHostName, std::string(bytes) + "\x1A" + "x\x1A-9z");
    Check<Sprite10Size * Sprite10Size>(bytes, Sprite10Size);
    return 0;
}
