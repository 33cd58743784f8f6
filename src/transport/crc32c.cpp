#include "transport/crc32c.h"

#include <array>
#include <cstring>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <nmmintrin.h>
#define QZR_CRC_INSTRUCTION 1
#endif

namespace qzr::transport {
namespace {
constexpr uint32_t kPolynomial = 0x82F63B78u;

// Eight tables, so that the loop takes eight bytes per step: a log download
// checks megabytes, and a byte-wise loop would be its slowest part.
using Tables = std::array<std::array<uint32_t, 256>, 8>;

constexpr Tables MakeTables() {
    Tables t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ kPolynomial : c >> 1;
        t[0][i] = c;
    }
    for (uint32_t i = 0; i < 256; ++i)
        for (size_t s = 1; s < 8; ++s) t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFF];
    return t;
}

constexpr Tables kTables = MakeTables();

#ifdef QZR_CRC_INSTRUCTION
// The processor's own CRC-32C instruction, where it has one: several times
// the speed of the tables. The bytes go in as they lie in memory, which on
// these processors is little-endian order, as the polynomial wants.
__attribute__((target("sse4.2"))) uint32_t InstructionCrc(const uint8_t* data, size_t size, uint32_t c) {
#if defined(__x86_64__)
    while (size >= 8) {
        uint64_t word;
        std::memcpy(&word, data, 8);
        c = static_cast<uint32_t>(_mm_crc32_u64(c, word));
        data += 8;
        size -= 8;
    }
#endif
    while (size >= 4) {
        uint32_t word;
        std::memcpy(&word, data, 4);
        c = _mm_crc32_u32(c, word);
        data += 4;
        size -= 4;
    }
    while (size--) c = _mm_crc32_u8(c, *data++);
    return c;
}

bool HasCrcInstruction() {
    static const bool has = __builtin_cpu_supports("sse4.2");
    return has;
}
#endif
}  // namespace

uint32_t Crc32c(const uint8_t* data, size_t size, uint32_t crc) {
#ifdef QZR_CRC_INSTRUCTION
    if (HasCrcInstruction()) return ~InstructionCrc(data, size, ~crc);
#endif
    return Crc32cTables(data, size, crc);
}

uint32_t Crc32cTables(const uint8_t* data, size_t size, uint32_t crc) {
    uint32_t c = ~crc;
    while (size >= 8) {
        uint32_t lo = c ^ (static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 |
                           static_cast<uint32_t>(data[2]) << 16 | static_cast<uint32_t>(data[3]) << 24);
        uint32_t hi = static_cast<uint32_t>(data[4]) | static_cast<uint32_t>(data[5]) << 8 |
                      static_cast<uint32_t>(data[6]) << 16 | static_cast<uint32_t>(data[7]) << 24;
        c = kTables[7][lo & 0xFF] ^ kTables[6][(lo >> 8) & 0xFF] ^ kTables[5][(lo >> 16) & 0xFF] ^
            kTables[4][lo >> 24] ^ kTables[3][hi & 0xFF] ^ kTables[2][(hi >> 8) & 0xFF] ^
            kTables[1][(hi >> 16) & 0xFF] ^ kTables[0][hi >> 24];
        data += 8;
        size -= 8;
    }
    while (size--) c = (c >> 8) ^ kTables[0][(c ^ *data++) & 0xFF];
    return ~c;
}

}  // namespace qzr::transport
