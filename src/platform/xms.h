// An XMS 2.0 driver over extended memory kept beside the PC's first megabyte. INT 2Fh
// AX=4300h answers AL=80h when it is installed, AX=4310h gives its entry in ES:BX; the
// entry takes the function number in AH. Blocks are sized in kilobytes and placed in an
// address space of the configured size, so free memory can be split into pieces.
#pragma once
#include <cstdint>

namespace pc {

constexpr uint8_t kVectorMultiplex = 0x2F;
constexpr uint16_t kXmsInstalledCheck = 0x4300;
constexpr uint16_t kXmsGetEntry = 0x4310;
constexpr uint8_t kXmsInstalled = 0x80;
constexpr uint16_t kXmsSegment = 0xC800;   // where the driver's entry lives

// Entry functions (AH).
constexpr uint8_t kXmsQueryFree = 0x08;
constexpr uint8_t kXmsAllocate = 0x09;
constexpr uint8_t kXmsFree = 0x0A;
constexpr uint8_t kXmsMove = 0x0B;
constexpr uint8_t kXmsReallocate = 0x0F;

// Error codes (BL) when AX is 0.
constexpr uint8_t kXmsErrNotImplemented = 0x80;
constexpr uint8_t kXmsErrNoMemory = 0xA0;
constexpr uint8_t kXmsErrNoHandles = 0xA1;
constexpr uint8_t kXmsErrBadHandle = 0xA2;
constexpr uint8_t kXmsErrBadSourceHandle = 0xA3;
constexpr uint8_t kXmsErrBadSourceOffset = 0xA4;
constexpr uint8_t kXmsErrBadDestHandle = 0xA5;
constexpr uint8_t kXmsErrBadDestOffset = 0xA6;
constexpr uint8_t kXmsErrBadLength = 0xA7;

constexpr int kXmsHandles = 32;

// The move structure at DS:SI for function 0Bh.
constexpr uint32_t kXmsMoveLength = 0;    // 32-bit byte count, even
constexpr uint32_t kXmsMoveSrcHandle = 4;
constexpr uint32_t kXmsMoveSrcOffset = 6;
constexpr uint32_t kXmsMoveDstHandle = 10;
constexpr uint32_t kXmsMoveDstOffset = 12;
constexpr uint32_t kXmsMoveSize = 16;

// Always puts the multiplex (INT 2Fh) in place; the driver answers it only when present,
// with free_kb of free extended memory.
void XmsInstall(bool present, uint32_t free_kb);

// Bytes and size of a block; null and 0 for a handle not in use. (tests only: inspection.cpp)
uint8_t* XmsBlockData(uint16_t handle);
uint32_t XmsBlockKB(uint16_t handle);

}  // namespace pc
