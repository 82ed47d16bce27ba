// The BIOS: keyboard services (the INT 9 handler with its 16-entry ring, INT 16h) and the
// video service INT 10h (modes 13h and 3).
#pragma once
#include <cstdint>

namespace pc {

constexpr uint8_t kVectorKeyboardIrq = 0x09;
constexpr uint8_t kVectorVideo = 0x10;
constexpr uint8_t kVectorKeyboardService = 0x16;

// Shift-state bits of the BIOS data area byte at 0040:0017.
constexpr uint8_t kShiftRight = 0x01, kShiftLeft = 0x02, kCtrl = 0x04, kAlt = 0x08;

void BiosInstall();   // vectors 09h, 10h, 16h, 1Bh

// The ring: 16 entries of (scan << 8 | char); one slot stays empty, so it holds 15 keys.
bool BiosKeyWaiting();
uint16_t BiosPeekKey();
uint8_t BiosShiftState();
// Set by the INT 9 handler on Ctrl-Break; read and cleared by the console.
bool BiosTakeBreak();

// Translation of one make code with the shift state, US layout: (scan << 8) | char,
// 0 when the key gives nothing. Exposed for tests.
uint16_t BiosTranslate(uint8_t scan, bool extended, uint8_t shift_state);

// Video state.
uint8_t VideoMode();   // 03h or 13h

}  // namespace pc
