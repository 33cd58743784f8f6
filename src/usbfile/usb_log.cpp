#include "usbfile/usb_log.h"

#include <climits>

#include "device/attend_device.h"
#include "ops/log_kind.h"
#include "ops/logs.h"
#include "platform/platform.h"
#include "qzrattend_result.h"
#include "usbfile/usb_log_parser.h"

namespace qzr::usbfile {
namespace {
// The longest path the system opens is one character shorter, on every
// platform alike.
constexpr size_t kPathLimit = 260;
// The text is followed by zero bytes, so it always ends in a NUL.
constexpr size_t kTextPadding = 10;
constexpr int64_t kSpareRecords = 10;

bool PathFits(const char* path) {
    if (!path) return false;
    for (size_t i = 0; i < kPathLimit; ++i)
        if (path[i] == '\0') return true;
    return false;
}

// The whole file, read with one read; freed when it goes.
struct FileText {
    platform::MemBlock block;
    size_t length = 0;
    FileText() = default;
    FileText(const FileText&) = delete;
    FileText& operator=(const FileText&) = delete;
    ~FileText() { Release(); }
    void Release() {
        if (block.handle) platform::FreeBlock(block);
    }
};

int32_t ReadText(const char* fileName, FileText& text) {
    if (!PathFits(fileName)) return QZR_E_ARGUMENT;
    platform::FileHandle file = platform::OpenForRead(fileName);
    if (file == platform::kNoFile) return QZR_E_ARGUMENT;
    int32_t r = QZR_OK;
    // A file without a length, or beyond what a terminal writes, is refused
    // like an empty file.
    int64_t size = platform::FileSize(file);
    if (size <= 0 || size > kLargestLogFile)
        r = QZR_E_ARGUMENT;
    else if (!platform::AllocZeroedBlock(static_cast<size_t>(size) + kTextPadding, text.block))
        r = QZR_E_NO_MEMORY;
    else if (platform::ReadFile(file, text.block.data, static_cast<size_t>(size)) != size)
        r = QZR_E_BAD_DATA;
    platform::CloseFile(file);
    if (r == QZR_OK) text.length = static_cast<size_t>(size);
    return r;
}

int32_t LoadLogFile(CAttendDevice& d, const char* fileName, LogFileKind fileKind) {
    const ops::LogKind& k = fileKind == LogFileKind::Super ? ops::kSuperLog : ops::kGeneralLog;
    StatusBlock& s = d.status;
    uint8_t& flag = d.deviceInfo.bytes[k.formatOffset];
    s.*k.position = 1;
    s.*k.count = 0;
    // A file says which layout it holds; this stands in for the terminal's
    // word until the next connect reads it again.
    if (s.*k.recordSize <= 0 || flag == 0) {
        flag = 1;
        s.*k.recordSize = k.layoutSize;
    }

    size_t records = 0;
    {
        FileText text;
        int32_t r = ReadText(fileName, text);
        if (r != QZR_OK) return d.Store(r);
        int64_t count = static_cast<int64_t>(DescrambleAndCount(text.block.data, text.length, fileKind));
        int64_t bytes = (count + kSpareRecords) * k.layoutSize;
        if (count > 0 && bytes <= INT32_MAX) {
            uint8_t* buffer = d.AllocDownloadBuffer(static_cast<int32_t>(bytes), k.bufferKind);
            if (buffer) {
                s.*k.mark = d.downloadBuffer.mark();
                s.dataPointer = buffer;
                if (flag == 1)
                    records = ParseLogText(text.block.data, text.length, fileKind, buffer, static_cast<size_t>(bytes));
            }
        }
    }
    if (records > 0) {
        s.*k.count = static_cast<int32_t>(records);
        ops::SetTimeCeiling(d);
        return d.Store(QZR_OK);
    }
    // A file that gives nothing releases only a buffer of its own kind: what
    // another download left there stays for its walk.
    if (d.downloadBuffer.Holds(s.*k.mark)) d.FreeDownloadBuffer();
    s.*k.count = 0;
    return d.Store(QZR_E_NO_MEMORY);
}
}  // namespace

int32_t USBLoadSuperLogDataFromFile(CAttendDevice& d, const char* fileName) {
    return LoadLogFile(d, fileName, LogFileKind::Super);
}

int32_t USBLoadGeneralLogDataFromFile(CAttendDevice& d, const char* fileName) {
    return LoadLogFile(d, fileName, LogFileKind::General);
}

}  // namespace qzr::usbfile
