// The text of a USB log file turned into log records, with no device, file
// or allocation of its own in the load's path: the load gives it the text
// and the download buffer. ParseLogFile does both steps on a copy, for
// tests and fuzzers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qzr::usbfile {

enum class LogFileKind { General, Super };

// The byte that terminals XOR every byte of a scrambled log file with.
constexpr uint8_t kScrambleByte = 0xA5;
// The kind marker must lie within this many characters of the text's start.
constexpr size_t kKindMarkerWindow = 19;

size_t LogFileRecordSize(LogFileKind kind);

// Descrambles the text in place unless it starts plain, and returns the
// number of CR LF pairs before its first NUL: an upper bound of the records
// it gives. 0 when the kind's marker is missing.
size_t DescrambleAndCount(uint8_t* text, size_t length, LogFileKind kind);

// Writes one record per line after the header, straight into `records`
// (`capacity` bytes, zero-filled), and returns how many it wrote. It never
// writes beyond `capacity`; room for DescrambleAndCount's count is room for
// every line.
size_t ParseLogText(const uint8_t* text, size_t length, LogFileKind kind, uint8_t* records, size_t capacity);

// The records that a file of these bytes gives, back to back.
std::vector<uint8_t> ParseLogFile(const uint8_t* bytes, size_t length, LogFileKind kind);

}  // namespace qzr::usbfile
