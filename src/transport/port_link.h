// What the serial and USB links share: a session over a serial port, the
// port's byte stream, and the disconnect that ends the session but keeps
// the line.
#pragma once

#include "platform/serial.h"
#include "transport/session_link.h"

namespace qzr::transport {

struct PortLink : SessionLink {
    platform::SerialHandle port = platform::kNoSerial;
};

// The port as the session's byte stream; `ctx` is the PortLink.
ByteStream PortStream(PortLink& link);
void PortDisconnect(void* ctx);

}  // namespace qzr::transport
