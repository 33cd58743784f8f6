/*
 * Reads the terminal's counters, reads and writes its settings, and gets or sets its clock.
 * Counter and setting answers come back in d.reply2, which is picked up only after the command
 * succeeds, while the clock travels as an 8-byte record. One table turns a caller's setting kind
 * into the terminal's code and holds the range that a write must keep to.
 */
#include "ops/status.h"

#include "device/attend_device.h"
#include "device/wire.h"
#include "platform/platform.h"
#include "qzrattend_result.h"

namespace qzr::ops {
namespace {
constexpr int32_t kCmdSettingRead = 176;
constexpr int32_t kCmdSettingWrite = 177;
constexpr int32_t kCmdClockRead = 178;
constexpr int32_t kCmdClockWrite = 179;
constexpr int32_t kCmdStatusRead = 180;
constexpr int32_t kLastStatusIndex = 23;
constexpr int32_t kClockRecordSize = 8;
constexpr int32_t kKindCheckedOnRead = 8;  // the one kind whose reported value is checked

struct Setting {
    int32_t kind;
    uint32_t code;
    uint32_t low, high;
};
// Kind and code differ: kind 8 goes out as code 3 and takes 3 to 7, both ends included.
constexpr Setting kSettings[] = {
    {1, 9, 0, 255},  {2, 10, 0, 2},  {3, 23, 0, 240}, {4, 24, 0, 1}, {5, 11, 0, 1000},
    {6, 12, 0, 100}, {7, 22, 0, 60}, {8, 3, 3, 7},    {9, 28, 0, 1}, {40, 40, 0, 0xFFFFFFFFu},
};

const Setting* FindSetting(int32_t kind) {
    for (const Setting& s : kSettings)
        if (s.kind == kind) return &s;
    return nullptr;
}
}  // namespace

int32_t GetDeviceStatus(CAttendDevice& d, int32_t statusIndex, int32_t* value) {
    if (statusIndex < 0 || statusIndex > kLastStatusIndex) return d.Store(QZR_E_ARGUMENT);
    int32_t r = d.SendCommand(kCmdStatusRead, static_cast<uint32_t>(statusIndex), 0);
    if (r == QZR_OK && value) *value = static_cast<int32_t>(d.reply2);
    return r;
}

int32_t GetDeviceInfo(CAttendDevice& d, int32_t infoKind, int32_t* value) {
    const Setting* s = FindSetting(infoKind);
    if (!s) return d.Store(QZR_E_ARGUMENT);
    int32_t r = d.SendCommand(kCmdSettingRead, s->code, 0);
    if (r == QZR_OK) {
        uint32_t v = d.reply2;
        // For kind 8 an answer of 9 is reported as 0; other kinds pass through as received.
        if (infoKind == kKindCheckedOnRead && (v < s->low || v > s->high)) v = 0;
        if (value) *value = static_cast<int32_t>(v);
    }
    return r;
}

int32_t SetDeviceInfo(CAttendDevice& d, int32_t infoKind, uint32_t value) {
    d.Store(QZR_OK);
    const Setting* s = FindSetting(infoKind);
    if (!s || value < s->low || value > s->high) return d.Store(QZR_E_ARGUMENT);
    // Code and value share one parameter word: kind 5 set to 1000 sends 11 * 65536 + 1000 =
    // 721896.
    return d.SendCommand(kCmdSettingWrite, s->code * 65536u + value, 0);
}

int32_t GetDeviceTime(CAttendDevice& d, double* dateTime) {
    uint8_t record[kClockRecordSize] = {};
    int32_t r = d.ReadData(kCmdClockRead, record, kClockRecordSize, 0, 0);
    if (r == QZR_OK && dateTime) {
        WireReader in(record, sizeof record);
        CalendarValue c;
        // Byte 4 is the day of the week, which the date already settles, so it is not read.
        c.SetDateTime(in.U16(0), in.U8(2), in.U8(3), in.U8(5), in.U8(6), in.U8(7));
        *dateTime = c.invalid ? 0.0 : c.value;
    }
    return r;
}

int32_t SetDeviceTime(CAttendDevice& d, double dateTime) {
    // Starts uninitialised, so both branches below must fill all eight bytes.
    uint8_t record[kClockRecordSize];
    WireWriter out(record, sizeof record);
    platform::DateFields f;
    if (platform::DateToFields(dateTime, f)) {
        out.U16(0, static_cast<uint16_t>(f.year));
        out.U8(2, static_cast<uint8_t>(f.month));
        out.U8(3, static_cast<uint8_t>(f.day));
        out.U8(4, static_cast<uint8_t>(f.dayOfWeek));
        out.U8(5, static_cast<uint8_t>(f.hour));
        out.U8(6, static_cast<uint8_t>(f.minute));
        out.U8(7, static_cast<uint8_t>(f.second));
    } else {
        // The terminal gets a record that no clock can hold, as it always has.
        out.U16(0, 0xFFFF);
        out.Fill(2, 0xFF, 6);
        // Has to follow the fill, which covers bytes 2 to 7 and would overwrite it.
        out.U8(4, 0xFE);
    }
    return d.WriteData(kCmdClockWrite, record, kClockRecordSize, 0, 0);
}

}  // namespace qzr::ops
