// The XMS calls: AH holds the function, the other registers as the driver expects them.
#include "sound/xms.h"

#include "platform/interrupts.h"

pc::FarPtr XMSDriver;

namespace {

constexpr uint8_t MultiplexVector = 0x2F;
constexpr uint16_t InstallationCheck = 0x4300;
constexpr uint16_t GetDriverAddress = 0x4310;
constexpr uint8_t DriverInstalled = 0x80;

constexpr uint8_t QueryFreeMemory = 0x08;
constexpr uint8_t AllocateBlock = 0x09;
constexpr uint8_t FreeBlock = 0x0A;
constexpr uint8_t MoveBlock = 0x0B;
constexpr uint8_t ReallocateBlock = 0x0F;

constexpr uint32_t MoveStructSize = 16;

// The move structure lives in conventional memory, where the driver reads it through DS:SI.
uint8_t* MoveStruct = nullptr;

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
    pc::CallFar(XMSDriver, r);
    return r;
}

}  // namespace

bool XMSPresent() {
    pc::Registers r;
    r.ax = InstallationCheck;
    pc::Intr(MultiplexVector, r);
    return r.al() == DriverInstalled;
}

bool XMSInit() {
    if (!XMSPresent()) return false;
    pc::Registers r;
    r.ax = GetDriverAddress;
    pc::Intr(MultiplexVector, r);
    XMSDriver = pc::FarPtr{r.bx, r.es};
    if (MoveStruct == nullptr) MoveStruct = pc::GetMem(MoveStructSize);
    return true;
}

uint16_t XMSFreeKB() { return Call(QueryFreeMemory).dx; }

bool XMSAllocate(uint16_t size_kb, uint16_t& handle) {
    pc::Registers r;
    r.dx = size_kb;
    r = Call(AllocateBlock, r);
    handle = r.dx;
    return r.ax == 1;
}

bool XMSReallocate(uint16_t handle, uint16_t size_kb) {
    pc::Registers r;
    r.dx = handle;
    r.bx = size_kb;
    return Call(ReallocateBlock, r).ax == 1;
}

void XMSFree(uint16_t handle) {
    pc::Registers r;
    r.dx = handle;
    Call(FreeBlock, r);
}

void XMSMove(uint32_t length, uint16_t source_handle, uint32_t source_offset,
             uint16_t dest_handle, uint32_t dest_offset) {
    Put32(MoveStruct + 0, length);
    Put16(MoveStruct + 4, source_handle);
    Put32(MoveStruct + 6, source_offset);
    Put16(MoveStruct + 10, dest_handle);
    Put32(MoveStruct + 12, dest_offset);
    const pc::FarPtr at = pc::FarOf(MoveStruct);
    pc::Registers r;
    r.ds = at.segment;
    r.si = at.offset;
    Call(MoveBlock, r);
}

void XMSReset() {
    XMSDriver = pc::FarPtr{};
    MoveStruct = nullptr;
}
