// The link of a build without a transport: every connect fails, and every
// exchange answers that there is no connection.
#include "qzrattend_result.h"
#include "transport/link.h"

namespace qzr::transport {
namespace {
int32_t Connect(void*, const ConnectTarget&) { return QZR_E_NO_CONNECTION; }
void Disconnect(void*) {}
int32_t Send(void*, const Request&, uint16_t&, uint32_t&) { return QZR_E_NO_CONNECTION; }
int32_t Read(void*, const Request&, uint8_t*, uint16_t&, uint32_t&) { return QZR_E_NO_CONNECTION; }
int32_t Write(void*, const Request&, const uint8_t*, uint16_t&, uint32_t&) { return QZR_E_NO_CONNECTION; }
void PowerOnAll(void*) {}
int32_t PowerOff(void*, int32_t, int32_t) { return QZR_E_NO_CONNECTION; }
void Destroy(void*) {}
std::string DeviceName(void*) { return {}; }

const LinkOps kNullOps = {"null", Connect, Disconnect, Send, Read, Write, PowerOnAll, PowerOff, Destroy, DeviceName};
}  // namespace

Link NullLink() { return Link{&kNullOps, nullptr}; }

}  // namespace qzr::transport
