// The 8042 keyboard controller.
#include "platform/keyboard.h"

#include "platform/device_state.h"
#include "platform/interrupts.h"
#include "platform/pic.h"
#include "platform/ports.h"

namespace pc {

KeyboardController Kbc;

namespace {

constexpr uint32_t kQueueSize = kKeyboardQueueBytes;


uint8_t ReadData(uint16_t) {
    Kbc.output_full = false;
    return Kbc.output_buffer;
}

uint8_t ReadStatus(uint16_t) {
    return uint8_t(kKeyboardStatusSystem | (Kbc.output_full ? kKeyboardStatusOutputFull : 0));
}

void LoadNextByte(uint64_t) {
    // A line that cannot reach the processor cannot be served, so a program that polls with
    // IRQ 1 masked reads the bytes one after another from the port.
    if (Kbc.queue_count == 0 || Kbc.output_full ||
        (IrqPending(kKeyboardIrq) && IrqReachesCpu(kKeyboardIrq))) {
        return;
    }
    Kbc.output_buffer = Kbc.queue[Kbc.queue_head];
    Kbc.queue_head = (Kbc.queue_head + 1) % kQueueSize;
    --Kbc.queue_count;
    Kbc.output_full = true;
    RaiseIrq(kKeyboardIrq);
}

// A byte waiting to be loaded is due now; with none, nothing is ever due.
uint64_t NextByteDue(uint64_t now_us) { return Kbc.queue_count > 0 ? now_us : kNeverDue; }

}  // namespace

void KeyboardControllerInstall() {
    Kbc = KeyboardController{};
    RegisterPortReader(kKeyboardData, ReadData);
    RegisterPortReader(kKeyboardStatus, ReadStatus);
    AddDeviceStep(LoadNextByte, NextByteDue);
}

void KeyboardFeed(uint8_t scan_byte) {
    if (Kbc.queue_count == kQueueSize) return;
    Kbc.queue[(Kbc.queue_head + Kbc.queue_count) % kQueueSize] = scan_byte;
    ++Kbc.queue_count;
}

bool KeyboardBytesWaiting() { return Kbc.queue_count > 0; }

}  // namespace pc
