// SHA-256 and HMAC-SHA-256, for the password challenge of a network
// connection. Small and dependency-free; nothing here is secret-dependent in
// its timing except the data itself.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace qzr::transport {

using Digest = std::array<uint8_t, 32>;

class Sha256 {
public:
    Sha256();
    void Update(const uint8_t* data, size_t size);
    Digest Final();

private:
    void Block(const uint8_t* block);

    uint32_t state_[8];
    uint8_t pending_[64];
    size_t pendingSize_ = 0;
    uint64_t totalBytes_ = 0;
};

Digest HmacSha256(const uint8_t* key, size_t keySize, const uint8_t* message, size_t messageSize);

// Compares without an early exit, so the time taken tells nothing of where
// two proofs differ.
bool SameDigest(const uint8_t* a, const uint8_t* b, size_t size);

}  // namespace qzr::transport
