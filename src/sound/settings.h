// The sound card's settings, read from the BLASTER environment variable.
#pragma once
#include <cstdint>
#include <string_view>

struct SoundCardSettingsRecord {
    uint16_t BaseIO = 255;   // hexadecimal after A
    uint8_t IRQ = 255;       // decimal after I
    uint8_t DMA8 = 255;      // decimal after D
    uint8_t DMA16 = 255;     // decimal after H; 255 = absent, play through DMA8
};

extern SoundCardSettingsRecord SoundCardSettings;

// Fills all four fields (255 where absent or not a number); true when A, I and D are usable.
bool ReadBlasterSettings();
// The number after the first occurrence of letter, up to the next space; 255 when the letter
// is missing or the value is not a number. The low 16 bits of the number otherwise.
int16_t BlasterField(std::string_view text, char letter, bool hexadecimal);
