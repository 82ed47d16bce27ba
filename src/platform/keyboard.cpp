// The 8042 keyboard controller.
#include "platform/keyboard.h"

#include "platform/interrupts.h"
#include "platform/pic.h"
#include "platform/ports.h"

namespace pc {

namespace {

constexpr uint32_t kQueueSize = 4096;

uint8_t Queue[kQueueSize];
uint32_t QueueHead = 0;   // next byte to load
uint32_t QueueCount = 0;
uint8_t OutputBuffer = 0;
bool OutputFull = false;  // loaded and not yet read

uint8_t ReadData(uint16_t) {
    OutputFull = false;
    return OutputBuffer;
}

uint8_t ReadStatus(uint16_t) {
    return uint8_t(kKeyboardStatusSystem | (OutputFull ? kKeyboardStatusOutputFull : 0));
}

void LoadNextByte(uint64_t) {
    // A line that cannot reach the processor cannot be served, so a program that polls with
    // IRQ 1 masked reads the bytes one after another from the port.
    if (QueueCount == 0 || OutputFull ||
        (IrqPending(kKeyboardIrq) && IrqReachesCpu(kKeyboardIrq))) {
        return;
    }
    OutputBuffer = Queue[QueueHead];
    QueueHead = (QueueHead + 1) % kQueueSize;
    --QueueCount;
    OutputFull = true;
    RaiseIrq(kKeyboardIrq);
}

// A byte waiting to be loaded is due now; with none, nothing is ever due.
uint64_t NextByteDue(uint64_t now_us) { return QueueCount > 0 ? now_us : kNeverDue; }

}  // namespace

void KeyboardControllerInstall() {
    QueueHead = 0;
    QueueCount = 0;
    OutputBuffer = 0;
    OutputFull = false;
    RegisterPortReader(kKeyboardData, ReadData);
    RegisterPortReader(kKeyboardStatus, ReadStatus);
    AddDeviceStep(LoadNextByte, NextByteDue);
}

void KeyboardFeed(uint8_t scan_byte) {
    if (QueueCount == kQueueSize) return;
    Queue[(QueueHead + QueueCount) % kQueueSize] = scan_byte;
    ++QueueCount;
}

bool KeyboardBytesWaiting() { return QueueCount > 0; }

}  // namespace pc
