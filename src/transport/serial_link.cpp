// The serial link: one port, on which several terminals may share an RS-485
// line, each answering to its machine number. commParam1 is the port
// number unless commText names the device, commParam2 the baud rate,
// commParam3 the answer timeout.
#include <string>

#include "platform/serial.h"
#include "qzrattend_result.h"
#include "transport/port_link.h"

namespace qzr::transport {
namespace {

using SerialLink = PortLink;

SerialLink& L(void* ctx) { return *static_cast<SerialLink*>(ctx); }

void Disconnect(void* ctx) { PortDisconnect(ctx); }

int32_t Connect(void* ctx, const ConnectTarget& target) {
    Disconnect(ctx);
    if (!ValidMachineNumber(target.machineNumber)) return QZR_E_NO_CONNECTION;
    std::string name = target.text && *target.text ? std::string(target.text) : platform::SerialPortName(target.param1);
    if (name.empty()) return QZR_E_NO_CONNECTION;
    SerialLink& link = L(ctx);
    link.port = platform::SerialOpen(name.c_str(), target.param2 > 0 ? target.param2 : kDefaultBaud);
    if (link.port == platform::kNoSerial) return QZR_E_NO_CONNECTION;
    SessionOptions options;
    options.answerTimeoutMs = target.param3 > 0 ? target.param3 : kDefaultAnswerTimeoutMs;
    options.chunkSize = kSerialChunk;
    options.window = kSerialWindow;
    link.session = std::make_unique<HostSession>(PortStream(link), options);
    int32_t r = link.session->Open(static_cast<uint16_t>(target.machineNumber), options.answerTimeoutMs);
    if (r != QZR_OK) {
        Disconnect(ctx);
        return r;
    }
    link.deviceName = name;
    return QZR_OK;
}

void Destroy(void* ctx) {
    Disconnect(ctx);
    delete static_cast<SerialLink*>(ctx);
}
using Ops = SessionOps<SerialLink>;

const LinkOps kSerialOps = {"serial",       Connect,         Disconnect,    Ops::SendCommand, Ops::ReadData,
                            Ops::WriteData, Ops::PowerOnAll, Ops::PowerOff, Destroy,          Ops::DeviceName};
}  // namespace

Link NewSerialLink() { return Link{&kSerialOps, new SerialLink}; }

}  // namespace qzr::transport
