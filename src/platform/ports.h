// The I/O port bus. Devices register read and write handlers for the ports they own, a
// range of ports in one call; the handler is told which port was accessed. An unclaimed
// port reads FFh and ignores writes.
#pragma once
#include <cstdint>
#include <functional>

namespace pc {

using PortReader = std::function<uint8_t(uint16_t port)>;
using PortWriter = std::function<void(uint16_t port, uint8_t value)>;

// count ports from first (ending at FFFFh at the latest).
void RegisterPortReader(uint16_t first, PortReader reader, uint32_t count = 1);
void RegisterPortWriter(uint16_t first, PortWriter writer, uint32_t count = 1);
void UnregisterPort(uint16_t first, uint32_t count = 1);
void PortsReset();

// The program's IN and OUT. Each access is a platform call: pending interrupts are
// delivered right after it.
uint8_t In8(uint16_t port);
void Out8(uint16_t port, uint8_t value);

// Bus access without interrupt delivery, for devices and tests.
uint8_t BusRead8(uint16_t port);
void BusWrite8(uint16_t port, uint8_t value);

}  // namespace pc
