/*
 * Reads and writes the two log record layouts and packs the time word they share. Reading leaves
 * that word packed, so a caller hands it to DecodeLogTime together with the record's second to get
 * a date. Writing goes the other way, with a word that EncodeLogTime can build.
 */
#include "ops/log_record.h"

namespace qzr::ops {
namespace {
// General-log record offsets.
constexpr size_t kGenEnroll = 0, kGenAttend = 5, kGenVerify = 6, kGenSecond = 7, kGenTime = 8;
// Super-log record offsets.
constexpr size_t kSupManager = 0, kSupEnroll = 4, kSupOperation = 9, kSupVerify = 10, kSupSecond = 11, kSupTime = 12;

constexpr uint32_t kYearBase = 1900;
}  // namespace

// From bit 2 upwards the word holds year (10 bits), month (4), day (5), hour (5) and minute (6).
// No range is checked: a zero word gives year 1900 with month and day 0.
LogTime DecodeLogTime(uint32_t word, uint8_t second) {
    LogTime t;
    t.year = static_cast<int32_t>(((word >> 2) & 0x3FF) + kYearBase);
    t.month = static_cast<int32_t>((word >> 12) & 0xF);
    t.day = static_cast<int32_t>((word >> 16) & 0x1F);
    t.hour = static_cast<int32_t>((word >> 21) & 0x1F);
    // No mask is needed, since the shift leaves only the top six bits.
    t.minute = static_cast<int32_t>(word >> 26);
    t.second = second;
    return t;
}

// 2024-05-17 09:30 stores 124 as the year and gives 0x793151F1. The second has to be stored
// separately in the record.
uint32_t EncodeLogTime(uint32_t year, uint32_t month, uint32_t day, uint32_t hour, uint32_t minute) {
    return 1u | (((year - kYearBase) & 0x3FF) << 2) | ((month & 0xF) << 12) | ((day & 0x1F) << 16) |
           ((hour & 0x1F) << 21) | ((minute & 0x3F) << 26);
}

// Byte 4 is skipped: the enroll number ends at byte 3 and the attend code is at 5.
GeneralLogRecord ReadGeneralLogRecord(const WireReader& in, size_t offset) {
    GeneralLogRecord r;
    r.enrollNumber = in.I32(offset + kGenEnroll);
    r.attendCode = in.U8(offset + kGenAttend);
    r.verifyCode = in.U8(offset + kGenVerify);
    r.second = in.U8(offset + kGenSecond);
    r.timeWord = in.U32(offset + kGenTime);
    return r;
}

// Byte 8 is the one skipped here.
SuperLogRecord ReadSuperLogRecord(const WireReader& in, size_t offset) {
    SuperLogRecord r;
    r.managerNumber = in.I32(offset + kSupManager);
    r.enrollNumber = in.I32(offset + kSupEnroll);
    r.operationCode = in.U8(offset + kSupOperation);
    r.verifyCode = in.U8(offset + kSupVerify);
    r.second = in.U8(offset + kSupSecond);
    r.timeWord = in.U32(offset + kSupTime);
    return r;
}

bool WriteGeneralLogRecord(WireWriter& out, size_t offset, const GeneralLogRecord& r) {
    // Room for the whole record is checked first, so a false return leaves no partly written
    // record.
    if (!out.Has(offset, kGeneralLogRecordSize)) return false;
    out.I32(offset + kGenEnroll, r.enrollNumber);
    out.U8(offset + kGenAttend, r.attendCode);
    out.U8(offset + kGenVerify, r.verifyCode);
    out.U8(offset + kGenSecond, r.second);
    out.U32(offset + kGenTime, r.timeWord);
    return true;
}

bool WriteSuperLogRecord(WireWriter& out, size_t offset, const SuperLogRecord& r) {
    if (!out.Has(offset, kSuperLogRecordSize)) return false;
    out.I32(offset + kSupManager, r.managerNumber);
    out.I32(offset + kSupEnroll, r.enrollNumber);
    out.U8(offset + kSupOperation, r.operationCode);
    out.U8(offset + kSupVerify, r.verifyCode);
    out.U8(offset + kSupSecond, r.second);
    out.U32(offset + kSupTime, r.timeWord);
    return true;
}

}  // namespace qzr::ops
