// The proofs of the communication password: an HMAC-SHA-256 keyed with the
// password's four little-endian bytes, over a label and both nonces. Host
// and terminal each prove that they know it; it never travels itself.
#pragma once

#include <cstdint>

#include "transport/sha256.h"

namespace qzr::transport {

// `first` and `second` are kNonceSize bytes each.
Digest PasswordProof(uint32_t password, const char* label, const uint8_t* first, const uint8_t* second);

}  // namespace qzr::transport
