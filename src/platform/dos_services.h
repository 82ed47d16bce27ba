// DOS's INT 21h services for the program (vectors, time of day, version, program end) and
// the multiplex interrupt INT 2Fh, which answers "not installed" until a driver takes it.
#pragma once
#include <cstdint>

#include "platform/memory.h"

namespace pc {

constexpr uint8_t kVectorDos = 0x21;
constexpr uint8_t kVectorMultiplex = 0x2F;

// INT 21h functions (AH).
constexpr uint8_t kDosSetVector = 0x25;   // AL vector, DS:DX handler
constexpr uint8_t kDosGetTime = 0x2C;     // CH hour, CL minute, DH second, DL hundredths
constexpr uint8_t kDosGetVersion = 0x30;  // AL major, AH minor
constexpr uint8_t kDosGetVector = 0x35;   // AL vector -> ES:BX
constexpr uint8_t kDosExit = 0x4C;        // AL exit code

constexpr uint8_t kDosVersionMajor = 6, kDosVersionMinor = 22;

// INT 2Fh: AX = 4300h asks whether an XMS driver is installed (AL = 80h if so).
constexpr uint16_t kMultiplexXmsCheck = 0x4300;

void DosServicesInstall();   // vectors 21h and 2Fh

// A program's way to the vector table: INT 21h function 35h and function 25h.
FarPtr GetInterruptVector(uint8_t vector);
void SetInterruptVector(uint8_t vector, FarPtr entry);

}  // namespace pc
