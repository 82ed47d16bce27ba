// Extended memory through the XMS driver: found by INT 2Fh, then far calls into its entry.
#pragma once
#include <cstdint>

#include "platform/memory.h"

// The interface's state: the driver's entry, set by XMSInit, and the move structure in
// conventional memory, made at the first move.
struct XMSInterface {
    pc::FarPtr XMSDriver;
    uint8_t* MoveStruct = nullptr;
};
extern XMSInterface ExtendedMemory;

bool XMSPresent();
bool XMSInit();
uint16_t XMSFreeKB();                                   // total free, not the largest block
bool XMSAllocate(uint16_t size_kb, uint16_t& handle);   // handle stored even on failure
bool XMSReallocate(uint16_t handle, uint16_t size_kb);  // contents kept
void XMSFree(uint16_t handle);
// Copies length bytes (even) between blocks; handle 0 means conventional memory, whose
// offset is then a segment:offset far pointer (segment in the high word).
void XMSMove(uint32_t length, uint16_t source_handle, uint32_t source_offset,
             uint16_t dest_handle, uint32_t dest_offset);

// A far pointer as the 32-bit offset of a handle-0 move.
inline uint32_t ConventionalOffset(const void* p) {
    const pc::FarPtr far = pc::FarOf(p);
    return (uint32_t(far.segment) << 16) | far.offset;
}
