// Native routines at far addresses, the vector table at 0000:0000 and interrupt delivery.
#include "platform/interrupts.h"

#include <cstdio>
#include <string>

#include "platform/device_state.h"
#include "platform/host.h"
#include "platform/pic.h"
#include "platform/runtime.h"

namespace pc {

InterruptFlags Cpu;

namespace {

constexpr int kRunErrorInvalidPointer = 204;
constexpr uint32_t kVectorBytes = 4;
constexpr int kMaxRoutines = 1024;
constexpr uint16_t kFirstOffset = 0x0100;
constexpr uint16_t kRoutineSpacing = 0x0010;
constexpr int kMaxDeviceSteps = 8;
// Enough deliveries for any burst of key bytes and card interrupts; a device that raises
// without end cannot hold the program here for ever.
constexpr int kMaxDeliveriesPerPoint = 4096;

struct RoutineEntry {
    FarPtr address;
    Routine routine;
    InterruptRoutine handler;
};

RoutineEntry Routines[kMaxRoutines];
int RoutineCount = 0;
// Where each far call last found its routine, by a hash of the address: the same few
// addresses are called over and over (a driver's entry, an interrupt handler), and the
// table only grows until it is emptied, so a remembered place stays right until then.
constexpr int kCallCacheBits = 6;
constexpr int kCallCacheSize = 1 << kCallCacheBits;
int CallCache[kCallCacheSize];   // index into Routines, or -1

// The paragraph's Fibonacci hash: routines 16 bytes apart, and the first ones of different
// segments (the program's, the BIOS's, a driver's), fall in different slots. (A few low
// bits of offset and segment together put the XMS driver's entry in the slot of the
// program's first handlers: a sound interrupt that moves its voices through the driver
// searched the table twice.)
int CallCacheSlot(FarPtr a) { return int(uint32_t((a.Linear() >> 4) * 2654435769u) >> (32 - kCallCacheBits)); }
DeviceStep DeviceSteps[kMaxDeviceSteps];
DeviceDue DeviceDues[kMaxDeviceSteps];
int DeviceStepCount = 0;

FarPtr NextAddress(uint16_t segment) {
    uint16_t offset = kFirstOffset;
    for (int i = 0; i < RoutineCount; ++i) {
        const FarPtr a = Routines[i].address;
        if (a.segment == segment && a.offset >= offset) offset = uint16_t(a.offset + kRoutineSpacing);
    }
    return FarPtr{offset, segment};
}

FarPtr Register(Routine routine, InterruptRoutine handler, uint16_t segment) {
    for (int i = 0; i < RoutineCount; ++i) {
        if (Routines[i].routine == routine && Routines[i].handler == handler) {
            return Routines[i].address;
        }
    }
    if (RoutineCount == kMaxRoutines) RunError(kRunErrorInvalidPointer, "routine table full");
    const FarPtr address = NextAddress(segment);
    Routines[RoutineCount++] = RoutineEntry{address, routine, handler};
    return address;
}

std::string AddressText(FarPtr p) {
    char text[16];
    std::snprintf(text, sizeof text, "%04X:%04X", p.segment, p.offset);
    return text;
}

}  // namespace

FarPtr RegisterRoutine(Routine routine, uint16_t segment) {
    return Register(routine, nullptr, segment);
}

FarPtr RegisterRoutine(InterruptRoutine routine, uint16_t segment) {
    return Register(nullptr, routine, segment);
}

namespace {

// The table searched for an address the cache does not hold, which is then remembered.
// Apart from the call, so that the call of a remembered address sets up no more than it uses.
[[gnu::noinline, gnu::cold]] int FindRoutine(FarPtr entry, int slot) {
    int found = -1;
    for (int i = 0; i < RoutineCount && found < 0; ++i) {
        if (Routines[i].address == entry) found = i;
    }
    if (found < 0) RunError(kRunErrorInvalidPointer, AddressText(entry));
    CallCache[slot] = found;
    return found;
}

}  // namespace

void CallFar(FarPtr entry, Registers& regs) {
    const int slot = CallCacheSlot(entry);
    int found = CallCache[slot];
    if (found < 0 || found >= RoutineCount || !(Routines[found].address == entry)) found = FindRoutine(entry, slot);
    const RoutineEntry& called = Routines[found];
    if (called.routine != nullptr) {
        called.routine(regs);
    } else {
        called.handler();
    }
}

void CallInterruptHandler(FarPtr entry) {
    // The handler's IRET takes back the flags that were pushed for it.
    Registers regs;
    const bool was_enabled = Cpu.enabled;
    CallFar(entry, regs);
    Cpu.enabled = was_enabled;
}

FarPtr GetVector(uint8_t vector) {
    const uint8_t* slot = &Mem[vector * kVectorBytes];
    return FarPtr{uint16_t(slot[0] | (slot[1] << 8)), uint16_t(slot[2] | (slot[3] << 8))};
}

void SetVector(uint8_t vector, FarPtr entry) {
    uint8_t* slot = &Mem[vector * kVectorBytes];
    slot[0] = uint8_t(entry.offset);
    slot[1] = uint8_t(entry.offset >> 8);
    slot[2] = uint8_t(entry.segment);
    slot[3] = uint8_t(entry.segment >> 8);
}

void Intr(uint8_t vector, Registers& regs) {
    CallFar(GetVector(vector), regs);
    ServiceInterrupts();
}

void DisableInterrupts() { Cpu.enabled = false; }
void EnableInterrupts() { Cpu.enabled = true; }

void AddDeviceStep(DeviceStep step, DeviceDue due) {
    for (int i = 0; i < DeviceStepCount; ++i) {
        if (DeviceSteps[i] == step) return;
    }
    if (DeviceStepCount < kMaxDeviceSteps) {
        DeviceSteps[DeviceStepCount] = step;
        DeviceDues[DeviceStepCount] = due;
        ++DeviceStepCount;
    }
}

uint64_t DevicesDueAt(uint64_t now_us) {
    if (PicRequestsPending()) return now_us;
    uint64_t due = kNeverDue;
    for (int i = 0; i < DeviceStepCount && due > now_us; ++i) {
        const uint64_t at = DeviceDues[i] != nullptr ? DeviceDues[i](now_us) : now_us;
        if (at < due) due = at;
    }
    return due < now_us ? now_us : due;
}

void ServiceInterrupts() {
    if (!Cpu.enabled || Cpu.delivering) return;
    Cpu.delivering = true;
    const uint64_t now = CurrentHost().NowMicros();
    try {
        for (int round = 0; round < kMaxDeliveriesPerPoint; ++round) {
            for (int i = 0; i < DeviceStepCount; ++i) DeviceSteps[i](now);
            if (!Cpu.enabled) break;   // a device may have turned them off
            const int vector = PicAcknowledge();
            if (vector < 0) break;
            // The CPU clears IF on the way in; the handler's IRET restores it.
            Cpu.enabled = false;
            CallInterruptHandler(GetVector(uint8_t(vector)));
            Cpu.enabled = true;
        }
    } catch (...) {
        // A handler that ends the program leaves the PC as it found it.
        Cpu.delivering = false;
        Cpu.enabled = true;
        throw;
    }
    Cpu.delivering = false;
}

void InterruptsReset() {
    RoutineCount = 0;
    for (int& slot : CallCache) slot = -1;
    DeviceStepCount = 0;
    Cpu.enabled = true;
    Cpu.delivering = false;
    for (uint32_t i = 0; i < 256 * kVectorBytes; ++i) Mem[i] = 0;
}

}  // namespace pc
