// Recorded files and the record-time block. The product data lives in
// product_data.cpp.
//
// Transport calls:
//   command  parameter       reply2 preset        length  timeout
//   240      0               -                    5000    0      list, into the download buffer
//   241      requestParam    request date-time    51200   21000  one block of a file
//   244      0               request date-time    4       21000  size of a file
//   242      0               -                    32      0      read the record-time block
//   243      0               -                    32      0      write the record-time block
#include "ops/recfile.h"

#include <cstring>
#include <string>
#include <vector>

#include "device/attend_device.h"
#include "device/wire.h"
#include "ops/request_time.h"
#include "platform/platform.h"
#include "qzrattend_result.h"
#include "text/hex_text.h"
#include "text/text_result.h"

namespace qzr::ops {
namespace {
constexpr int32_t kCmdFileList = 240;
constexpr int32_t kCmdFileBlock = 241;
constexpr int32_t kCmdRecordTimeRead = 242;
constexpr int32_t kCmdRecordTimeWrite = 243;
constexpr int32_t kCmdFileSize = 244;
constexpr int32_t kFileListSize = 5000;
constexpr uint8_t kFileListFill = '0';
constexpr int32_t kFileBlockSize = 51200;
constexpr int32_t kFileTimeoutMs = 21000;
constexpr int32_t kRecordTimeSize = 32;

// The list as the host will see it, never longer than the download buffer.
// A byte that the boundary's code page cannot hold comes back as a
// replacement character that may take more bytes than it did (three for one
// on UTF-8), so a text that grows past the buffer is cut at a character,
// where it still fits the host's 5001 bytes.
std::u16string ListForHost(const std::string& list) {
    std::u16string wide = platform::AnsiToWide(list.data(), list.size());
    auto fits = [&](size_t n) { return platform::WideToAnsi(wide.data(), n).size() <= size_t{kFileListSize}; };
    if (fits(wide.size())) return wide;
    size_t low = 0, high = wide.size();  // fits(low) holds, fits(high) does not
    while (high - low > 1) {
        size_t mid = low + (high - low) / 2;
        (fits(mid) ? low : high) = mid;
    }
    if (low > 0 && wide[low - 1] >= 0xD800 && wide[low - 1] <= 0xDBFF) --low;  // keep a pair whole
    wide.resize(low);
    return wide;
}
}  // namespace

int32_t GetAllRecFileName(CAttendDevice& d, TextResult& text) {
    // The list takes over the download buffer that a user-list walk reads.
    d.status.userCount = 0;
    d.status.userPosition = 1;
    d.status.userBackupCursor = 0;
    uint8_t* buffer = d.AllocDownloadBuffer(kFileListSize, BufferKind::RecFileList);
    d.status.dataPointer = buffer;
    if (!buffer) return d.Store(QZR_E_NO_MEMORY);
    // A terminal that sends less than the whole buffer leaves '0's behind.
    WireWriter(buffer, kFileListSize).Fill(0, kFileListFill, kFileListSize);
    if (d.ReadData(kCmdFileList, buffer, kFileListSize, 0, 0) != QZR_OK) {
        d.status.userCount = 0;
        d.FreeDownloadBuffer();
        d.status.dataPointer = nullptr;
        return d.Store(QZR_E_WRITE_REFUSED);
    }
    const void* end = std::memchr(buffer, 0, kFileListSize);
    size_t length = end ? static_cast<size_t>(static_cast<const uint8_t*>(end) - buffer) : kFileListSize;
    std::string list(reinterpret_cast<const char*>(buffer), length);
    platform::DebugOutput(list.c_str());
    text.Store(ListForHost(list));
    return d.Store(QZR_OK);
}

int32_t GetRecFileSize(CAttendDevice& d, int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                       int32_t* fileSize) {
    d.reply2 = RequestDateTimeWord(year, month, day, hour, minute);
    uint8_t value[4] = {};
    if (d.ReadData(kCmdFileSize, value, sizeof value, 0, kFileTimeoutMs) == QZR_OK) {
        if (!fileSize) return d.Store(QZR_E_ARGUMENT);
        *fileSize = WireReader(value, sizeof value).I32(0);
    }
    return d.status.result;
}

int32_t GetRecFileData(CAttendDevice& d, int32_t requestParam, int32_t year, int32_t month, int32_t day, int32_t hour,
                       int32_t minute, uint8_t* fileData, int32_t* dataSize) {
    d.reply2 = RequestDateTimeWord(year, month, day, hour, minute);
    std::vector<uint8_t> block(kFileBlockSize);
    int32_t r =
        d.ReadData(kCmdFileBlock, block.data(), kFileBlockSize, static_cast<uint32_t>(requestParam), kFileTimeoutMs);
    if (r != QZR_OK) return r;
    if (!fileData) return d.Store(QZR_E_ARGUMENT);
    // The terminal always sends whole blocks, so the whole block is reported.
    if (dataSize) *dataSize = kFileBlockSize;
    std::memcpy(fileData, block.data(), block.size());
    return d.Store(QZR_OK);
}

int32_t GetRecordTime(CAttendDevice& d, uint8_t* recordTime) {
    uint8_t block[kRecordTimeSize] = {};
    int32_t r = d.ReadData(kCmdRecordTimeRead, block, kRecordTimeSize, 0, 0);
    if (r == QZR_OK && recordTime) std::memcpy(recordTime, block, sizeof block);
    return r;
}

int32_t SetRecordTime(CAttendDevice& d, const uint8_t* recordTime) {
    if (!recordTime) return d.Store(QZR_E_ARGUMENT);
    uint8_t block[kRecordTimeSize];
    std::memcpy(block, recordTime, sizeof block);
    return d.WriteData(kCmdRecordTimeWrite, block, kRecordTimeSize, 0, 0);
}

int32_t GetRecordTimeWithString(CAttendDevice& d, TextResult& text) {
    uint8_t block[kRecordTimeSize] = {};
    int32_t r = GetRecordTime(d, block);
    if (r == QZR_OK) FormatHexText(&text, block, kRecordTimeSize);
    return r;
}

int32_t SetRecordTimeWithString(CAttendDevice& d, const char* text) {
    if (!text) return d.Store(QZR_E_ARGUMENT);
    // Bytes the text does not supply go out as 0; pairs past the block are
    // ignored.
    uint8_t block[kRecordTimeSize] = {};
    int32_t capacity = kRecordTimeSize;
    ParseHexText(text, block, &capacity);
    return SetRecordTime(d, block);
}

}  // namespace qzr::ops
