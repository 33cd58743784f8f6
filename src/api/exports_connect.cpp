// The connect exports, TQ_DisConnect, and the terminal-control exports.
#include "api/guard.h"
#include "notify/orvane_dlg.h"
#include "qzrattend.h"

namespace qzr::api {
namespace {
// Reserves a slot, runs the device's connect on it and settles the slot.
template <class Connect, class BeforeConnect>
int32_t ConnectSlot(Connect&& connect, BeforeConnect&& beforeConnect) noexcept {
    LibraryCall call;
    int32_t slot = 0;
    try {
        slot = ReserveSlot();
        if (slot <= 0) return slot;
        beforeConnect(slot);
        int32_t r = Shielded(*HeldDevice(slot), connect);
        FinishConnect(slot, r == QZR_OK);
        return r == QZR_OK ? slot : r;
    } catch (...) {
        if (slot > 0) FinishConnect(slot, false);
        return QZR_NOT_CONNECTED;
    }
}
void NothingFirst(int32_t) {}
}  // namespace
}  // namespace qzr::api

using namespace qzr;
using namespace qzr::api;

extern "C" {

int32_t QZR_CALL TQ_ConnectComm(int32_t machineNumber, int32_t commParam1, int32_t commParam2, const char* commText,
                                int32_t commParam3, int32_t) {
    return ConnectSlot(
        [&](CAttendDevice& d) { return d.ConnectSerial(machineNumber, commParam1, commParam2, commText, commParam3); },
        NothingFirst);
}

int32_t QZR_CALL TQ_ConnectNet(const char* netAddress, int32_t netParam1, int32_t netParam2, int32_t netCode, int32_t) {
    return ConnectSlot([&](CAttendDevice& d) { return d.ConnectNetwork(netAddress, netParam1, netParam2, netCode); },
                       NothingFirst);
}

int32_t QZR_CALL TQ_ConnectUSB(int32_t machineNumber, int32_t) {
    int32_t usbSlot = 0;
    return ConnectSlot(
        [&](CAttendDevice& d) {
            int32_t r = d.ConnectUsb(machineNumber);
            notify::OnUsbConnected(usbSlot, d, r);
            return r;
        },
        [&](int32_t slot) {
            usbSlot = slot;
            notify::OnUsbConnect(slot, machineNumber);
        });
}

void QZR_CALL TQ_DisConnect(int32_t slot) {
    LibraryCall call;
    // The USB record goes first: once the slot is idle another connect may
    // take it and record a device of its own.
    notify::OnDisconnect(slot);
    DisconnectSlot(slot);
}

int32_t QZR_CALL TQ_EnableDevice(int32_t slot, int32_t enableFlag) {
    return Plain(slot, [&](CAttendDevice& d) { return d.EnableDevice(static_cast<uint8_t>(enableFlag)); });
}

void QZR_CALL TQ_PowerOnAllDevice(int32_t slot) {
    NoResult(slot, [&](CAttendDevice& d) {
        d.PowerOnAll();
        return 0;
    });
}

int32_t QZR_CALL TQ_PowerOffDevice(int32_t slot) {
    return Plain(slot, [&](CAttendDevice& d) { return d.PowerOff(); });
}

}  // extern "C"
