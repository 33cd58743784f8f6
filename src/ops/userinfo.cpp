// The user-info record: an option, a flag, a date and three UTF-16 texts per
// user.
//
// Transport calls:
//   read data    152  param enrollNumber  204 bytes  timeout 0
//   write data   153  param enrollNumber  204 bytes  timeout 0
//   send command 154  param enrollNumber  (delete)   timeout 15000
#include <cstring>
#include <new>
#include <string>

#include "device/attend_device.h"
#include "device/wire.h"
#include "ops/calendar.h"
#include "ops/userinfo.h"
#include "platform/platform.h"
#include "qzrattend_result.h"
#include "text/text_result.h"

namespace qzr::ops {
namespace {
constexpr int32_t kCmdRead = 152;
constexpr int32_t kCmdWrite = 153;
constexpr int32_t kCmdDelete = 154;
constexpr int32_t kDeleteTimeoutMs = 15000;

constexpr size_t kRecordSize = 204;
constexpr size_t kNumberOffset = 0;
constexpr size_t kMarkerOffset = 8;
constexpr size_t kOptionOffset = 10;
constexpr size_t kNoFlagOffset = 11;  // the terminal keeps the flag inverted
constexpr size_t kYearOffset = 64;
constexpr size_t kMonthOffset = 66;
constexpr size_t kDayOffset = 67;
constexpr uint16_t kMarker = 1;

struct TextField {
    size_t offset;
    size_t maxChars;
};
constexpr TextField kText1{68, 15};
constexpr TextField kText3{100, 15};
// Starts at an odd offset and runs to the end of the record: 17 characters.
constexpr TextField kText2{169, 17};

// Only a date after 1900 goes into the record; anything else stays zeros.
bool StorableDate(int32_t year, int32_t month, int32_t day) {
    return year > 1900 && month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

void PutText(WireWriter& out, const TextField& field, const char* text) {
    if (!text || !*text) return;
    std::u16string wide = platform::AnsiToWide(text, std::strlen(text));
    for (size_t i = 0; i < wide.size() && i < field.maxChars; ++i) out.U16(field.offset + 2 * i, wide[i]);
}

// Up to the first NUL character; a field without one runs on, but never
// past the end of the record.
void TakeText(const WireReader& in, const TextField& field, TextResult& text) {
    std::u16string wide;
    for (size_t at = field.offset; in.Has(at, 2) && in.U16(at) != 0; at += 2) wide.push_back(in.U16(at));
    text.Store(wide);
}
}  // namespace

int32_t SetOneUserInfo(CAttendDevice& d, int32_t enrollNumber, int32_t option, int32_t flag, double date,
                       const char* text1, const char* text2, const char* text3) {
    if (option < 0 || option > 1 || enrollNumber == 0) return d.Store(QZR_E_ARGUMENT);
    uint8_t record[kRecordSize] = {};
    WireWriter out(record, sizeof record);
    out.I32(kNumberOffset, enrollNumber);
    out.U16(kMarkerOffset, kMarker);
    out.U8(kOptionOffset, static_cast<uint8_t>(option));
    out.U8(kNoFlagOffset, flag == 0 ? 1 : 0);
    CalendarValue c;
    c.value = date;
    int32_t year = c.Year(), month = c.Month(), day = c.Day();
    if (StorableDate(year, month, day)) {
        out.U16(kYearOffset, static_cast<uint16_t>(year));
        out.U8(kMonthOffset, static_cast<uint8_t>(month));
        out.U8(kDayOffset, static_cast<uint8_t>(day));
    }
    PutText(out, kText1, text1);
    PutText(out, kText2, text2);
    PutText(out, kText3, text3);
    return d.WriteData(kCmdWrite, record, kRecordSize, static_cast<uint32_t>(enrollNumber), 0);
}

int32_t GetOneUserInfo(CAttendDevice& d, int32_t enrollNumber, int32_t* option, int32_t* flag, double* date,
                       TextResult& text1, TextResult& text2, TextResult& text3) {
    if (enrollNumber == 0) return d.Store(QZR_E_ARGUMENT);
    uint8_t record[kRecordSize] = {};
    int32_t r = d.ReadData(kCmdRead, record, kRecordSize, static_cast<uint32_t>(enrollNumber), 0);
    if (r != QZR_OK) return r;
    WireReader in(record, sizeof record);
    if (in.I32(kNumberOffset) != enrollNumber || in.U16(kMarkerOffset) != kMarker) return d.Store(QZR_E_BAD_DATA);
    if (in.U8(kOptionOffset) > 1) return d.Store(QZR_E_ARGUMENT);

    // The texts first: if memory runs short, the host's values stay as they were.
    TakeText(in, kText1, text1);
    TakeText(in, kText2, text2);
    TakeText(in, kText3, text3);

    double value = 0.0;
    int32_t year = in.U16(kYearOffset), month = in.U8(kMonthOffset), day = in.U8(kDayOffset);
    if (StorableDate(year, month, day)) {
        CalendarValue c;
        if (c.SetDate(year, month, day) == 0) value = c.value;
    }
    *option = in.U8(kOptionOffset);
    *flag = in.U8(kNoFlagOffset) == 0 ? 1 : 0;
    *date = value;
    return d.Store(QZR_OK);
}

int32_t DeleteOneUserInfo(CAttendDevice& d, int32_t enrollNumber) {
    if (enrollNumber == 0) return d.Store(QZR_E_ARGUMENT);
    return d.SendCommand(kCmdDelete, static_cast<uint32_t>(enrollNumber), kDeleteTimeoutMs);
}

}  // namespace qzr::ops
