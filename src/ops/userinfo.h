// User information records and photos. The user-info record lives in
// userinfo.cpp, the photo records in photo.cpp.
#pragma once

#include <cstdint>

namespace qzr {
class CAttendDevice;
class TextResult;

namespace ops {
int32_t SetOneUserInfo(CAttendDevice& d, int32_t enrollNumber, int32_t option, int32_t flag, double date,
                       const char* text1, const char* text2, const char* text3);
// The three texts come back as text results, in the order text1, text2, text3.
int32_t GetOneUserInfo(CAttendDevice& d, int32_t enrollNumber, int32_t* option, int32_t* flag, double* date,
                       TextResult& text1, TextResult& text2, TextResult& text3);
int32_t DeleteOneUserInfo(CAttendDevice& d, int32_t enrollNumber);

// A photo holds at most this many bytes; the host's buffers need room for it.
constexpr int32_t kPhotoCapacity = 15008;
int32_t GetPhotoData(CAttendDevice& d, int32_t enrollNumber, uint8_t* buffer, int32_t* length);
int32_t GetPhotoDataWithString(CAttendDevice& d, int32_t enrollNumber, TextResult& text);
int32_t SetPhotoData(CAttendDevice& d, int32_t enrollNumber, const uint8_t* buffer, int32_t length);
int32_t SetPhotoDataWithString(CAttendDevice& d, int32_t enrollNumber, const char* text);
int32_t DeletePhoto(CAttendDevice& d, int32_t enrollNumber);
int32_t GetPhotoDataforLog(CAttendDevice& d, int32_t enrollNumber, int32_t year, int32_t month, int32_t day,
                           int32_t hour, int32_t minute, int32_t second, uint8_t* buffer, int32_t* length);
int32_t GetPhotoDataforLogWithString(CAttendDevice& d, int32_t enrollNumber, int32_t year, int32_t month, int32_t day,
                                     int32_t hour, int32_t minute, int32_t second, TextResult& text);
}  // namespace ops
}  // namespace qzr
