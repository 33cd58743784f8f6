/*
 * Adapts a serial port to the session's byte stream and takes both down in order, session before
 * port.
 */
#include "transport/port_link.h"

namespace qzr::transport {
namespace {
using platform::IoResult;

PortLink& L(void* ctx) { return *static_cast<PortLink*>(ctx); }

IoResult Send(void* ctx, const uint8_t* data, size_t size, int32_t timeoutMs) {
    return platform::SerialWrite(L(ctx).port, data, size, timeoutMs);
}

IoResult Receive(void* ctx, uint8_t* data, size_t capacity, int32_t timeoutMs, size_t* received) {
    return platform::SerialRead(L(ctx).port, data, capacity, timeoutMs, received);
}
}  // namespace

// The stream holds the link's address and looks up the port at each call, so the link must outlive
// its session.
ByteStream PortStream(PortLink& link) { return ByteStream{&link, Send, Receive}; }

void PortDisconnect(void* ctx) {
    PortLink& link = L(ctx);
    // The line stays; the terminal hears that the session is over.
    if (link.session) link.session->Close();
    link.session.reset();
    // Also reached with kNoSerial, since a serial connect disconnects before it opens.
    platform::SerialClose(link.port);
    link.port = platform::kNoSerial;
    link.deviceName.clear();
}

}  // namespace qzr::transport
