// The 8259 pair: master at 20h/21h (IRQ 0-7, vectors 08h-0Fh), slave at A0h/A1h
// (IRQ 8-15, vectors 70h-77h) cascaded on IRQ 2. Masks, pending requests, in-service
// lines and end of interrupt (20h to the command port, or 60h + line for a specific one).
// Priority is fixed, line 0 highest; a line in service blocks itself and every lower line
// of its chip until its end of interrupt. The slave's requests reach the CPU through the
// master's line 2, so a slave interrupt needs an end of interrupt on both chips.
#pragma once
#include <cstdint>

namespace pc {

constexpr uint16_t kPicMasterCommand = 0x20;
constexpr uint16_t kPicMasterData = 0x21;
constexpr uint16_t kPicSlaveCommand = 0xA0;
constexpr uint16_t kPicSlaveData = 0xA1;
constexpr uint8_t kPicEndOfInterrupt = 0x20;
constexpr uint8_t kPicSpecificEndOfInterrupt = 0x60;   // + line
constexpr uint8_t kPicReadIrr = 0x0A;                  // OCW3: command port reads requests
constexpr uint8_t kPicReadIsr = 0x0B;                  // OCW3: command port reads in-service
constexpr uint8_t kPicMasterVectorBase = 0x08;
constexpr uint8_t kPicSlaveVectorBase = 0x70;
constexpr uint8_t kPicCascadeLine = 2;

void PicInstall();                 // registers the four ports; BIOS masks (all open)
void RaiseIrq(uint8_t irq);        // edge: the request stays pending until delivered
bool IrqPending(uint8_t irq);
bool IrqInService(uint8_t irq);   // tests only: inspection.cpp
// Whether a request on the line can reach the processor: its mask bit is clear and, for a
// slave line, so is the master's cascade line. (A line in service only delays it.)
bool IrqReachesCpu(uint8_t irq);
uint8_t PicMask(bool slave);   // tests only: inspection.cpp
// The vector of the highest-priority pending, unmasked, not-blocked request, marking it
// in service; -1 when there is none.
int PicAcknowledge();
// Whether any line has a request waiting, masked or not.
bool PicRequestsPending();

}  // namespace pc
