// The XMS calls: AH holds the function, the other registers as the driver expects them.
#include "sound/xms.h"

#include "platform/interrupts.h"
#include "platform/xms.h"

XMSInterface ExtendedMemory;

namespace {

// The move structure lives in conventional memory, where the driver reads it through DS:SI.

// Low byte first (the compiler merges the byte stores into one on a little-endian host).
void Put16(uint8_t* at, uint16_t v) {
    at[0] = uint8_t(v);
    at[1] = uint8_t(v >> 8);
}
void Put32(uint8_t* at, uint32_t v) {
    Put16(at, uint16_t(v));
    Put16(at + 2, uint16_t(v >> 16));
}

pc::Registers Call(uint8_t function, pc::Registers r = {}) {
    r.SetAH(function);
    pc::CallFar(ExtendedMemory.XMSDriver, r);
    return r;
}

}  // namespace

bool XMSPresent() {
    pc::Registers r;
    r.ax = pc::kXmsInstalledCheck;
    pc::Intr(pc::kVectorMultiplex, r);
    return r.al() == pc::kXmsInstalled;
}

bool XMSInit() {
    if (!XMSPresent()) return false;
    pc::Registers r;
    r.ax = pc::kXmsGetEntry;
    pc::Intr(pc::kVectorMultiplex, r);
    ExtendedMemory.XMSDriver = pc::FarPtr{r.bx, r.es};
    if (ExtendedMemory.MoveStruct == nullptr) ExtendedMemory.MoveStruct = pc::GetMem(pc::kXmsMoveSize);
    return true;
}

uint16_t XMSFreeKB() { return Call(pc::kXmsQueryFree).dx; }

bool XMSAllocate(uint16_t size_kb, uint16_t& handle) {
    pc::Registers r;
    r.dx = size_kb;
    r = Call(pc::kXmsAllocate, r);
    handle = r.dx;
    return r.ax == 1;
}

bool XMSReallocate(uint16_t handle, uint16_t size_kb) {
    pc::Registers r;
    r.dx = handle;
    r.bx = size_kb;
    return Call(pc::kXmsReallocate, r).ax == 1;
}

void XMSFree(uint16_t handle) {
    pc::Registers r;
    r.dx = handle;
    Call(pc::kXmsFree, r);
}

void XMSMove(uint32_t length, uint16_t source_handle, uint32_t source_offset,
             uint16_t dest_handle, uint32_t dest_offset) {
    Put32(ExtendedMemory.MoveStruct + pc::kXmsMoveLength, length);
    Put16(ExtendedMemory.MoveStruct + pc::kXmsMoveSrcHandle, source_handle);
    Put32(ExtendedMemory.MoveStruct + pc::kXmsMoveSrcOffset, source_offset);
    Put16(ExtendedMemory.MoveStruct + pc::kXmsMoveDstHandle, dest_handle);
    Put32(ExtendedMemory.MoveStruct + pc::kXmsMoveDstOffset, dest_offset);
    const pc::FarPtr at = pc::FarOf(ExtendedMemory.MoveStruct);
    pc::Registers r;
    r.ds = at.segment;
    r.si = at.offset;
    Call(pc::kXmsMove, r);
}

