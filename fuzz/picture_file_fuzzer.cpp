// Picture files (title.dat, zelvo.dat): the bytes become fuzz.dat and are drawn at the
// game's two origins and at origins that push every pixel off the screen's edges. Each
// drawing must match an independent reading of the groups (the same screen, or run-time
// error 106 for a bad number), write nothing outside the 320x200 target, and never wrap a
// pixel that falls off one edge onto another row.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "graphics/pictures.h"
#include "text_numbers.h"

namespace {

constexpr uint32_t kScreen = 64000;
constexpr uint8_t kBackground = 0xEE;
constexpr const char* kDosName = "fuzz.dat";

struct Origin {
    int16_t x, y;
};
constexpr Origin kOrigins[] = {
    {138, 20}, {136, 170}, {0, 0}, {-200, -100}, {300, 190}, {32767, 32767}, {-32768, 5},
};

// The expected screen, or the error code the drawing stops with (-1: none).
int Model(std::string_view bytes, Origin origin, std::vector<uint8_t>& screen) {
    screen.assign(kScreen, kBackground);
    fuzz::TextNumbers numbers(bytes);
    int position = 0;
    int x = 0, y = 0;
    do {
        ++position;
        int32_t value = 0;
        if (!numbers.Next(value)) return numbers.error();
        const uint8_t low = uint8_t(value);
        if (position == 1) {
            x = origin.x + low;
        } else if (position == 2) {
            y = origin.y + low;
        } else {
            if (x >= 0 && x < 320 && y >= 0 && y < 200) screen[size_t(320 * y + x)] = low;
            position = 0;
        }
    } while (!numbers.AtEnd());
    return -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    fuzz::WriteGameFile(kDosName, bytes);
    fuzz::BootedPc machine;
    std::vector<uint8_t> expected;
    for (const Origin origin : kOrigins) {
        fuzz::GuardedBuffer target(kScreen, kBackground);
        const int code = fuzz::RunProgram([&] { LoadPicture(kDosName, origin.x, origin.y, target.data()); },
                                          {fuzz::kInvalidNumber});
        FUZZ_CHECK(target.Intact(), "a byte beside the target changed: " + fuzz::Printable(bytes));
        const int expected_code = Model(bytes, origin, expected);
        FUZZ_CHECK(code == expected_code, "exit " + std::to_string(code) + ", expected " +
                                              std::to_string(expected_code) + ": " +
                                              fuzz::Printable(bytes));
        if (code == -1) {
            FUZZ_CHECK(std::memcmp(target.data(), expected.data(), kScreen) == 0,
                       "pixels differ at origin " + std::to_string(origin.x) + "," +
                           std::to_string(origin.y) + ": " + fuzz::Printable(bytes));
        }
    }
    return 0;
}
