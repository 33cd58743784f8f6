/*
 * Computes CRC-32C bit by bit; passing one block's result as previous continues the sum over the
 * next block.
 */
#include "checksum.h"

namespace qzr::cli {

uint32_t Crc32c(const void* data, size_t size, uint32_t previous) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    uint32_t crc = ~previous;
    for (size_t i = 0; i < size; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0x82F63B78u & (0u - (crc & 1u)));
    }
    return ~crc;
}

}  // namespace qzr::cli
