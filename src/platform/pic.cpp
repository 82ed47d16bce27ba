// The 8259 pair.
#include "platform/pic.h"

#include "platform/device_state.h"
#include "platform/ports.h"

namespace pc {

// Models two cascaded interrupt controllers as request, in-service and mask bits, one bit a line.
// RaiseIrq sets a request bit, PicAcknowledge picks the winning line, moves it into service and
// returns its vector, and an end-of-interrupt command written to the chip's port frees the line
// again. Port writes arrive through the handlers that PicInstall registers, and they change the
// same Pic state that the query functions read. PicInstall therefore has to run before the program
// uses the ports.
PicPair Pic;

namespace {

constexpr uint8_t kIcw1 = 0x10;          // command port: start of initialisation
constexpr uint8_t kIcw1NeedsIcw4 = 0x01;
constexpr uint8_t kOcw3 = 0x08;          // command port: OCW3 when bits 4-3 are 01
constexpr uint8_t kOcwSelectMask = 0x18;
constexpr uint8_t kOcw2EoiMask = 0xE0;
constexpr uint8_t kOcw2LineMask = 0x07;
constexpr uint8_t kCascadeBit = 1 << kPicCascadeLine;



// The line a chip would hand to the CPU now, or -1. A line is blocked by any line of
// equal or higher priority in service.
int Eligible(const PicChip& chip, uint8_t requests) {
    const uint8_t open = uint8_t(requests & ~chip.imr);
    const unsigned either = unsigned(chip.isr | open);
    if (either == 0) return -1;
    // The highest-priority line that is in service or asking; one in service blocks.
    const int line = __builtin_ctz(either);
    return (chip.isr >> line) & 1 ? -1 : line;
}

void EndOfInterrupt(PicChip& chip, uint8_t value) {
    if ((value & kOcw2EoiMask) == kPicSpecificEndOfInterrupt) {
        chip.isr = uint8_t(chip.isr & ~(1 << (value & kOcw2LineMask)));
        return;
    }
    for (int line = 0; line < 8; ++line) {
        if (chip.isr & (1 << line)) {
            chip.isr = uint8_t(chip.isr & ~(1 << line));
            return;
        }
    }
}

void WriteCommand(PicChip& chip, uint8_t value) {
    // Has to be tested before the other commands, since with this bit set the remaining bits
    // belong to the initialisation. It also opens all lines and drops requests not yet delivered.
    if (value & kIcw1) {
        chip.isr = 0;
        chip.irr = 0;
        chip.imr = 0;
        chip.read_isr = false;
        chip.init_step = 2;   // ICW2 (vector base), ICW3 (cascade), maybe ICW4
        chip.expect_icw4 = (value & kIcw1NeedsIcw4) != 0;
        return;
    }
    // Only the two exact read-select values have an effect; the choice lasts until the next one or
    // a new initialisation.
    if ((value & kOcwSelectMask) == kOcw3) {
        if (value == kPicReadIrr) chip.read_isr = false;
        if (value == kPicReadIsr) chip.read_isr = true;
        return;
    }
    if ((value & kOcw2EoiMask) == kPicEndOfInterrupt ||
        (value & kOcw2EoiMask) == kPicSpecificEndOfInterrupt) {
        EndOfInterrupt(chip, value);
    }
}

void WriteData(PicChip& chip, uint8_t value) {
    // Data bytes are read by init_step, which goes from 2 to 1 and then to 0, or by way of -1 when
    // a fourth word was announced. Only at 0 is a byte the mask.
    if (chip.init_step == 2) {
        chip.vector_base = uint8_t(value & 0xF8);
        chip.init_step = 1;
        return;
    }
    if (chip.init_step == 1) {
        // The cascade word's value is not used; the wiring is fixed by kPicCascadeLine.
        chip.init_step = chip.expect_icw4 ? -1 : 0;
        return;
    }
    if (chip.init_step == -1) {
        chip.init_step = 0;
        return;
    }
    chip.imr = value;
}

uint8_t ReadCommand(const PicChip& chip) { return chip.read_isr ? chip.isr : chip.irr; }

// The handlers keep a reference to the chip, so it must outlive them. Both callers pass a member
// of the global Pic.
void Register(uint16_t command, uint16_t data, PicChip& chip) {
    RegisterPortWriter(command, [&chip](uint16_t, uint8_t v) { WriteCommand(chip, v); });
    RegisterPortWriter(data, [&chip](uint16_t, uint8_t v) { WriteData(chip, v); });
    RegisterPortReader(command, [&chip](uint16_t) { return ReadCommand(chip); });
    RegisterPortReader(data, [&chip](uint16_t) { return chip.imr; });
}

}  // namespace

void PicInstall() {
    // Assigns in place, so handlers from an earlier install still refer to the right chips.
    Pic = PicPair{};
    Pic.master.vector_base = kPicMasterVectorBase;
    Pic.slave.vector_base = kPicSlaveVectorBase;
    Register(kPicMasterCommand, kPicMasterData, Pic.master);
    Register(kPicSlaveCommand, kPicSlaveData, Pic.slave);
}

void RaiseIrq(uint8_t irq) {
    if (irq < 8) {
        Pic.master.irr = uint8_t(Pic.master.irr | (1 << irq));
    } else if (irq < 16) {
        Pic.slave.irr = uint8_t(Pic.slave.irr | (1 << (irq - 8)));
    }
}

bool IrqPending(uint8_t irq) {
    if (irq < 8) return (Pic.master.irr & (1 << irq)) != 0;
    if (irq < 16) return (Pic.slave.irr & (1 << (irq - 8))) != 0;
    return false;
}

bool IrqReachesCpu(uint8_t irq) {
    if (irq < 8) return (Pic.master.imr & (1 << irq)) == 0;
    if (irq < 16) return (Pic.slave.imr & (1 << (irq - 8))) == 0 && (Pic.master.imr & kCascadeBit) == 0;
    return false;
}

bool PicRequestsPending() { return (Pic.master.irr | Pic.slave.irr) != 0; }

int PicAcknowledge() {
    // With no request on either chip there is nothing to hand over, whatever is in service.
    if ((Pic.master.irr | Pic.slave.irr) == 0) return -1;
    const int slave_line = Eligible(Pic.slave, Pic.slave.irr);
    const uint8_t requests = uint8_t(Pic.master.irr | (slave_line >= 0 ? kCascadeBit : 0));
    const int line = Eligible(Pic.master, requests);
    if (line < 0) return -1;
    Pic.master.isr = uint8_t(Pic.master.isr | (1 << line));
    // Both chips now have a line in service. The master's irr is left alone because the cascade
    // request was computed above, not stored there.
    if (line == kPicCascadeLine && slave_line >= 0) {
        Pic.slave.isr = uint8_t(Pic.slave.isr | (1 << slave_line));
        Pic.slave.irr = uint8_t(Pic.slave.irr & ~(1 << slave_line));
        return Pic.slave.vector_base + slave_line;
    }
    Pic.master.irr = uint8_t(Pic.master.irr & ~(1 << line));
    return Pic.master.vector_base + line;
}

}  // namespace pc
