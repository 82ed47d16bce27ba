// INT 21h.
#include "platform/dos_services.h"

#include "platform/clock.h"
#include "platform/interrupts.h"
#include "platform/runtime.h"

namespace pc {

namespace {

// Answers INT 21h by switching on AH, with arguments and results passed in the caller's registers.
// DosServicesInstall puts this handler behind vector 21h. GetInterruptVector and
// SetInterruptVector fill a fresh register set and go through Intr, so they reach whatever handler
// the vector holds at that moment.
void DosService(Registers& regs) {
    switch (regs.ah()) {
        case kDosSetVector:
            SetVector(regs.al(), FarPtr{regs.dx, regs.ds});
            return;
        case kDosGetVector: {
            const FarPtr entry = GetVector(regs.al());
            regs.es = entry.segment;
            regs.bx = entry.offset;
            return;
        }
        case kDosGetTime: {
            const TimeOfDay t = GetTime();
            regs.SetCH(t.hour);
            regs.SetCL(t.minute);
            regs.SetDH(t.second);
            regs.SetDL(t.hundredths);
            return;
        }
        case kDosGetVersion:
            // Version 6.22 comes back as AX = 1606h: 6 in AL, 22 (16h) in AH.
            regs.SetAL(kDosVersionMajor);
            regs.SetAH(kDosVersionMinor);
            return;
        case kDosExit:
            // Halt does not return, so control cannot run on into default.
            Halt(regs.al());
        default:
            // An unknown function: carry set, AX = 1 (invalid function).
            regs.ax = 1;
            regs.SetCarry(true);
            return;
    }
}

}  // namespace

FarPtr GetInterruptVector(uint8_t vector) {
    Registers regs;
    regs.SetAH(kDosGetVector);
    regs.SetAL(vector);
    Intr(kVectorDos, regs);
    return FarPtr{regs.bx, regs.es};
}

void SetInterruptVector(uint8_t vector, FarPtr entry) {
    Registers regs;
    regs.SetAH(kDosSetVector);
    regs.SetAL(vector);
    regs.ds = entry.segment;
    regs.dx = entry.offset;
    Intr(kVectorDos, regs);
}

// Has to run after InterruptsReset, which empties both the routine table and the vectors.
void DosServicesInstall() {
    SetVector(kVectorDos, RegisterRoutine(DosService, kBiosSegment));
}

}  // namespace pc
