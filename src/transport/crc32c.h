// CRC-32C (Castagnoli polynomial, reflected), the checksum of every frame.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qzr::transport {

// CRC of `size` bytes; pass an earlier result as `crc` to continue a run.
// Uses the processor's CRC instruction where it has one.
uint32_t Crc32c(const uint8_t* data, size_t size, uint32_t crc = 0);
// The table version alone, whatever the processor has, so that both are
// tested on any machine.
uint32_t Crc32cTables(const uint8_t* data, size_t size, uint32_t crc = 0);

}  // namespace qzr::transport
