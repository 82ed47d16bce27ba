// The 8042 keyboard controller: data port 60h, status port 64h. The host feeds set-1
// scan code bytes; each byte, once it is in the output buffer, raises IRQ 1.
#pragma once
#include <cstdint>

namespace pc {

constexpr uint16_t kKeyboardData = 0x60;
constexpr uint16_t kKeyboardStatus = 0x64;
constexpr uint8_t kKeyboardIrq = 1;

void KeyboardControllerInstall();
// A byte from the keyboard. Queued; moved into the output buffer one at a time.
void KeyboardFeed(uint8_t scan_byte);
bool KeyboardBytesWaiting();
// Moves the next queued byte into the output buffer when it is free, raising IRQ 1.
// Called at delivery points.
void KeyboardPump();

}  // namespace pc
