/*
 * Runs the life of one link to a terminal: a connect opens the transport, reads the device
 * information block as proof that the terminal answers, and drops the link again when it does not.
 * Commands and data transfers go through three wrappers that add the stored machine number and the
 * shared reply words and put the outcome in the result register. Dropping the link leaves that
 * register alone, so a failed connect still shows its reason.
 */
#include "device/attend_device.h"

#include "platform/platform.h"
#include "qzrattend_result.h"

namespace qzr {
namespace {
constexpr int32_t kCmdNetPassword = 128;
constexpr int32_t kCmdEnable = 129;
constexpr int32_t kCmdPowerOff = 130;
constexpr int32_t kCmdDeviceInfo = 19;
constexpr int32_t kEnableTimeoutMs = 15000;
constexpr uint32_t kRefusedPasswordPauseMs = 500;
}  // namespace

CAttendDevice::CAttendDevice() : transport(nullptr) {}

CAttendDevice::~CAttendDevice() {
    DropConnection();
    FreeDownloadBuffer();
}

// Clears what belongs to the link: the device information and the machine number. Log record
// sizes, cursors and the download buffer stay as they are.
void CAttendDevice::DropConnection() {
    transport.QV_DisConnect();
    deviceInfo.Clear();
    status.machineNumber = 0;
}

int32_t CAttendDevice::ConnectSerial(int32_t machineNumber, int32_t commParam1, int32_t commParam2,
                                     const char* commText, int32_t commParam3) {
    DropConnection();
    if (transport.QV_ConnectComm(machineNumber, commParam1, commParam2, commText, commParam3) != QZR_OK)
        return Store(QZR_E_NO_CONNECTION);
    return VerifyAs(machineNumber);
}

int32_t CAttendDevice::ConnectNetwork(const char* netAddress, int32_t netParam1, int32_t netParam2, int32_t netCode) {
    DropConnection();
    if (transport.QV_ConnectNet(netAddress, netParam1, 0, netParam2) != QZR_OK) return Store(QZR_E_NO_CONNECTION);
    // DropConnection has just set the machine number to 0, so the password command and the check
    // after it go out under number 0.
    int32_t password = SendCommand(kCmdNetPassword, static_cast<uint32_t>(netCode), 0);
    if (password != QZR_OK) {
        platform::SleepMs(kRefusedPasswordPauseMs);
        DropConnection();
        return password;
    }
    int32_t verified = VerifyDevice();
    if (verified == QZR_OK) return QZR_OK;
    Disconnect();
    return verified;
}

int32_t CAttendDevice::ConnectUsb(int32_t machineNumber) {
    // The second way of connecting is tried only when the first fails; one success is enough.
    if (transport.QV_ConnectUMS(machineNumber) != QZR_OK && transport.QV_ConnectUSB(machineNumber) != QZR_OK)
        return Store(QZR_E_NO_CONNECTION);
    return VerifyAs(machineNumber);
}

// The end of a serial or USB connect: the terminal answers to its machine
// number, or the connection goes.
int32_t CAttendDevice::VerifyAs(int32_t machineNumber) {
    status.machineNumber = machineNumber;
    int32_t verified = VerifyDevice();
    if (verified == QZR_OK) return QZR_OK;
    DropConnection();
    return verified;
}

int32_t CAttendDevice::VerifyDevice() {
    int32_t r = ReadData(kCmdDeviceInfo, deviceInfo.bytes, DeviceInfoBlock::kSize, 0, 0);
    if (r != QZR_OK) return r;
    // Only format 1 gets a record size, 16 bytes here and 12 below; with any other format byte the
    // size is 0.
    status.superLogRecordSize = deviceInfo.SuperLogFormat() == 1 ? 16 : 0;
    status.generalLogRecordSize = deviceInfo.GeneralLogFormat() == 1 ? 12 : 0;
    return Store(QZR_OK);
}

void CAttendDevice::Disconnect() { DropConnection(); }

int32_t CAttendDevice::EnableDevice(uint8_t enableFlag) {
    if (enableFlag != 0) {
        // A terminal that just failed to answer is taken as enabled, so the
        // host's error path does not stall on it once more.
        int32_t last = status.result;
        if (last == -4 || last == -3 || last == -2) return Store(QZR_OK);
    } else {
        // Disabling sends an enable first, then the disable: flag 0 gives parameter 1, then 0. The
        // first outcome is not looked at, and the second replaces it in the result register.
        SendCommand(kCmdEnable, 1, kEnableTimeoutMs);
    }
    return SendCommand(kCmdEnable, enableFlag != 0 ? 1 : 0, kEnableTimeoutMs);
}

void CAttendDevice::PowerOnAll() { transport.QV_PowerOnAllDevice(); }

int32_t CAttendDevice::PowerOff() { return Store(transport.QV_PowerOffDevice(status.machineNumber, kCmdPowerOff)); }

uint8_t* CAttendDevice::AllocDownloadBuffer(int32_t size, BufferKind kind) { return downloadBuffer.Alloc(size, kind); }

void CAttendDevice::FreeDownloadBuffer() { downloadBuffer.Free(); }

int32_t CAttendDevice::MapDeviceError(uint32_t errorNumber) {
    // Error 7, say, has no code of its own and comes back as QZR_E_DEVICE. Nothing is stored here.
    switch (errorNumber) {
        case 1: return QZR_E_DEVICE_1;
        case 2: return QZR_E_DEVICE_2;
        case 3: return QZR_E_ARGUMENT;
        case 6: return QZR_E_DEVICE_6;
        case 9: return QZR_E_DEVICE_9;
        default: return QZR_E_DEVICE;
    }
}

int32_t CAttendDevice::SendCommand(int32_t command, uint32_t param, int32_t timeoutMs) {
    // Both reply words are members that every transfer hands to the transport, so read them before
    // the next call.
    return Store(transport.QV_SendCommandToTQ(status.machineNumber, command, param, &reply1, &reply2, timeoutMs));
}

int32_t CAttendDevice::ReadData(int32_t command, uint8_t* buffer, int32_t length, uint32_t param, int32_t timeoutMs) {
    return Store(transport.QV_ReadDataFromTQ(status.machineNumber, command, buffer, length, param, &reply1, &reply2,
                                             timeoutMs, nullptr));
}

int32_t CAttendDevice::WriteData(int32_t command, const uint8_t* buffer, int32_t length, uint32_t param,
                                 int32_t timeoutMs) {
    return Store(transport.QV_WriteDataToTQ(status.machineNumber, command, buffer, length, param, &reply1, &reply2,
                                            timeoutMs, nullptr));
}

}  // namespace qzr
