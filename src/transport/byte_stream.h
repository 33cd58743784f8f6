// The bytes a protocol session runs over: a socket or a serial port.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/net.h"

namespace qzr::transport {

struct ByteStream {
    void* ctx = nullptr;
    platform::IoResult (*send)(void* ctx, const uint8_t* data, size_t size, int32_t timeoutMs) = nullptr;
    // What has arrived, at least one byte, within `timeoutMs`.
    platform::IoResult (*receive)(void* ctx, uint8_t* data, size_t capacity, int32_t timeoutMs,
                                  size_t* received) = nullptr;
};

}  // namespace qzr::transport
