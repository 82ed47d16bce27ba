// The display as the PC shows it to its host: the mode, the 320x200 picture or the 80x25
// text cells, the palette and the text cursor. A view points into the PC's own memory, so
// it shows what the display holds now; the PC hands the host a new one whenever the mode,
// the text or the cursor changes, and with every frame.
#pragma once
#include <cstdint>

namespace pc {

constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 200;
constexpr uint32_t kScreenBytes = 64000;

constexpr int kTextColumns = 80;
constexpr int kTextRows = 25;
struct TextCell { uint8_t ch; uint8_t attr; };   // colour in the low nibble, background in bits 4-6

enum class DisplayMode : uint8_t { Text, Graphics };

struct DisplayView {
    DisplayMode mode = DisplayMode::Text;
    const uint8_t* pixels = nullptr;           // Graphics: kScreenBytes palette indices
    const TextCell* cells = nullptr;           // Text: kTextRows x kTextColumns
    const uint8_t (*palette)[3] = nullptr;     // 256 entries of 6-bit DAC values
    int cursor_x = 0, cursor_y = 0;            // Text: the cursor's cell
};

}  // namespace pc
