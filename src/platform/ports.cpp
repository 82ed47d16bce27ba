// The I/O port bus.
#include "platform/ports.h"

#include "platform/interrupts.h"

namespace pc {

namespace {

// Routes each port access through two tables of handlers indexed by port number, where an empty
// entry means an unclaimed port. Registering overwrites whatever handler was there. In8 and Out8
// add interrupt delivery to the plain bus access.
constexpr uint32_t kPortCount = 0x10000;
constexpr uint8_t kFloatingBus = 0xFF;

PortReader Readers[kPortCount];
PortWriter Writers[kPortCount];

// The end of a range that starts at first, cut at the last port.
uint32_t RangeEnd(uint16_t first, uint32_t count) {
    // Compared this way round, a huge count cannot overflow the sum. From FFFEh with count 5, only
    // 2 ports remain, so the end is 10000h.
    return count < kPortCount - first ? first + count : kPortCount;
}

}  // namespace

void RegisterPortReader(uint16_t first, PortReader reader, uint32_t count) {
    for (uint32_t port = first; port < RangeEnd(first, count); ++port) Readers[port] = reader;
}

void RegisterPortWriter(uint16_t first, PortWriter writer, uint32_t count) {
    for (uint32_t port = first; port < RangeEnd(first, count); ++port) Writers[port] = writer;
}

void UnregisterPort(uint16_t first, uint32_t count) {
    for (uint32_t port = first; port < RangeEnd(first, count); ++port) {
        Readers[port] = nullptr;
        Writers[port] = nullptr;
    }
}

void PortsReset() {
    for (uint32_t port = 0; port < kPortCount; ++port) {
        Readers[port] = nullptr;
        Writers[port] = nullptr;
    }
}

uint8_t BusRead8(uint16_t port) { return Readers[port] ? Readers[port](port) : kFloatingBus; }

void BusWrite8(uint16_t port, uint8_t value) {
    if (Writers[port]) Writers[port](port, value);
}

uint8_t In8(uint16_t port) {
    // Read before interrupts are serviced, so a handler that reads the same port cannot change
    // this result.
    const uint8_t value = BusRead8(port);
    ServiceInterrupts();
    return value;
}

void Out8(uint16_t port, uint8_t value) {
    BusWrite8(port, value);
    ServiceInterrupts();
}

}  // namespace pc
