/*
 * Computes the proof over label, first nonce and second nonce in that order; swapping the nonces
 * changes the result.
 */
#include "transport/password.h"

#include <cstring>
#include <vector>

#include "device/wire.h"
#include "transport/protocol.h"

namespace qzr::transport {

Digest PasswordProof(uint32_t password, const char* label, const uint8_t* first, const uint8_t* second) {
    uint8_t key[4];
    // Password 1 gives the key bytes 01 00 00 00.
    WireWriter(key, sizeof key).U32(0, password);
    // The label's terminating zero is left out.
    std::vector<uint8_t> message(label, label + std::strlen(label));
    message.insert(message.end(), first, first + kNonceSize);
    message.insert(message.end(), second, second + kNonceSize);
    return HmacSha256(key, sizeof key, message.data(), message.size());
}

}  // namespace qzr::transport
