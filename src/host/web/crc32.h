// CRC-32 as zlib computes it (reflected, polynomial EDB88320h), for a build without zlib:
// the web page's frame log has the same lines as every other host's.
#pragma once
#include <cstdint>
#include <cstddef>

namespace host {

// The CRC of size bytes, carried on from crc (0 for a new one), as zlib's crc32(crc, ...).
uint32_t Crc32Of(const uint8_t* bytes, size_t size, uint32_t crc = 0);

}  // namespace host
