// The 8042 keyboard controller: data port 60h, status port 64h. The host feeds set-1
// scan code bytes; each byte, once it is in the output buffer, raises IRQ 1. The next
// queued byte is loaded only when the output buffer has been read and the IRQ of the
// previous byte has been taken, so every byte gets its own interrupt. Port 60h reads the
// last byte loaded, also outside the interrupt and also when read again.
#pragma once
#include <cstdint>

namespace pc {

constexpr uint16_t kKeyboardData = 0x60;
constexpr uint16_t kKeyboardStatus = 0x64;
constexpr uint8_t kKeyboardIrq = 1;
constexpr uint8_t kKeyboardStatusOutputFull = 0x01;
constexpr uint8_t kKeyboardStatusSystem = 0x04;

// Registers the two ports and, as its step at delivery points, the move of the next queued
// byte into the output buffer when that is free, raising IRQ 1.
void KeyboardControllerInstall();
// A byte from the keyboard. Queued; moved into the output buffer one at a time. Bytes
// beyond the queue's room are lost, as a full keyboard buffer loses them.
void KeyboardFeed(uint8_t scan_byte);
bool KeyboardBytesWaiting();

}  // namespace pc
