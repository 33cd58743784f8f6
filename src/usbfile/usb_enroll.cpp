#include "usbfile/usb_enroll.h"

#include <string>
#include <vector>

#include "device/attend_device.h"
#include "device/wire.h"
#include "ops/enroll_records.h"
#include "qzrattend_result.h"
#include "text/hex_text.h"
#include "text/text_result.h"
#include "usbfile/usb_enroll_format.h"
#include "usbfile/usb_enroll_path.h"
#include "usbfile/usb_enroll_stream.h"
#include "usbfile/usb_enroll_table.h"

namespace qzr::usbfile {
namespace {
using namespace enroll;

// Whether the download buffer still holds the table of this device's last
// read or first set, rather than another download.
bool TableHeld(const CAttendDevice& d) { return d.downloadBuffer.Holds(d.status.usbEnrollMark); }

// A built table ends when its buffer is replaced or released; sets and the
// write then never touch a buffer that is not the table's.
bool BuiltTableLive(const CAttendDevice& d) { return d.status.usbTableReady == 1 && TableHeld(d); }

uint8_t* AllocTable(CAttendDevice& d, int32_t size) {
    uint8_t* table = d.AllocDownloadBuffer(size, BufferKind::UsbEnrollTable);
    d.status.usbEnrollMark = d.downloadBuffer.mark();
    d.status.dataPointer = table;
    return table;
}

class DeviceTableAllocator final : public TableAllocator {
public:
    explicit DeviceTableAllocator(CAttendDevice& d) : d_(d) {}
    uint8_t* Allocate(int32_t size) override { return AllocTable(d_, size); }

private:
    CAttendDevice& d_;
};

// The user's text as handed out: at most its first 8 units, up to a NUL.
// Most are plain ASCII names, which need no code page.
void StoreUserText(const WireReader& record, TextResult& out) {
    std::u16string text;
    bool ascii = true;
    for (int32_t i = 0; i < kUserTextUnitsHandedOut; ++i) {
        char16_t unit = record.U16(kRecUserText + 2 * static_cast<size_t>(i));
        if (unit == 0) break;
        ascii = ascii && unit < 0x80;
        text.push_back(unit);
    }
    if (ascii)
        out.StoreAscii(std::string(text.begin(), text.end()));
    else
        out.Store(text);
}

struct WalkOutputs {
    int32_t* enrollNumber;
    int32_t* backupNumber;
    uint8_t* enrollData;
    int32_t* enrollValue;
    TextResult& userText;
    // The text form: a handed block goes straight into its hex text.
    TextResult* blockText = nullptr;
};

// Hands out the next entry of the table; `handed` receives its backup number.
int32_t Walk(CAttendDevice& d, const WalkOutputs& out, int32_t& handed) {
    StatusBlock& s = d.status;
    if (!s.dataPointer) return d.Store(QZR_E_ARGUMENT);
    if (TableHeld(d)) {
        const size_t records = d.downloadBuffer.size() / kUserRecordSize;
        while (s.usbEntryPosition <= s.usbEntryCount && s.usbUserCursor <= s.usbUserCount &&
               static_cast<size_t>(s.usbUserCursor) <= records) {
            const int32_t c = s.usbBackupCursor;
            if (c > kBackup12) {
                ++s.usbUserCursor;
                s.usbBackupCursor = 0;
                continue;
            }
            uint8_t* record = d.downloadBuffer.data() + RecordOffset(s.usbUserCursor);
            WireReader rec(record, kUserRecordSize);
            int32_t found = 0, result = QZR_OK;
            size_t blockOffset = 0, blockSize = 0;
            if (IsTemplate(c) && rec.U32(TemplatePresenceField(c)) != 0) {
                found = rec.I32(TemplateSlot(c));
                blockOffset = TemplateSlot(c), blockSize = kTemplateSize;
            } else if (IsValue(c) && rec.I32(c == kValue10 ? kRecValue10 : kRecValue11) != 0) {
                found = rec.I32(kRecEnrollNumber);
                if (out.enrollValue)
                    *out.enrollValue = rec.I32(c == kValue10 ? kRecValue10 : kRecValue11);
                else
                    result = QZR_E_ARGUMENT;
            } else if (c == kBackup12 && rec.U32(kRecBackup12Presence) != 0) {
                found = rec.I32(kBackup12Slot);
                blockOffset = kBackup12Slot, blockSize = kBackup12Size;
            }
            // A binary walk copies even a block that it then passes over.
            if (blockSize != 0 && !out.blockText) {
                if (out.enrollData)
                    rec.Bytes(blockOffset, out.enrollData, blockSize);
                else
                    result = QZR_E_ARGUMENT;
            }
            ++s.usbBackupCursor;
            // A block that starts with another user's number is passed over.
            if (found != 0 && found == rec.I32(kRecEnrollNumber)) {
                if (out.enrollNumber) *out.enrollNumber = found;
                if (out.backupNumber) *out.backupNumber = c;
                // Counted before the text is made: an entry that fails for
                // want of memory is handed out, as one that fails with -5.
                ++s.usbEntryPosition;
                StoreUserText(rec, out.userText);
                if (blockSize != 0 && out.blockText)
                    rec.Bytes(blockOffset, out.blockText->StoreHexOf(blockSize), blockSize);
                handed = c;
                return d.Store(result);
            }
        }
        d.FreeDownloadBuffer();
    }
    // A table that another download took over is not ours to release.
    s.usbUserCount = 0;
    s.usbUserCursor = 1;
    return d.Store(QZR_E_NO_MORE);
}

// Starts a user record for `enrollNumber` with what the library always
// puts in a new user.
void StartUserRecord(uint8_t* record, int32_t enrollNumber, const std::u16string& text, size_t maxUnits) {
    WireWriter out(record, kRecordHeaderSize);
    out.Fill(0, 0, kRecordHeaderSize);
    out.I32(kRecEnrollNumber, enrollNumber);
    out.I32(kRecCreated, 1);
    out.U16(kRecMarker, 1);
    out.U8(kRecCreatedFlag, 1);
    for (size_t i = 0; i < text.size() && i < maxUnits && text[i] != 0; ++i)
        out.U16(kRecUserText + 2 * i, static_cast<uint16_t>(text[i]));
}

// Stores a block into its slot; present only with a non-zero start and the
// kind mark of its backup.
bool PutBlock(uint8_t* record, size_t slot, size_t size, const uint8_t* block, uint16_t kind) {
    WireWriter out(record, kUserRecordSize);
    out.Bytes(slot, block, size);
    WireReader in(record, kUserRecordSize);
    return in.I32(slot + kBlockEnrollNumber) != 0 && in.U16(slot + kBlockKindMark) == kind;
}
}  // namespace

int32_t USBReadAllEnrollDataFromFile(CAttendDevice& d, const char* fileName) {
    StatusBlock& s = d.status;
    s.usbEntryCount = 0;
    s.usbEntryPosition = 1;
    s.usbUserCount = 0;
    s.usbUserCursor = 1;
    s.usbBackupCursor = 0;
    // The read takes the user count over, so a table built by sets is gone
    // and the next set starts a new one instead of writing into this table.
    s.usbTableReady = 0;
    std::string path;
    if (!ResolveEnrollPath(fileName, path)) return d.Store(QZR_E_ARGUMENT);
    EnrollFileRead read;
    {
        FileSource file(path.c_str());
        if (!file.IsOpen()) return d.Store(QZR_E_ARGUMENT);
        DeviceTableAllocator allocator(d);
        read = ReadEnrollFile(file, allocator);
    }
    s.usbUserCount = read.userCount;
    if (!read.table) {
        if (read.result == QZR_E_NO_MEMORY) s.dataPointer = nullptr;
        return d.Store(read.result);
    }
    if (read.result != QZR_OK) {
        d.FreeDownloadBuffer();
        s.usbUserCount = 0;
        return d.Store(read.result);
    }
    s.usbEntryCount = read.entryCount;
    // With nothing to hand out the table stays, and a walk ends at once.
    if (s.usbEntryCount < 1) return d.Store(QZR_E_BAD_DATA);
    return d.Store(QZR_OK);
}

int32_t USBReadAllEnrollDataCount(CAttendDevice& d, int32_t* entryCount) {
    if (!entryCount) return d.Store(QZR_E_ARGUMENT);
    *entryCount = d.status.usbEntryCount;
    return d.Store(QZR_OK);
}

int32_t USBGetOneEnrollData(CAttendDevice& d, int32_t* enrollNumber, int32_t* backupNumber, uint8_t* enrollData,
                            int32_t* enrollValue, TextResult& userText) {
    int32_t handed = 0;
    return Walk(d, WalkOutputs{enrollNumber, backupNumber, enrollData, enrollValue, userText}, handed);
}

int32_t USBGetOneEnrollDataWithString(CAttendDevice& d, int32_t* enrollNumber, int32_t* backupNumber, TextResult& data,
                                      TextResult& userText) {
    int32_t value = 0, handed = 0;
    int32_t r = Walk(d, WalkOutputs{enrollNumber, backupNumber, nullptr, &value, userText, &data}, handed);
    if (r != QZR_OK) return r;
    if (IsValue(handed)) data.StoreAscii(DecimalText(value));
    return QZR_OK;
}

int32_t USBSetOneEnrollData(CAttendDevice& d, int32_t enrollNumber, int32_t backupNumber, const uint8_t* enrollData,
                            int32_t enrollValue, const char* userText) {
    StatusBlock& s = d.status;
    if (!IsBackupNumber(backupNumber) || enrollNumber < 1) return d.Store(QZR_E_ARGUMENT);
    if (!BuiltTableLive(d)) {
        // Room for every user at once, so sets never move the table; the
        // zeroed pages cost nothing until a record is written.
        s.usbTableReady = 1;
        s.usbUserCount = 0;
        if (!AllocTable(d, static_cast<int32_t>(kBuiltTableSize))) {
            s.usbTableReady = 0;
            return d.Store(QZR_E_NO_MEMORY);
        }
    }
    BuiltTable table(d.downloadBuffer.data(), d.downloadBuffer.size());
    int32_t found = table.Find(enrollNumber, s.usbUserCount);
    if (found == 0) {
        if (s.usbUserCount >= kMaxTableUsers) return d.Store(QZR_E_NO_MORE);
        size_t textLength = 0;
        while (userText && textLength <= kUserTextUnitsStored && userText[textLength]) ++textLength;
        if (!userText || textLength > kUserTextUnitsStored) return d.Store(QZR_E_ARGUMENT);
        found = s.usbUserCount + 1;
        StartUserRecord(table.Record(found), enrollNumber, platform::AnsiToWide(userText, textLength), textLength);
        s.usbUserCount = found;
        table.Index(found);
    }
    d.Store(QZR_OK);
    uint8_t* record = table.Record(found);
    WireWriter rec(record, kUserRecordSize);
    if (IsTemplate(backupNumber)) {
        if (!enrollData) return d.Store(QZR_E_ARGUMENT);
        const size_t slot = TemplateSlot(backupNumber);
        bool present = PutBlock(record, slot, kTemplateSize, enrollData, kTemplateKind);
        if (present) {
            rec.I32(slot + kBlockEnrollNumber, enrollNumber);
            // The file counts templates from 1.
            rec.U16(slot + kTemplateIndexWord, static_cast<uint16_t>(backupNumber + 1));
        }
        rec.U32(TemplatePresenceField(backupNumber), present ? 1 : 0);
    } else if (IsValue(backupNumber)) {
        rec.I32(backupNumber == kValue10 ? kRecValue10 : kRecValue11, enrollValue);
    } else {
        if (!enrollData) return d.Store(QZR_E_ARGUMENT);
        // Offset 0 stays as given: a block of another user is written to the
        // file but never handed out from it.
        bool present = PutBlock(record, kBackup12Slot, kBackup12Size, enrollData, kBackup12Kind);
        rec.U32(kRecBackup12Presence, present ? 1 : 0);
    }
    return d.Store(QZR_OK);
}

int32_t USBSetOneEnrollDataWithString(CAttendDevice& d, int32_t enrollNumber, int32_t backupNumber, const char* text,
                                      const char* userText) {
    if (!text || !IsBackupNumber(backupNumber)) return d.Store(QZR_E_ARGUMENT);
    if (IsValue(backupNumber))
        return USBSetOneEnrollData(d, enrollNumber, backupNumber, nullptr, ParseDecimalText(text), userText);
    int32_t capacity = IsTemplate(backupNumber) ? kTemplateSize : kBackup12Size;
    std::vector<uint8_t> block(static_cast<size_t>(capacity));
    ParseHexText(text, block.data(), &capacity);
    return USBSetOneEnrollData(d, enrollNumber, backupNumber, block.data(), 0, userText);
}

int32_t USBWriteAllEnrollDataToFile(CAttendDevice& d, const char* fileName) {
    StatusBlock& s = d.status;
    if (s.usbTableReady == 0 || s.usbUserCount <= 0) return d.Store(QZR_E_EMPTY);
    if (!BuiltTableLive(d)) {
        s.usbTableReady = 0;
        return d.Store(QZR_E_EMPTY);
    }
    std::string path;
    if (!ResolveEnrollPath(fileName, path)) return d.Store(QZR_E_ARGUMENT);
    ReplacingFileWriter file(path);
    if (!file.Open()) return d.Store(QZR_E_ARGUMENT);
    uint8_t count[kUserCountSize];
    WireWriter(count, sizeof count).I32(0, s.usbUserCount);
    file.Write(count, sizeof count);
    BuiltTable table(d.downloadBuffer.data(), d.downloadBuffer.size());
    for (int32_t i = 1; i <= s.usbUserCount; ++i) {
        const uint8_t* record = table.Record(i);
        WireReader rec(record, kUserRecordSize);
        if (rec.I32(kRecEnrollNumber) == 0) continue;
        uint8_t header[kUserHeaderSize];
        BuildUserHeader(record, i, header);
        file.Write(header, sizeof header);
        for (int32_t n = 0; n < kTemplateCount; ++n)
            if (rec.U32(TemplatePresenceField(n)) != 0) file.Write(record + TemplateSlot(n), kTemplateSize);
        if (rec.U32(kRecBackup12Presence) != 0) file.Write(record + kBackup12Slot, kBackup12Size);
    }
    // A file that could not be written whole leaves the target as it was and
    // the table as it is, so the host may try another path.
    if (!file.Commit()) return d.Store(QZR_E_ARGUMENT);
    d.FreeDownloadBuffer();
    s.usbTableReady = 0;
    s.usbUserCount = 0;
    return d.Store(QZR_OK);
}

}  // namespace qzr::usbfile
