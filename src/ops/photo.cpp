// Photos: a user's photo, and the photo taken at a log entry, as bytes or as
// hex text. Both travel in the same 15016-byte photo record.
//
// Transport calls:
//   read data    156  param enrollNumber                     15016 bytes  timeout 21000
//   write data   157  param enrollNumber, reply2 preset 0    15016 bytes  timeout 0
//   send command 158  param enrollNumber  (delete)                        timeout 15000
//   read data    159  param (enrollNumber << 16) | second,   15016 bytes  timeout 21000
//                     reply2 preset to the request date-time word
#include <new>
#include <vector>

#include "device/attend_device.h"
#include "device/wire.h"
#include "ops/request_time.h"
#include "ops/userinfo.h"
#include "qzrattend_result.h"
#include "text/hex_text.h"
#include "text/text_result.h"

namespace qzr::ops {
namespace {
constexpr int32_t kCmdRead = 156;
constexpr int32_t kCmdWrite = 157;
constexpr int32_t kCmdDelete = 158;
constexpr int32_t kCmdReadForLog = 159;
constexpr int32_t kReadTimeoutMs = 21000;
constexpr int32_t kDeleteTimeoutMs = 15000;

constexpr int32_t kRecordSize = 15016;
constexpr size_t kNumberOffset = 0;
constexpr size_t kMarkerOffset = 4;
constexpr size_t kLengthOffset = 6;
constexpr size_t kDataOffset = 8;
constexpr uint16_t kMarker = 1;

// Reads a photo record into a record of our own and hands its photo out.
// A null buffer is refused only after the read has taken place.
int32_t ReadPhoto(CAttendDevice& d, int32_t command, uint32_t param, int32_t enrollNumber, uint8_t* buffer,
                  int32_t* length) {
    std::vector<uint8_t> record(kRecordSize);
    int32_t r = d.ReadData(command, record.data(), kRecordSize, param, kReadTimeoutMs);
    if (r != QZR_OK) return r;
    if (!buffer) return d.Store(QZR_E_ARGUMENT);
    WireReader in(record.data(), record.size());
    if (in.I32(kNumberOffset) != enrollNumber) return d.Store(QZR_E_BAD_DATA);
    // A length word beyond the data area would have us copy past the record
    // and overrun the host's buffer.
    uint16_t count = in.U16(kLengthOffset);
    if (count > kPhotoCapacity) return d.Store(QZR_E_BAD_DATA);
    if (length) *length = count;
    in.Bytes(kDataOffset, buffer, count);
    return d.Store(QZR_OK);
}

// An empty photo is an empty text.
void FormatPhoto(TextResult& text, const uint8_t* bytes, int32_t length) { FormatHexText(&text, bytes, length); }

uint32_t LogPhotoParam(int32_t enrollNumber, int32_t second) {
    return (static_cast<uint32_t>(enrollNumber) << 16) | static_cast<uint32_t>(second);
}
}  // namespace

int32_t GetPhotoData(CAttendDevice& d, int32_t enrollNumber, uint8_t* buffer, int32_t* length) {
    return ReadPhoto(d, kCmdRead, static_cast<uint32_t>(enrollNumber), enrollNumber, buffer, length);
}

int32_t GetPhotoDataWithString(CAttendDevice& d, int32_t enrollNumber, TextResult& text) {
    std::vector<uint8_t> photo(kPhotoCapacity);
    int32_t length = 0;
    int32_t r = GetPhotoData(d, enrollNumber, photo.data(), &length);
    if (r == QZR_OK) FormatPhoto(text, photo.data(), length);
    return r;
}

int32_t SetPhotoData(CAttendDevice& d, int32_t enrollNumber, const uint8_t* buffer, int32_t length) {
    if (length < 0 || length > kPhotoCapacity || (!buffer && length != 0)) return d.Store(QZR_E_ARGUMENT);
    std::vector<uint8_t> record(kRecordSize);
    WireWriter out(record.data(), record.size());
    out.I32(kNumberOffset, enrollNumber);
    out.U16(kMarkerOffset, kMarker);
    out.U16(kLengthOffset, static_cast<uint16_t>(length));
    out.Bytes(kDataOffset, buffer, static_cast<size_t>(length));
    // The terminal leaves its error number in reply2 when it refuses.
    d.reply2 = 0;
    int32_t r = d.WriteData(kCmdWrite, record.data(), kRecordSize, static_cast<uint32_t>(enrollNumber), 0);
    if (r == QZR_E_WRITE_REFUSED) return d.Store(CAttendDevice::MapDeviceError(d.reply2));
    return r;
}

int32_t SetPhotoDataWithString(CAttendDevice& d, int32_t enrollNumber, const char* text) {
    if (!text) return d.Store(QZR_E_ARGUMENT);
    // Room for one byte more than a photo holds, so that a text too long for
    // the record shows itself and is refused rather than cut short.
    int32_t count = kPhotoCapacity + 1;
    std::vector<uint8_t> photo(static_cast<size_t>(count));
    ParseHexText(text, photo.data(), &count);
    return SetPhotoData(d, enrollNumber, photo.data(), count);
}

int32_t DeletePhoto(CAttendDevice& d, int32_t enrollNumber) {
    if (enrollNumber == 0) return d.Store(QZR_E_ARGUMENT);
    return d.SendCommand(kCmdDelete, static_cast<uint32_t>(enrollNumber), kDeleteTimeoutMs);
}

int32_t GetPhotoDataforLog(CAttendDevice& d, int32_t enrollNumber, int32_t year, int32_t month, int32_t day,
                           int32_t hour, int32_t minute, int32_t second, uint8_t* buffer, int32_t* length) {
    // The minute asked for travels to the terminal in reply2.
    d.reply2 = RequestDateTimeWord(year, month, day, hour, minute);
    return ReadPhoto(d, kCmdReadForLog, LogPhotoParam(enrollNumber, second), enrollNumber, buffer, length);
}

int32_t GetPhotoDataforLogWithString(CAttendDevice& d, int32_t enrollNumber, int32_t year, int32_t month, int32_t day,
                                     int32_t hour, int32_t minute, int32_t second, TextResult& text) {
    std::vector<uint8_t> photo(kPhotoCapacity);
    int32_t length = 0;
    int32_t r = GetPhotoDataforLog(d, enrollNumber, year, month, day, hour, minute, second, photo.data(), &length);
    if (r == QZR_OK) FormatPhoto(text, photo.data(), length);
    return r;
}

}  // namespace qzr::ops
