// The BIOS: keyboard services (the INT 9 handler with its 16-entry ring, INT 16h), the
// video service INT 10h (modes 13h and 3) and the handlers every unused vector points at.
//
// The keyboard state lives in the BIOS data area at segment 40h as on the PC: the shift
// state at 0040:0017, the ring's head and tail at 001Ah/001Ch, its 16 words at 001Eh.
//
// Ctrl-Break is Ctrl held with the Pause/Break key (E0 46) or with Scroll Lock (46). It
// empties the ring, leaves a 0000h word in it, sets the break flag and calls INT 1Bh. A
// host sends it as 1D E0 46 E0 C6 9D (Ctrl down, Break down and up, Ctrl up).
#pragma once
#include <cstdint>

namespace pc {

constexpr uint8_t kVectorKeyboardIrq = 0x09;
constexpr uint8_t kVectorVideo = 0x10;
constexpr uint8_t kVectorKeyboardService = 0x16;
constexpr uint8_t kVectorCtrlBreak = 0x1B;

// Shift-state bits of the BIOS data area byte at 0040:0017.
constexpr uint8_t kShiftRight = 0x01, kShiftLeft = 0x02, kCtrl = 0x04, kAlt = 0x08;
constexpr uint8_t kScrollLock = 0x10, kNumLock = 0x20, kCapsLock = 0x40, kInsert = 0x80;

// INT 16h functions.
constexpr uint8_t kKeyRead = 0x00, kKeyPeek = 0x01, kKeyShiftState = 0x02;
constexpr uint8_t kKeyReadExtended = 0x10, kKeyPeekExtended = 0x11;
// INT 10h functions and the two modes.
constexpr uint8_t kVideoSetMode = 0x00, kVideoSetCursor = 0x02, kVideoGetCursor = 0x03,
                  kVideoTeletype = 0x0E, kVideoGetMode = 0x0F;
constexpr uint8_t kModeText = 0x03, kModeGraphics = 0x13;
constexpr uint8_t kModeKeepMemory = 0x80;   // bit 7 of AL: do not clear

constexpr uint8_t kScanPrefix = 0xE0;
constexpr uint8_t kScanPausePrefix = 0xE1;
constexpr uint8_t kScanBreak = 0x46;   // with E0: Pause/Break; without: Scroll Lock
constexpr uint8_t kScanCtrl = 0x1D;

constexpr int kKeyRingEntries = 16;   // one slot stays empty: 15 keys

void BiosInstall();   // the data area, every vector, 09h, 10h, 16h, 1Bh

// The ring: 16 entries of (scan << 8 | char); one slot stays empty, so it holds 15 keys.
bool BiosKeyWaiting();
uint16_t BiosPeekKey();
// The shift-state byte of the data area. (tests only: inspection.cpp)
uint8_t BiosShiftState();
// Set by the INT 9 handler on Ctrl-Break; read and cleared by the console.
bool BiosTakeBreak();

// Translation of one make code with the shift state, US layout: (scan << 8) | char, as
// INT 16h function 00h hands it out (a grey key gives what its keypad twin gives), 0 when
// the key gives nothing there (modifiers, F11, F12 and the other enhanced-only keys).
uint16_t BiosTranslate(uint8_t scan, bool extended, uint8_t shift_state);

// Video state.
uint8_t VideoMode();   // 03h or 13h

}  // namespace pc
