#include "ops/enroll.h"

#include <cstring>
#include <limits>
#include <vector>

#include "device/attend_device.h"
#include "device/wire.h"
#include "ops/enroll_records.h"
#include "qzrattend_result.h"
#include "text/hex_text.h"
#include "text/text_result.h"

namespace qzr::ops {
namespace {
using namespace enroll;

// Transport calls of the family. Reads get 21 s; save, empty and clear may
// keep the terminal busy for five minutes.
constexpr int32_t kCmdReadBackup = 145;
constexpr int32_t kCmdSave = 146;
constexpr int32_t kCmdDeleteBackup = 147;
constexpr int32_t kCmdEnableUser = 148;
constexpr int32_t kCmdDisableUser = 149;
constexpr int32_t kCmdPrivilege = 150;
constexpr int32_t kCmdReadUserList = 151;
constexpr int32_t kCmdWriteBackup = 155;
constexpr int32_t kCmdStatusRead = 180;
constexpr int32_t kCmdErase = 193;
constexpr uint32_t kStatusUserCount = 1;
constexpr uint32_t kEraseEnrollData = 1;
constexpr uint32_t kEraseAllData = 0;
constexpr int32_t kReadTimeoutMs = 21000;
constexpr int32_t kLongTimeoutMs = 300000;

// The user list: one 8-byte record per user, and room for ten more.
constexpr int32_t kUserRecordSize = 8;
constexpr int32_t kSpareUserRecords = 10;

uint32_t Word(int32_t v) { return static_cast<uint32_t>(v); }

// Whether the user-list flag word marks backup `b` present.
bool BackupPresent(uint32_t flags, int32_t b) {
    if (IsTemplate(b)) return (flags >> (19 + b)) & 1;
    return (flags >> (16 + (b - kValue10))) & 1;
}
}  // namespace

int32_t GetEnrollData(CAttendDevice& d, int32_t enrollNumber, int32_t backupNumber, uint8_t* enrollData,
                      int32_t* enrollValue) {
    if (!IsBackupNumber(backupNumber)) return d.Store(QZR_E_ARGUMENT);
    const int32_t length = RecordSize(backupNumber);
    // The host's buffer gets the record only once it has passed its checks.
    std::vector<uint8_t> reply(static_cast<size_t>(length));
    d.reply2 = Word(backupNumber);
    int32_t r = d.ReadData(kCmdReadBackup, reply.data(), length, Word(enrollNumber), kReadTimeoutMs);
    if (r != QZR_OK) return r;
    WireReader in(reply.data(), reply.size());
    if (IsValue(backupNumber)) {
        if (!enrollValue) return d.Store(QZR_E_ARGUMENT);
        bool valid = in.I32(kValueEnrollNumber) == enrollNumber && in.U8(kValueValidMark) == 1;
        *enrollValue = valid ? in.I32(kValueField) : 0;
        return d.Store(QZR_OK);
    }
    if (!enrollData) return d.Store(QZR_E_ARGUMENT);
    uint16_t kind = IsTemplate(backupNumber) ? kTemplateKind : kBackup12Kind;
    if (in.I32(kBlockEnrollNumber) != enrollNumber || in.U16(kBlockKindMark) != kind) return d.Store(QZR_E_BAD_DATA);
    in.Bytes(0, enrollData, reply.size());
    return d.Store(QZR_OK);
}

int32_t GetEnrollDataWithString(CAttendDevice& d, int32_t enrollNumber, int32_t backupNumber, TextResult& text) {
    // Every block comes out as the text of all 17520 bytes, a template's
    // with the zeros after it, as hosts have always received it.
    // The block lands where its text is made from; a failure leaves no text.
    int32_t value = 0;
    uint8_t* block = IsValue(backupNumber) ? nullptr : text.StoreHexOf(kBackup12Size);
    if (block) std::memset(block, 0, kBackup12Size);
    int32_t r = GetEnrollData(d, enrollNumber, backupNumber, block, &value);
    if (r != QZR_OK) {
        text.Release();
        return r;
    }
    if (IsValue(backupNumber)) text.StoreAscii(DecimalText(value));
    return QZR_OK;
}

int32_t PutEnrollData(CAttendDevice& d, int32_t enrollNumber, int32_t backupNumber, const uint8_t* enrollData,
                      int32_t enrollValue) {
    if (!IsBackupNumber(backupNumber)) return d.Store(QZR_E_ARGUMENT);
    if (!IsValue(backupNumber) && !enrollData) return d.Store(QZR_E_ARGUMENT);
    const int32_t length = RecordSize(backupNumber);
    // The marks go into a copy; the host's block stays as it was.
    std::vector<uint8_t> record(static_cast<size_t>(length));
    WireWriter out(record.data(), record.size());
    if (IsValue(backupNumber)) {
        out.I32(kValueField, enrollValue);
        out.U8(kValueValidMark, 1);
    } else {
        out.Bytes(0, enrollData, record.size());
        if (IsTemplate(backupNumber)) {
            out.U16(kBlockKindMark, kTemplateKind);
            out.U16(kTemplateIndexWord, static_cast<uint16_t>(backupNumber));
        } else {
            out.U16(kBlockKindMark, kBackup12Kind);
        }
    }
    out.I32(kBlockEnrollNumber, enrollNumber);
    d.reply2 = Word(backupNumber);
    int32_t r = d.WriteData(kCmdWriteBackup, record.data(), length, Word(enrollNumber), 0);
    if (r == QZR_E_WRITE_REFUSED) r = d.Store(CAttendDevice::MapDeviceError(d.reply2));
    return r;
}

int32_t PutEnrollDataWithString(CAttendDevice& d, int32_t enrollNumber, int32_t backupNumber, const char* text) {
    if (!text) return d.Store(QZR_E_ARGUMENT);
    if (IsValue(backupNumber)) return PutEnrollData(d, enrollNumber, backupNumber, nullptr, ParseDecimalText(text));
    // Bytes that the text does not supply go out as zeros.
    std::vector<uint8_t> block(kBackup12Size);
    int32_t capacity = kBackup12Size;
    ParseHexText(text, block.data(), &capacity);
    return PutEnrollData(d, enrollNumber, backupNumber, block.data(), 0);
}

int32_t DeleteEnrollData(CAttendDevice& d, int32_t enrollNumber, int32_t backupNumber) {
    if (!IsBackupNumber(backupNumber)) return d.Store(QZR_E_ARGUMENT);
    d.reply2 = Word(backupNumber);
    return d.SendCommand(kCmdDeleteBackup, Word(enrollNumber), 0);
}

int32_t SaveEnrollData(CAttendDevice& d) { return d.SendCommand(kCmdSave, 1, kLongTimeoutMs); }

int32_t EnableUser(CAttendDevice& d, int32_t enrollNumber, int32_t enabled) {
    d.reply2 = 0;
    return d.SendCommand(enabled != 0 ? kCmdEnableUser : kCmdDisableUser, Word(enrollNumber), 0);
}

int32_t ModifyPrivilege(CAttendDevice& d, int32_t enrollNumber, int32_t privilege) {
    if (privilege != 0 && privilege != 1) return d.Store(QZR_E_ARGUMENT);
    d.reply2 = Word(privilege);
    return d.SendCommand(kCmdPrivilege, Word(enrollNumber), 0);
}

int32_t ReadAllUserID(CAttendDevice& d) {
    StatusBlock& s = d.status;
    s.userCount = 0;
    s.userPosition = 1;
    s.userBackupCursor = 0;
    int32_t r = d.SendCommand(kCmdStatusRead, kStatusUserCount, 0);
    if (r != QZR_OK) return r;
    int32_t count = static_cast<int32_t>(d.reply2);
    if (count == 0) return d.Store(QZR_E_EMPTY);
    // A count that no buffer size can express gets no buffer.
    constexpr int32_t kMostUsers = std::numeric_limits<int32_t>::max() / kUserRecordSize - kSpareUserRecords;
    if (count < 0 || count > kMostUsers) return d.Store(QZR_E_NO_MEMORY);
    uint8_t* list = d.AllocDownloadBuffer((count + kSpareUserRecords) * kUserRecordSize, BufferKind::UserList);
    if (!list) return d.Store(QZR_E_NO_MEMORY);
    s.userListMark = d.downloadBuffer.mark();
    s.listPointer = list;
    s.dataPointer = list;
    if (d.ReadData(kCmdReadUserList, list, count * kUserRecordSize, 0, 0) == QZR_OK) {
        s.userCount = count;
        return QZR_OK;
    }
    // The transport's own code is not passed on.
    d.FreeDownloadBuffer();
    return d.Store(QZR_E_NO_MEMORY);
}

int32_t GetAllUserID(CAttendDevice& d, int32_t* enrollNumber, int32_t* backupNumber, int32_t* privilege,
                     int32_t* enabled) {
    StatusBlock& s = d.status;
    // A list whose buffer another download took over is gone; that buffer
    // is not ours to read or release.
    if (!d.downloadBuffer.Holds(s.userListMark)) return d.Store(QZR_E_NO_MORE);
    WireReader list(d.downloadBuffer.data(), d.downloadBuffer.size());
    while (s.userPosition <= s.userCount) {
        size_t at = static_cast<size_t>(s.userPosition - 1) * kUserRecordSize;
        uint32_t flags = list.U32(at + 4);
        if (enrollNumber) *enrollNumber = list.I32(at);
        if (privilege) *privilege = static_cast<int32_t>(flags & 0xFF);
        if (enabled) *enabled = (flags & 0xFF00) == 0 ? 1 : 0;
        int32_t found = -1;
        while (found < 0) {
            int32_t b = s.userBackupCursor++;
            if (BackupPresent(flags, b)) found = b;
            if (s.userBackupCursor > kBackup12) {
                ++s.userPosition;
                s.listPointer += kUserRecordSize;
                s.userBackupCursor = 0;
                break;
            }
        }
        if (found >= 0) {
            if (backupNumber) *backupNumber = found;
            return d.Store(QZR_OK);
        }
    }
    d.FreeDownloadBuffer();
    return d.Store(QZR_E_NO_MORE);
}

int32_t EmptyEnrollData(CAttendDevice& d) { return d.SendCommand(kCmdErase, kEraseEnrollData, kLongTimeoutMs); }

int32_t ClearMorvekData(CAttendDevice& d) { return d.SendCommand(kCmdErase, kEraseAllData, kLongTimeoutMs); }

}  // namespace qzr::ops
