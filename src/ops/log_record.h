// The two log record layouts and the packed date-time word, as the terminal
// sends them and as log files are turned into them. Every field goes through
// the wire reader and writer at its offset.
#pragma once

#include <cstddef>
#include <cstdint>

#include "device/wire.h"

namespace qzr::ops {

constexpr int32_t kGeneralLogRecordSize = 12;
constexpr int32_t kSuperLogRecordSize = 16;

// The time of a log record: the word holds all but the second, which the
// record keeps in a byte of its own.
struct LogTime {
    int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

struct GeneralLogRecord {
    int32_t enrollNumber = 0;
    uint8_t attendCode = 0;
    uint8_t verifyCode = 0;
    uint8_t second = 0;
    uint32_t timeWord = 0;
};

struct SuperLogRecord {
    int32_t managerNumber = 0;
    int32_t enrollNumber = 0;
    uint8_t operationCode = 0;
    uint8_t verifyCode = 0;
    uint8_t second = 0;
    uint32_t timeWord = 0;
};

// Bits 0 and 1 carry nothing the decoder looks at.
LogTime DecodeLogTime(uint32_t word, uint8_t second);
// Each field is cut to its width; the year counts from 1900 modulo 1024.
// Bit 0 is set, bit 1 clear, as in the records built from files.
uint32_t EncodeLogTime(uint32_t year, uint32_t month, uint32_t day, uint32_t hour, uint32_t minute);

GeneralLogRecord ReadGeneralLogRecord(const WireReader& in, size_t offset);
SuperLogRecord ReadSuperLogRecord(const WireReader& in, size_t offset);
// The reserved byte stays as it is (zero in a fresh download buffer).
bool WriteGeneralLogRecord(WireWriter& out, size_t offset, const GeneralLogRecord& r);
bool WriteSuperLogRecord(WireWriter& out, size_t offset, const SuperLogRecord& r);

}  // namespace qzr::ops
