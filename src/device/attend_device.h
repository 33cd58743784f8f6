// One connection to one terminal: the transport object, what the terminal
// told us at connect, the result register with the cursors of every
// download, and the download buffer. The command families run on it.
#pragma once

#include <cstdint>

#include "device/download_buffer.h"
#include "ops/calendar.h"
#include "transport/qzr_via_dev.h"

namespace qzr {

// The terminal's 54-byte answer to command 19.
struct DeviceInfoBlock {
    static constexpr int kSize = 54;
    static constexpr int kAccessControlOffset = 13;
    static constexpr int kSuperLogFormatOffset = 32;
    static constexpr int kGeneralLogFormatOffset = 33;
    uint8_t bytes[kSize] = {};

    bool HasAccessControl() const { return bytes[kAccessControlOffset] != 0; }
    uint8_t SuperLogFormat() const { return bytes[kSuperLogFormatOffset]; }
    uint8_t GeneralLogFormat() const { return bytes[kGeneralLogFormatOffset]; }
    void Clear() {
        for (auto& b : bytes) b = 0;
    }
};

struct StatusBlock {
    int32_t result = 1;
    int32_t machineNumber = 0;
    int32_t userCount = 0;
    int32_t userPosition = 1;
    int32_t userBackupCursor = 0;
    int32_t generalLogCount = 0;
    int32_t generalLogPosition = 1;
    int32_t generalLogRecordSize = 0;
    int32_t superLogCount = 0;
    int32_t superLogPosition = 1;
    int32_t superLogRecordSize = 0;
    int32_t usbEntryCount = 0;
    int32_t usbEntryPosition = 1;
    int32_t usbUserCount = 0;
    int32_t usbUserCursor = 1;
    int32_t usbBackupCursor = 0;
    int32_t usbTableReady = 0;
    uint8_t* listPointer = nullptr;
    uint8_t* dataPointer = nullptr;
    CalendarValue timeCeiling;
    // Its year, worked out once where the ceiling is set, since the log
    // walks compare every record with it; a fresh ceiling holds the zero
    // date of 30 December 1899.
    int32_t timeCeilingYear = 1899;
    // The owner marks of the buffer fills that each walk works on.
    BufferMark generalLogMark;
    BufferMark superLogMark;
    BufferMark userListMark;
    BufferMark usbEnrollMark;
};

class CAttendDevice {
public:
    CAttendDevice();
    ~CAttendDevice();
    CAttendDevice(const CAttendDevice&) = delete;
    CAttendDevice& operator=(const CAttendDevice&) = delete;

    int32_t ConnectSerial(int32_t machineNumber, int32_t commParam1, int32_t commParam2, const char* commText,
                          int32_t commParam3);
    int32_t ConnectNetwork(const char* netAddress, int32_t netParam1, int32_t netParam2, int32_t netCode);
    int32_t ConnectUsb(int32_t machineNumber);
    int32_t VerifyDevice();
    void Disconnect();
    int32_t EnableDevice(uint8_t enableFlag);
    void PowerOnAll();
    int32_t PowerOff();

    uint8_t* AllocDownloadBuffer(int32_t size, BufferKind kind);
    void FreeDownloadBuffer();
    static int32_t MapDeviceError(uint32_t errorNumber);

    // The result register: every operation ends with `return Store(code)`.
    int32_t Store(int32_t code) {
        status.result = code;
        return code;
    }

    // Transport calls with this object's machine number and reply words.
    int32_t SendCommand(int32_t command, uint32_t param, int32_t timeoutMs);
    int32_t ReadData(int32_t command, uint8_t* buffer, int32_t length, uint32_t param, int32_t timeoutMs);
    int32_t WriteData(int32_t command, const uint8_t* buffer, int32_t length, uint32_t param, int32_t timeoutMs);

    CQZRViaDev transport;
    DeviceInfoBlock deviceInfo;
    StatusBlock status;
    uint16_t reply1 = 0;
    uint32_t reply2 = 0;
    int32_t productDataLoaded = 0;
    uint8_t productData[296] = {};
    DownloadBuffer downloadBuffer;

private:
    void DropConnection();
    int32_t VerifyAs(int32_t machineNumber);
};

}  // namespace qzr
