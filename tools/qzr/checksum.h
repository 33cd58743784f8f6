// CRC-32C (Castagnoli), the check the terminal protocol uses and the one
// a backup's sidecar file carries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qzr::cli {

uint32_t Crc32c(const void* data, size_t size, uint32_t previous = 0);
inline uint32_t Crc32c(const std::string& text) { return Crc32c(text.data(), text.size()); }

}  // namespace qzr::cli
