/*
 * Reads and writes the terminal's bell, door, pass-time and group tables, each as one fixed-size
 * record. Apart from the bell and manager calls, an operation first asks whether the terminal has
 * access control, then checks its arguments, and only then talks to the device. The string
 * variants convert between hex text and the same bytes, mostly by way of the binary call. Each
 * outcome, refusals included, lands in the device's result register as well as in the return
 * value.
 */
#include "ops/access.h"

#include "device/attend_device.h"
#include "device/wire.h"
#include "qzrattend_result.h"
#include "text/hex_text.h"

namespace qzr::ops {
namespace {
// Transport calls of the family: command, parameter word, length; every
// timeout is 0 except the managers' command.
constexpr int32_t kCmdSettingRead = 176;      // param kBellSettingCode
constexpr int32_t kCmdSettingWrite = 177;     // param 0x280000 + bellSetting
constexpr int32_t kCmdBellRead = 197;         // param 0, 72 bytes
constexpr int32_t kCmdBellWrite = 198;        // param 0, 72 bytes
constexpr int32_t kCmdDoorRead = 224;         // param 0
constexpr int32_t kCmdDoorWrite = 225;        // param doorStatus
constexpr int32_t kCmdPassTimeRead = 226;     // param passTimeIndex, 28 bytes
constexpr int32_t kCmdPassTimeWrite = 227;    // param passTimeIndex, 28 bytes
constexpr int32_t kCmdGroupPassRead = 228;    // param groupIndex - 1, 3 bytes
constexpr int32_t kCmdGroupPassWrite = 229;   // param groupIndex - 1, 3 bytes
constexpr int32_t kCmdGroupMatchRead = 230;   // param 0, 20 bytes
constexpr int32_t kCmdGroupMatchWrite = 231;  // param 0, 20 bytes
constexpr int32_t kCmdUserPassRead = 232;     // param enrollNumber, 4 bytes
constexpr int32_t kCmdUserPassWrite = 233;    // param enrollNumber, 4 bytes
constexpr int32_t kCmdDisableManagers = 173;  // param 0, 15000 ms
constexpr int32_t kDisableManagersTimeoutMs = 15000;

constexpr uint32_t kBellSettingCode = 40;
constexpr int32_t kBellTableSize = 72;
constexpr int32_t kPassTimeSize = 28;
constexpr int32_t kLastPassTimeIndex = 50;
constexpr int32_t kUserPassSize = 4;  // the group, then the three pass-time bytes
constexpr int32_t kPassBytes = 3;
constexpr int32_t kGroupMatchSize = 20;
// Ten 16-bit entries fill the 20 bytes.
constexpr int32_t kGroupMatchCount = kGroupMatchSize / 2;
constexpr int32_t kFirstGroup = 1;
constexpr int32_t kLastGroup = 5;
constexpr int32_t kFirstDoorStatus = 1;
constexpr int32_t kLastDoorStatus = 3;

// The group combinations a terminal understands; anything else is cleared.
constexpr uint16_t kKeptGroupMatches[] = {1, 2, 3, 12, 13, 15, 23, 25, 35, 123, 125, 135, 235, 1235};

// A terminal without access control answers 0 and hears nothing.
bool LacksAccessControl(CAttendDevice& d) {
    // The flag comes from the information block read at connect. A disconnect zeroes that block,
    // so a dropped link is turned away here as well.
    if (d.deviceInfo.HasAccessControl()) return false;
    d.Store(QZR_NOT_CONNECTED);
    return true;
}

// Host sizes are compared unsigned, so a negative size counts as a large one.
bool TooSmall(int32_t bufferSize, int32_t needed) {
    // As an example, -1 turns into 4294967295 and passes, while 27 against a needed 28 does not.
    return static_cast<uint32_t>(bufferSize) < static_cast<uint32_t>(needed);
}

bool GroupInRange(int32_t group) { return group >= kFirstGroup && group <= kLastGroup; }

// Matches whole numbers only: 12 is kept, but 21 becomes 0.
uint16_t KeptGroupMatch(uint16_t value) {
    for (uint16_t kept : kKeptGroupMatches)
        if (value == kept) return value;
    return 0;
}

void FilterGroupMatches(const uint8_t* in, uint8_t* out) {
    WireReader from(in, kGroupMatchSize);
    WireWriter to(out, kGroupMatchSize);
    // A cleared entry keeps its place, so the others do not move up: 12, 21, 35 comes out as 12,
    // 0, 35.
    for (int32_t i = 0; i < kGroupMatchCount; ++i) to.U16(2 * i, KeptGroupMatch(from.U16(2 * i)));
}
}  // namespace

// ---- Bell table, with setting 40 beside it; no access-control check.

int32_t GetBellTime(CAttendDevice& d, int32_t* bellSetting, uint8_t* buffer) {
    // A null bellSetting skips this command altogether. Otherwise the value is handed over before
    // the table is read, so the caller has it even when that read fails.
    if (bellSetting) {
        int32_t r = d.SendCommand(kCmdSettingRead, kBellSettingCode, 0);
        if (r != QZR_OK) return r;
        *bellSetting = static_cast<int32_t>(d.reply2);
    }
    // Read into a local table first, so the caller's buffer is written only after a successful
    // read.
    uint8_t table[kBellTableSize] = {};
    int32_t r = d.ReadData(kCmdBellRead, table, kBellTableSize, 0, 0);
    if (r != QZR_OK) return r;
    // The buffer may be null, for a caller that wants the setting alone. No size is passed, so one
    // that is given must hold 72 bytes.
    if (buffer) WireWriter(buffer, kBellTableSize).Bytes(0, table, kBellTableSize);
    return d.Store(QZR_OK);
}

// Sends two commands, the setting and then the table. A failed setting stops the call before the
// table goes out; a failed table write does not take the setting back. With bellSetting 5 the
// parameter word is 0x280005.
int32_t SetBellTime(CAttendDevice& d, int32_t bellSetting, const uint8_t* buffer) {
    if (!buffer) return d.Store(QZR_E_ARGUMENT);
    // Setting number in the upper half plus the value, as the setting write does.
    int32_t r = d.SendCommand(kCmdSettingWrite, (kBellSettingCode << 16) + static_cast<uint32_t>(bellSetting), 0);
    if (r != QZR_OK) return r;
    return d.WriteData(kCmdBellWrite, buffer, kBellTableSize, 0, 0);
}

int32_t SetBellTimeWithString(CAttendDevice& d, int32_t bellSetting, const char* text) {
    if (!text) return d.Store(QZR_E_ARGUMENT);
    // Bytes the text does not supply go out as 0.
    uint8_t table[kBellTableSize] = {};
    // Unlike in the other text setters, the count is not looked at after parsing, so a short text
    // is not refused for its length.
    int32_t parsed = kBellTableSize;
    ParseHexText(text, table, &parsed);
    return SetBellTime(d, bellSetting, table);
}

int32_t GetBellTimeWithString(CAttendDevice& d, int32_t* bellSetting, TextResult& text) {
    uint8_t table[kBellTableSize] = {};
    int32_t r = GetBellTime(d, bellSetting, table);
    // The text result is touched only on success; after a failure it keeps what it held.
    if (r == QZR_OK) FormatHexText(&text, table, kBellTableSize);
    return r;
}

// ---- Door and managers

int32_t GetDoorStatus(CAttendDevice& d, int32_t* doorStatus) {
    if (LacksAccessControl(d)) return QZR_NOT_CONNECTED;
    int32_t r = d.SendCommand(kCmdDoorRead, 0, 0);
    // A null doorStatus still sends the command and reports its outcome, just without the value.
    if (r == QZR_OK && doorStatus) *doorStatus = static_cast<int32_t>(d.reply2);
    return r;
}

int32_t SetDoorStatus(CAttendDevice& d, int32_t doorStatus) {
    // Comes before the range check, so on a terminal without access control a status of 9 gives
    // QZR_NOT_CONNECTED, not QZR_E_ARGUMENT.
    if (LacksAccessControl(d)) return QZR_NOT_CONNECTED;
    if (doorStatus < kFirstDoorStatus || doorStatus > kLastDoorStatus) return d.Store(QZR_E_ARGUMENT);
    return d.SendCommand(kCmdDoorWrite, static_cast<uint32_t>(doorStatus), 0);
}

// Needs no access control, and waits with the family's one non-zero timeout.
int32_t BenumbAllManager(CAttendDevice& d) { return d.SendCommand(kCmdDisableManagers, 0, kDisableManagersTimeoutMs); }

// ---- Pass-time records. Indices up to 50 go to the terminal as they are,
// negative ones included; the terminal judges them.

int32_t GetPassTime(CAttendDevice& d, int32_t passTimeIndex, uint8_t* buffer, int32_t bufferSize) {
    if (LacksAccessControl(d)) return QZR_NOT_CONNECTED;
    // Index 50 passes and 51 is refused. An index of -1 passes too and travels as 0xFFFFFFFF in
    // the unsigned parameter word.
    if (!buffer || passTimeIndex > kLastPassTimeIndex || TooSmall(bufferSize, kPassTimeSize))
        return d.Store(QZR_E_ARGUMENT);
    // The transport gets the caller's buffer itself, with no local copy between as in the bell
    // read.
    return d.ReadData(kCmdPassTimeRead, buffer, kPassTimeSize, static_cast<uint32_t>(passTimeIndex), 0);
}

int32_t SetPassTime(CAttendDevice& d, int32_t passTimeIndex, const uint8_t* buffer, int32_t bufferSize) {
    if (LacksAccessControl(d)) return QZR_NOT_CONNECTED;
    if (!buffer || passTimeIndex > kLastPassTimeIndex || TooSmall(bufferSize, kPassTimeSize))
        return d.Store(QZR_E_ARGUMENT);
    return d.WriteData(kCmdPassTimeWrite, buffer, kPassTimeSize, static_cast<uint32_t>(passTimeIndex), 0);
}

int32_t SetPassTimeWithString(CAttendDevice& d, int32_t passTimeIndex, const char* text) {
    // Null text is refused ahead of the access-control check, so it gives QZR_E_ARGUMENT on any
    // terminal. The other text setters here keep the same order.
    if (!text) return d.Store(QZR_E_ARGUMENT);
    uint8_t record[kPassTimeSize] = {};
    int32_t parsed = kPassTimeSize;
    ParseHexText(text, record, &parsed);
    // The count left by ParseHexText serves as the buffer size, so SetPassTime refuses a record
    // when that count is 0 to 27.
    return SetPassTime(d, passTimeIndex, record, parsed);
}

int32_t GetPassTimeWithString(CAttendDevice& d, int32_t passTimeIndex, TextResult& text) {
    // Repeats the checks of GetPassTime because it reads from the terminal directly; keep the two
    // in step. The size check falls away, as the record is local.
    if (LacksAccessControl(d)) return QZR_NOT_CONNECTED;
    if (passTimeIndex > kLastPassTimeIndex) return d.Store(QZR_E_ARGUMENT);
    uint8_t record[kPassTimeSize] = {};
    int32_t r = d.ReadData(kCmdPassTimeRead, record, kPassTimeSize, static_cast<uint32_t>(passTimeIndex), 0);
    if (r == QZR_OK) FormatHexText(&text, record, kPassTimeSize);
    return r;
}

// ---- User pass times: the user's group in byte 0, the pass times after it.
// The enroll number is the terminal's to judge.

int32_t GetUserPassTime(CAttendDevice& d, int32_t enrollNumber, int32_t* group, uint8_t* passTimes,
                        int32_t bufferSize) {
    if (LacksAccessControl(d)) return QZR_NOT_CONNECTED;
    // Both outputs are required, unlike the optional ones of the bell and door reads.
    if (!group || !passTimes || TooSmall(bufferSize, kPassBytes)) return d.Store(QZR_E_ARGUMENT);
    uint8_t record[kUserPassSize] = {};
    int32_t r = d.ReadData(kCmdUserPassRead, record, kUserPassSize, static_cast<uint32_t>(enrollNumber), 0);
    if (r != QZR_OK) return r;
    // A record of 02 05 06 07 gives group 2 and pass times 05 06 07. The group is passed on as the
    // terminal sent it, without the 1 to 5 check that the setter makes.
    WireReader in(record, kUserPassSize);
    *group = in.U8(0);
    in.Bytes(1, passTimes, kPassBytes);
    return r;
}

int32_t SetUserPassTime(CAttendDevice& d, int32_t enrollNumber, int32_t group, const uint8_t* passTimes,
                        int32_t bufferSize) {
    if (LacksAccessControl(d)) return QZR_NOT_CONNECTED;
    // The group check also makes the later cast to one byte lossless.
    if (!passTimes || !GroupInRange(group) || TooSmall(bufferSize, kPassBytes)) return d.Store(QZR_E_ARGUMENT);
    // Needs no zero fill: the group takes byte 0 and the pass times bytes 1 to 3, which is the
    // whole record.
    uint8_t record[kUserPassSize];
    WireWriter out(record, kUserPassSize);
    out.U8(0, static_cast<uint8_t>(group));
    out.Bytes(1, passTimes, kPassBytes);
    return d.WriteData(kCmdUserPassWrite, record, kUserPassSize, static_cast<uint32_t>(enrollNumber), 0);
}

int32_t SetUserPassTimeWithString(CAttendDevice& d, int32_t enrollNumber, int32_t group, const char* text) {
    if (!text) return d.Store(QZR_E_ARGUMENT);
    uint8_t passTimes[kPassBytes] = {};
    int32_t parsed = kPassBytes;
    ParseHexText(text, passTimes, &parsed);
    // Group and length are judged in SetUserPassTime, where a count of 0 to 2 is refused.
    return SetUserPassTime(d, enrollNumber, group, passTimes, parsed);
}

int32_t GetUserPassTimeWithString(CAttendDevice& d, int32_t enrollNumber, int32_t* group, TextResult& text) {
    uint8_t passTimes[kPassBytes] = {};
    // A null group is refused inside this call, and the text then stays as it was.
    int32_t r = GetUserPassTime(d, enrollNumber, group, passTimes, kPassBytes);
    if (r == QZR_OK) FormatHexText(&text, passTimes, kPassBytes);
    return r;
}

// ---- Group pass times: the host counts groups from 1, the terminal from 0.

int32_t GetGroupPassTime(CAttendDevice& d, int32_t groupIndex, uint8_t* passTimes, int32_t bufferSize) {
    if (LacksAccessControl(d)) return QZR_NOT_CONNECTED;
    if (!passTimes || !GroupInRange(groupIndex) || TooSmall(bufferSize, kPassBytes)) return d.Store(QZR_E_ARGUMENT);
    // Groups 1 to 5 go out as 0 to 4. The range check above has to come first, or group 0 would
    // wrap to 0xFFFFFFFF.
    return d.ReadData(kCmdGroupPassRead, passTimes, kPassBytes, static_cast<uint32_t>(groupIndex - 1), 0);
}

int32_t SetGroupPassTime(CAttendDevice& d, int32_t groupIndex, const uint8_t* passTimes, int32_t bufferSize) {
    if (LacksAccessControl(d)) return QZR_NOT_CONNECTED;
    if (!passTimes || !GroupInRange(groupIndex) || TooSmall(bufferSize, kPassBytes)) return d.Store(QZR_E_ARGUMENT);
    return d.WriteData(kCmdGroupPassWrite, passTimes, kPassBytes, static_cast<uint32_t>(groupIndex - 1), 0);
}

int32_t SetGroupPassTimeWithString(CAttendDevice& d, int32_t groupIndex, const char* text) {
    if (!text) return d.Store(QZR_E_ARGUMENT);
    uint8_t passTimes[kPassBytes] = {};
    int32_t parsed = kPassBytes;
    ParseHexText(text, passTimes, &parsed);
    // The index is still the host's, counted from 1; SetGroupPassTime does the one subtraction, so
    // do not subtract here.
    return SetGroupPassTime(d, groupIndex, passTimes, parsed);
}

int32_t GetGroupPassTimeWithString(CAttendDevice& d, int32_t groupIndex, TextResult& text) {
    uint8_t passTimes[kPassBytes] = {};
    int32_t r = GetGroupPassTime(d, groupIndex, passTimes, kPassBytes);
    if (r == QZR_OK) FormatHexText(&text, passTimes, kPassBytes);
    return r;
}

// ---- Group-match table, filtered through the kept values both ways.

int32_t GetGroupMatch(CAttendDevice& d, uint8_t* buffer, int32_t bufferSize) {
    if (LacksAccessControl(d)) return QZR_NOT_CONNECTED;
    if (!buffer || TooSmall(bufferSize, kGroupMatchSize)) return d.Store(QZR_E_ARGUMENT);
    // The raw table stays local: the caller sees only filtered entries, and nothing at all when
    // the read fails.
    uint8_t table[kGroupMatchSize] = {};
    int32_t r = d.ReadData(kCmdGroupMatchRead, table, kGroupMatchSize, 0, 0);
    if (r == QZR_OK) FilterGroupMatches(table, buffer);
    return r;
}

int32_t SetGroupMatch(CAttendDevice& d, const uint8_t* buffer, int32_t bufferSize) {
    if (LacksAccessControl(d)) return QZR_NOT_CONNECTED;
    if (!buffer || TooSmall(bufferSize, kGroupMatchSize)) return d.Store(QZR_E_ARGUMENT);
    // The filter writes all ten entries, so the table needs no zero fill, and the caller's buffer
    // is left unchanged. Cleared entries are not reported: the result tells only how the write
    // went.
    uint8_t table[kGroupMatchSize];
    FilterGroupMatches(buffer, table);
    return d.WriteData(kCmdGroupMatchWrite, table, kGroupMatchSize, 0, 0);
}

int32_t SetGroupMatchWithString(CAttendDevice& d, const char* text) {
    if (!text) return d.Store(QZR_E_ARGUMENT);
    uint8_t table[kGroupMatchSize] = {};
    int32_t parsed = kGroupMatchSize;
    ParseHexText(text, table, &parsed);
    // A count below 20 is refused here rather than sent with zeros at the end.
    return SetGroupMatch(d, table, parsed);
}

int32_t GetGroupMatchWithString(CAttendDevice& d, TextResult& text) {
    uint8_t table[kGroupMatchSize] = {};
    int32_t r = GetGroupMatch(d, table, kGroupMatchSize);
    // The table has already been through the filter in GetGroupMatch, so the text shows cleared
    // entries as zeros.
    if (r == QZR_OK) FormatHexText(&text, table, kGroupMatchSize);
    return r;
}

}  // namespace qzr::ops
