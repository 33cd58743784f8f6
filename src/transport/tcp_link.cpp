// The network link: one TCP connection to one terminal. netAddress is an
// IPv4 or IPv6 address or a host name, netParam1 the port, netParam2 the
// connect and answer timeout.
#include <string>

#include "platform/net.h"
#include "qzrattend_result.h"
#include "transport/session_link.h"

namespace qzr::transport {
namespace {
using platform::IoResult;

struct TcpLink : SessionLink {
    platform::SocketHandle socket = platform::kNoSocket;
};

TcpLink& L(void* ctx) { return *static_cast<TcpLink*>(ctx); }

IoResult Send(void* ctx, const uint8_t* data, size_t size, int32_t timeoutMs) {
    return platform::SocketSendAll(L(ctx).socket, data, size, timeoutMs);
}

IoResult Receive(void* ctx, uint8_t* data, size_t capacity, int32_t timeoutMs, size_t* received) {
    return platform::SocketReceive(L(ctx).socket, data, capacity, timeoutMs, received);
}

void Disconnect(void* ctx) {
    TcpLink& link = L(ctx);
    // The host closes at once after its goodbye: the connection's closing
    // state stays with the host's own port, a fresh one for every connect.
    if (link.session) link.session->Close();
    link.session.reset();
    platform::SocketClose(link.socket);
    link.socket = platform::kNoSocket;
    link.deviceName.clear();
}

int32_t Connect(void* ctx, const ConnectTarget& target) {
    Disconnect(ctx);
    if (!target.text || !*target.text || target.param1 < 1 || target.param1 > 65535) return QZR_E_NO_CONNECTION;
    TcpLink& link = L(ctx);
    int32_t timeoutMs = target.param2 > 0 ? target.param2 : kDefaultConnectTimeoutMs;
    link.socket = platform::TcpConnect(target.text, static_cast<uint16_t>(target.param1), timeoutMs);
    if (link.socket == platform::kNoSocket) return QZR_E_NO_CONNECTION;
    SessionOptions options = NetSessionOptions(target.param2 > 0 ? target.param2 : kDefaultAnswerTimeoutMs);
    link.session = std::make_unique<HostSession>(ByteStream{ctx, Send, Receive}, options);
    int32_t r = link.session->Open(0, timeoutMs);
    if (r != QZR_OK) {
        Disconnect(ctx);
        return r;
    }
    link.deviceName = std::string(target.text) + ":" + std::to_string(target.param1);
    return QZR_OK;
}

void Destroy(void* ctx) {
    Disconnect(ctx);
    delete static_cast<TcpLink*>(ctx);
}
using Ops = SessionOps<TcpLink>;

const LinkOps kTcpOps = {"tcp",          Connect,         Disconnect,    Ops::SendCommand, Ops::ReadData,
                         Ops::WriteData, Ops::PowerOnAll, Ops::PowerOff, Destroy,          Ops::DeviceName};
}  // namespace

Link NewTcpLink() { return Link{&kTcpOps, new TcpLink}; }

}  // namespace qzr::transport
