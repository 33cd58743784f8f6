// Recorded files, the record-time block and the product data.
#pragma once

#include <cstdint>

namespace qzr {
class CAttendDevice;
class TextResult;

namespace ops {
// Resets the user-list walk, whose buffer it takes over. A failed read comes back as
// QZR_E_WRITE_REFUSED, whatever its cause.
int32_t GetAllRecFileName(CAttendDevice& d, TextResult& text);
int32_t GetRecFileSize(CAttendDevice& d, int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                       int32_t* fileSize);
// fileData needs room for 51200 bytes, since a successful read copies a whole block.
int32_t GetRecFileData(CAttendDevice& d, int32_t requestParam, int32_t year, int32_t month, int32_t day, int32_t hour,
                       int32_t minute, uint8_t* fileData, int32_t* dataSize);
int32_t GetRecordTime(CAttendDevice& d, uint8_t* recordTime);
int32_t SetRecordTime(CAttendDevice& d, const uint8_t* recordTime);
int32_t GetRecordTimeWithString(CAttendDevice& d, TextResult& text);
int32_t SetRecordTimeWithString(CAttendDevice& d, const char* text);
// productItem runs from 1 to 8; item 2 is a number, given as empty text when it is 0.
int32_t GetProductData(CAttendDevice& d, int32_t productItem, TextResult& text);
}  // namespace ops
}  // namespace qzr
