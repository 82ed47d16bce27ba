// The PC's address space: 1 MiB of bytes, far pointers, and the program's heap.
#pragma once
#include <cstdint>

namespace pc {

constexpr uint32_t kMemorySize = 0x100000;
constexpr uint16_t kVideoSegment = 0xA000;        // mode 13h frame buffer, A000:0000
constexpr uint32_t kHeapBase = 0x10000;           // the heap starts at 1000:0000
constexpr uint32_t kHeapLimit = 0xA0000;          // and ends below the video window

// The whole first megabyte. Linear address = segment * 16 + offset.
extern uint8_t Mem[kMemorySize];

struct FarPtr {
    uint16_t offset = 0;
    uint16_t segment = 0;
    constexpr uint32_t Linear() const { return (uint32_t(segment) << 4) + offset; }
    constexpr bool IsNull() const { return offset == 0 && segment == 0; }
    constexpr bool operator==(const FarPtr&) const = default;
};

// segment:offset with the offset below 16, as Turbo Pascal's heap hands them out.
inline FarPtr NormalisedFar(uint32_t linear) {
    linear &= kMemorySize - 1;   // the 8086 wraps at 1 MiB
    return FarPtr{uint16_t(linear & 0x0F), uint16_t(linear >> 4)};
}
// Pointer into Mem for a far pointer or linear address (wrapping at 1 MiB like the 8086).
inline uint8_t* LinearPtr(uint32_t linear) { return &Mem[linear & (kMemorySize - 1)]; }
uint8_t* Ptr(FarPtr p);   // tests only: inspection.cpp
// Linear address of a pointer that points into Mem. Inline, as the two below: a driver
// call's every move passes its structure's far address.
inline uint32_t LinearOf(const void* p) {
    return uint32_t(static_cast<const uint8_t*>(p) - Mem) & (kMemorySize - 1);
}
inline FarPtr FarOf(const void* p) { return NormalisedFar(LinearOf(p)); }

// First-fit heap over [kHeapBase, kHeapBase + size). A request that no free block can hold
// is run-time error 203 (heap overflow). Blocks are rounded up to 8 bytes as TP's heap does.
void HeapReset(uint32_t size_bytes);
uint8_t* GetMem(uint32_t size);
void FreeMem(uint8_t* block, uint32_t size);
// Total free bytes and the largest free block. (tests only: inspection.cpp)
uint32_t MemAvail();
uint32_t MaxAvail();

// Clears the address space (tests and boot).
void MemoryReset();

}  // namespace pc
