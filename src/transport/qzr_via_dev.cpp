/*
 * Forwards device calls to the one link it owns, through that link's operations table. The connect
 * variants pack their arguments into a ConnectTarget and share one path that replaces the link;
 * exchanges pack theirs into a Request after checking pointers and length. With no real link the
 * null link stands in, so calls go through link_.ops without a null check.
 */
#include "transport/qzr_via_dev.h"

#include "qzrattend_result.h"

namespace qzr {
using transport::ConnectTarget;
using transport::LinkKind;
using transport::Request;

CQZRViaDev::CQZRViaDev(const char*) : link_(transport::NullLink()) {}

CQZRViaDev::~CQZRViaDev() { DropLink(); }

// The operations' destroy disconnects and frees the context, so no disconnect comes before it. The
// null link then takes its place, which keeps a second drop from freeing the same context again.
void CQZRViaDev::DropLink() {
    if (link_.ops) link_.ops->destroy(link_.ctx);
    link_ = transport::NullLink();
}

// Each connect gets a fresh link of its kind; the old link, connected or
// not, goes first.
int32_t CQZRViaDev::Connect(const ConnectTarget& target) {
    DropLink();
    link_ = transport::CreateLink(target.kind);
    int32_t result = link_.ops->connect(link_.ctx, target);
    // After a failed connect the null link is back, and later exchanges answer
    // QZR_E_NO_CONNECTION.
    if (result != QZR_OK) DropLink();
    return result;
}

int32_t CQZRViaDev::QV_ConnectComm(int32_t machineNumber, int32_t commParam1, int32_t commParam2, const char* commText,
                                   int32_t commParam3) {
    ConnectTarget t;
    t.kind = LinkKind::Comm;
    t.machineNumber = machineNumber;
    t.param1 = commParam1;
    t.param2 = commParam2;
    t.param3 = commParam3;
    t.text = commText;
    return Connect(t);
}

// The link type is ignored. The timeout travels in param2, not param3: netParam2 = 3000 asks for
// 3000 ms.
int32_t CQZRViaDev::QV_ConnectNet(const char* netAddress, int32_t netParam1, int32_t, int32_t netParam2) {
    ConnectTarget t;
    t.kind = LinkKind::Net;
    t.param1 = netParam1;
    t.param2 = netParam2;
    t.text = netAddress;
    return Connect(t);
}

int32_t CQZRViaDev::QV_ConnectUMS(int32_t machineNumber) {
    ConnectTarget t;
    t.kind = LinkKind::Ums;
    t.machineNumber = machineNumber;
    return Connect(t);
}

int32_t CQZRViaDev::QV_ConnectUSB(int32_t machineNumber) {
    ConnectTarget t;
    t.kind = LinkKind::Usb;
    t.machineNumber = machineNumber;
    return Connect(t);
}

// Only ends the connection; the link object stays owned until the next connect or the destructor
// drops it.
void CQZRViaDev::QV_DisConnect() noexcept {
    try {
        link_.ops->disconnect(link_.ctx);
    } catch (...) {
        // Our links do not throw here; one that does still is not let past.
    }
}

int32_t CQZRViaDev::QV_SendCommandToTQ(int32_t machineNumber, int32_t command, uint32_t param, uint16_t* reply1,
                                       uint32_t* reply2, int32_t timeoutMs) {
    // The link takes the reply words by reference, so null must be turned away before they are
    // dereferenced.
    if (!reply1 || !reply2) return QZR_E_ARGUMENT;
    Request req{machineNumber, command, param, 0, timeoutMs};
    return link_.ops->sendCommand(link_.ctx, req, *reply1, *reply2);
}

int32_t CQZRViaDev::QV_ReadDataFromTQ(int32_t machineNumber, int32_t command, uint8_t* buffer, int32_t length,
                                      uint32_t param, uint16_t* reply1, uint32_t* reply2, int32_t timeoutMs, void*) {
    // A length of 0 may come with a null buffer; a length of -1 is refused, as is 8 with a null
    // buffer. The last argument is ignored.
    if (!reply1 || !reply2 || length < 0 || (length > 0 && !buffer)) return QZR_E_ARGUMENT;
    Request req{machineNumber, command, param, length, timeoutMs};
    return link_.ops->readData(link_.ctx, req, buffer, *reply1, *reply2);
}

int32_t CQZRViaDev::QV_WriteDataToTQ(int32_t machineNumber, int32_t command, const uint8_t* buffer, int32_t length,
                                     uint32_t param, uint16_t* reply1, uint32_t* reply2, int32_t timeoutMs, void*) {
    // Same rules as for a read, so an empty write needs no buffer.
    if (!reply1 || !reply2 || length < 0 || (length > 0 && !buffer)) return QZR_E_ARGUMENT;
    Request req{machineNumber, command, param, length, timeoutMs};
    return link_.ops->writeData(link_.ctx, req, buffer, *reply1, *reply2);
}

void CQZRViaDev::QV_PowerOnAllDevice() { link_.ops->powerOnAll(link_.ctx); }

int32_t CQZRViaDev::QV_PowerOffDevice(int32_t machineNumber, int32_t command) {
    return link_.ops->powerOff(link_.ctx, machineNumber, command);
}

std::string CQZRViaDev::DeviceName() const { return link_.ops->deviceName(link_.ctx); }

}  // namespace qzr
