// Registers, native routines at far addresses, the interrupt vector table and the one
// place where hardware interrupts are delivered.
//
// The vector table lives at 0000:0000 in Mem, four bytes per vector (offset, segment), as
// on the PC. A routine written in C++ (a BIOS service, a device driver's entry, a handler
// of the program) is given a far address by RegisterRoutine; calling that address through
// CallFar or a vector runs the routine.
#pragma once
#include <cstdint>

#include "platform/memory.h"

namespace pc {

struct Registers {
    uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, bp = 0, ds = 0, es = 0;
    uint16_t flags = 0;

    static constexpr uint16_t kCarry = 0x0001;
    static constexpr uint16_t kZero = 0x0040;

    uint8_t al() const { return uint8_t(ax); }
    uint8_t ah() const { return uint8_t(ax >> 8); }
    uint8_t bl() const { return uint8_t(bx); }
    uint8_t bh() const { return uint8_t(bx >> 8); }
    uint8_t cl() const { return uint8_t(cx); }
    uint8_t ch() const { return uint8_t(cx >> 8); }
    uint8_t dl() const { return uint8_t(dx); }
    uint8_t dh() const { return uint8_t(dx >> 8); }
    void SetAL(uint8_t v) { ax = uint16_t((ax & 0xFF00) | v); }
    void SetAH(uint8_t v) { ax = uint16_t((ax & 0x00FF) | (v << 8)); }
    void SetBL(uint8_t v) { bx = uint16_t((bx & 0xFF00) | v); }
    void SetBH(uint8_t v) { bx = uint16_t((bx & 0x00FF) | (v << 8)); }
    void SetCL(uint8_t v) { cx = uint16_t((cx & 0xFF00) | v); }
    void SetCH(uint8_t v) { cx = uint16_t((cx & 0x00FF) | (v << 8)); }
    void SetDL(uint8_t v) { dx = uint16_t((dx & 0xFF00) | v); }
    void SetDH(uint8_t v) { dx = uint16_t((dx & 0x00FF) | (v << 8)); }
    bool Carry() const { return (flags & kCarry) != 0; }
    void SetCarry(bool on) { flags = uint16_t(on ? (flags | kCarry) : (flags & ~kCarry)); }
    bool Zero() const { return (flags & kZero) != 0; }
    void SetZero(bool on) { flags = uint16_t(on ? (flags | kZero) : (flags & ~kZero)); }
};

using Routine = void (*)(Registers& regs);
using InterruptRoutine = void (*)();   // a hardware interrupt handler of the program

constexpr uint16_t kBiosSegment = 0xF000;
constexpr uint16_t kProgramCodeSegment = 0x0800;

// Gives a routine its far address; the same routine always gets the same address.
FarPtr RegisterRoutine(Routine routine, uint16_t segment = kProgramCodeSegment);
FarPtr RegisterRoutine(InterruptRoutine routine, uint16_t segment = kProgramCodeSegment);

// A far call into a registered address. An address with no routine behind it is a crash
// of the PC: run-time error 204 (invalid pointer operation) naming the address.
void CallFar(FarPtr entry, Registers& regs);
// "Call as an interrupt" (flags pushed, far call): how a handler chains to the previous one.
void CallInterruptHandler(FarPtr entry);

// The vector table itself.
FarPtr GetVector(uint8_t vector);
void SetVector(uint8_t vector, FarPtr entry);

// Software interrupt: INT n with these registers.
void Intr(uint8_t vector, Registers& regs);

// CLI / STI. While disabled, ServiceInterrupts delivers nothing.
void DisableInterrupts();
void EnableInterrupts();
bool InterruptsEnabled();   // tests only: inspection.cpp

// A device that works at delivery points registers its step there: the sound card plays
// up to the host's present, the keyboard controller loads its next byte. A step may stop
// short of now where it raises an IRQ that must be served first: after each delivered
// interrupt every step runs again with the same now. Steps run in the order they were added.
using DeviceStep = void (*)(uint64_t now_us);
// A device may also tell when its step will next do anything that a step at a later
// delivery point would not do just the same (a block ends, a byte waits): the earliest such
// time, now_us when it is now. Without one, the device is due at every point.
using DeviceDue = uint64_t (*)(uint64_t now_us);
constexpr uint64_t kNeverDue = ~uint64_t(0);
void AddDeviceStep(DeviceStep step, DeviceDue due = nullptr);
// The earliest time any device is due, or a request is pending: until then, delivery
// points may be left out (a host moving a clock of its own skips them) and nothing comes out
// different.
uint64_t DevicesDueAt(uint64_t now_us);

// The delivery point. Every platform call ends here: the devices' steps run, then each
// pending unmasked IRQ runs its handler, highest priority first, one after another, never
// nested. A call made while interrupts are disabled or while a handler runs delivers nothing.
void ServiceInterrupts();

// Empties the routine table, the device steps and the vector table (boot and tests).
void InterruptsReset();

}  // namespace pc
