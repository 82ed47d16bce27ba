// The I/O port bus.
#include "platform/ports.h"

#include <utility>

#include "platform/interrupts.h"

namespace pc {

namespace {

constexpr uint32_t kPortCount = 0x10000;
constexpr uint8_t kFloatingBus = 0xFF;

PortReader Readers[kPortCount];
PortWriter Writers[kPortCount];

}  // namespace

void RegisterPortReader(uint16_t port, PortReader reader) { Readers[port] = std::move(reader); }

void RegisterPortWriter(uint16_t port, PortWriter writer) { Writers[port] = std::move(writer); }

void UnregisterPort(uint16_t port) {
    Readers[port] = nullptr;
    Writers[port] = nullptr;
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
    const uint8_t value = BusRead8(port);
    ServiceInterrupts();
    return value;
}

void Out8(uint16_t port, uint8_t value) {
    BusWrite8(port, value);
    ServiceInterrupts();
}

}  // namespace pc
