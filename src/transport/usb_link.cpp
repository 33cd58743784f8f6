// The USB link. A USB terminal is a USB serial (CDC-ACM) device; a connect
// asks each such device who it is and keeps the one whose terminal answers
// with the machine number asked for. The second USB mode (QV_ConnectUMS)
// has no device class of its own here and always fails, so that a connect
// goes on to the serial search.
#include <mutex>
#include <string>

#include "platform/serial.h"
#include "qzrattend_result.h"
#include "transport/port_link.h"
#include "transport/usb_search.h"

namespace qzr::transport {
namespace {

std::mutex g_searchLock;
std::string g_searchDirectory;
// Two searches at once would each hold a device the other is looking for
// while they ask it who it is; one search runs at a time.
std::mutex g_probeLock;

using UsbLink = PortLink;

UsbLink& L(void* ctx) { return *static_cast<UsbLink*>(ctx); }

void Disconnect(void* ctx) { PortDisconnect(ctx); }

int32_t Connect(void* ctx, const ConnectTarget& target) {
    Disconnect(ctx);
    if (!ValidMachineNumber(target.machineNumber)) return QZR_E_NO_CONNECTION;
    UsbLink& link = L(ctx);
    std::lock_guard<std::mutex> probing(g_probeLock);
    for (const platform::UsbSerialDevice& device : platform::ListUsbSerialDevices(UsbSearchDirectory().c_str())) {
        // A device in use by another link does not open.
        link.port = platform::SerialOpen(device.port.c_str(), kDefaultBaud);
        if (link.port == platform::kNoSerial) continue;
        SessionOptions options;
        options.chunkSize = kSerialChunk;
        options.window = kSerialWindow;
        link.session = std::make_unique<HostSession>(PortStream(link), options);
        // Each device has one terminal, so the hello goes to whoever is there.
        if (link.session->Open(0, kUsbProbeTimeoutMs) == QZR_OK &&
            (target.machineNumber == 0 || link.session->terminalAddress() == target.machineNumber)) {
            link.deviceName = device.deviceName;
            return QZR_OK;
        }
        Disconnect(ctx);
    }
    return QZR_E_NO_CONNECTION;
}

int32_t ConnectUms(void*, const ConnectTarget&) { return QZR_E_NO_CONNECTION; }

void Destroy(void* ctx) {
    Disconnect(ctx);
    delete static_cast<UsbLink*>(ctx);
}
using Ops = SessionOps<UsbLink>;

const LinkOps kUsbOps = {"usb",          Connect,         Disconnect,    Ops::SendCommand, Ops::ReadData,
                         Ops::WriteData, Ops::PowerOnAll, Ops::PowerOff, Destroy,          Ops::DeviceName};
const LinkOps kUmsOps = {"ums",          ConnectUms,      Disconnect,    Ops::SendCommand, Ops::ReadData,
                         Ops::WriteData, Ops::PowerOnAll, Ops::PowerOff, Destroy,          Ops::DeviceName};
}  // namespace

void SetUsbSearchDirectory(const char* directory) {
    std::lock_guard<std::mutex> guard(g_searchLock);
    g_searchDirectory = directory ? directory : "";
}

std::string UsbSearchDirectory() {
    std::lock_guard<std::mutex> guard(g_searchLock);
    return g_searchDirectory;
}

Link NewUsbLink() { return Link{&kUsbOps, new UsbLink}; }
Link NewUmsLink() { return Link{&kUmsOps, new UsbLink}; }

}  // namespace qzr::transport
