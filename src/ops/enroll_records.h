// The enrollment backups of a user as the terminal and the USB enrollment
// file both carry them: ten template blocks, two 32-bit values and one large
// block, with their kind marks.
#pragma once

#include <cstdint>
#include <string>

namespace qzr::enroll {

constexpr int32_t kTemplateCount = 10;  // backups 0 to 9
constexpr int32_t kValue10 = 10;
constexpr int32_t kValue11 = 11;
constexpr int32_t kBackup12 = 12;

constexpr int32_t kTemplateSize = 816;
constexpr int32_t kValueRecordSize = 12;
constexpr int32_t kBackup12Size = 17520;

// Offsets shared by the template and backup-12 blocks.
constexpr size_t kBlockEnrollNumber = 0;
constexpr size_t kBlockKindMark = 4;
constexpr size_t kTemplateIndexWord = 6;
constexpr uint16_t kTemplateKind = 1;
constexpr uint16_t kBackup12Kind = 0x2001;

// The value record of backups 10 and 11.
constexpr size_t kValueEnrollNumber = 0;
constexpr size_t kValueField = 4;
constexpr size_t kValueValidMark = 8;

inline bool IsBackupNumber(int32_t b) { return b >= 0 && b <= kBackup12; }
inline bool IsTemplate(int32_t b) { return b >= 0 && b < kTemplateCount; }
inline bool IsValue(int32_t b) { return b == kValue10 || b == kValue11; }

// The record exchanged with the terminal for a backup (0 to 12).
inline int32_t RecordSize(int32_t backup) {
    return IsTemplate(backup) ? kTemplateSize : IsValue(backup) ? kValueRecordSize : kBackup12Size;
}

// A decimal number read the way atol reads it: leading white space, an
// optional sign, digits up to the first other character; 0 without digits.
// Values beyond 32 bits are held at the nearest limit.
int32_t ParseDecimalText(const char* text);
std::string DecimalText(int32_t value);

}  // namespace qzr::enroll
