// What the tests and the benchmarks ask of the PC's devices and services and the program
// never does: not part of the program (the testing library holds it).
#include "platform/bios.h"
#include "platform/console.h"
#include "platform/device_state.h"
#include "platform/dma.h"
#include "platform/interrupts.h"
#include "platform/memory.h"
#include "platform/pic.h"
#include "platform/sound_blaster.h"
#include "platform/xms.h"

namespace pc {

namespace {

// Linear address of segment 0040h, offset 0017h (0x400 + 0x17), in the BIOS data area.
constexpr uint32_t kBdaShiftState = 0x417;

// The range test comes first, so the table is never indexed by a handle above kXmsHandles; handle
// 0 counts as not in use.
bool XmsHandleInUse(uint16_t handle) { return handle >= 1 && handle <= kXmsHandles && XMS.blocks[handle].used; }

}  // namespace

uint8_t BiosShiftState() { return Mem[kBdaShiftState]; }

// The mask keeps the index within 0 to 7 by wrapping: channel 9 reads channel 1.
bool DmaMasked(uint8_t channel) { return Dma.channels[channel & 7].masked; }
const DmaChannelState& DmaChannel(uint8_t channel) { return Dma.channels[channel & 7]; }

bool InterruptsEnabled() { return Cpu.enabled; }

bool IrqInService(uint8_t irq) {
    if (irq < 8) return (Pic.master.isr & (1 << irq)) != 0;
    if (irq < 16) return (Pic.slave.isr & (1 << (irq - 8))) != 0;
    return false;
}

uint8_t PicMask(bool slave) { return slave ? Pic.slave.imr : Pic.master.imr; }

// A pending scan answers at once, with no delivery point. Otherwise interrupts are served first,
// so that a byte still in the keyboard controller can reach its handler before the BIOS is asked.
bool KeyPressed() {
    if (Con.pending_scan != 0) return true;
    ServiceInterrupts();
    return BiosKeyWaiting();
}

uint8_t* Ptr(FarPtr p) { return LinearPtr(p.Linear()); }

// A sum over the free list, so one allocation of this size may not fit: free pieces of 100 and 300
// bytes give 400 here but 300 from MaxAvail.
uint32_t MemAvail() {
    uint32_t total = 0;
    for (int i = 0; i < Heap.free_count; ++i) total += Heap.free_list[i].size;
    return total;
}

uint32_t MaxAvail() {
    uint32_t largest = 0;
    for (int i = 0; i < Heap.free_count; ++i) {
        if (Heap.free_list[i].size > largest) largest = Heap.free_list[i].size;
    }
    return largest;
}

// Copies the fields as they stand and serves no interrupts first, so the card is not brought up to
// the host's present.
SoundBlasterStatus SoundBlasterInspect() {
    SoundBlasterStatus s;
    s.present = SB.present;
    s.transferring = SB.transferring;
    s.sixteen_bit = SB.sixteen;
    s.auto_init = SB.auto_init;
    s.paused = SB.paused;
    s.speaker = SB.speaker;
    s.rate_hz = SB.rate_hz;
    s.block_samples = SB.block_samples;
    s.blocks_done = SB.blocks_done;
    return s;
}

uint8_t* XmsBlockData(uint16_t handle) { return XmsHandleInUse(handle) ? XMS.blocks[handle].data.data() : nullptr; }

// 0 can mean a handle not in use as well as a block of size zero.
uint32_t XmsBlockKB(uint16_t handle) { return XmsHandleInUse(handle) ? XMS.blocks[handle].size_kb : 0; }

}  // namespace pc
