// DOS's INT 21h services for the program: vectors, time of day, version, program end. (The
// multiplex interrupt INT 2Fh belongs to the XMS driver, platform/xms.h.)
#pragma once
#include <cstdint>

#include "platform/memory.h"

namespace pc {

constexpr uint8_t kVectorDos = 0x21;

// INT 21h functions (AH).
constexpr uint8_t kDosSetVector = 0x25;   // AL vector, DS:DX handler
constexpr uint8_t kDosGetTime = 0x2C;     // CH hour, CL minute, DH second, DL hundredths
constexpr uint8_t kDosGetVersion = 0x30;  // AL major, AH minor
constexpr uint8_t kDosGetVector = 0x35;   // AL vector -> ES:BX
constexpr uint8_t kDosExit = 0x4C;        // AL exit code

constexpr uint8_t kDosVersionMajor = 6, kDosVersionMinor = 22;

void DosServicesInstall();   // vector 21h

// A program's way to the vector table: INT 21h function 35h and function 25h.
FarPtr GetInterruptVector(uint8_t vector);
void SetInterruptVector(uint8_t vector, FarPtr entry);

}  // namespace pc
