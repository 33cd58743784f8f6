// Access control: bell table, door, pass times, group matching, managers.
#pragma once

#include <cstdint>

namespace qzr {
// The calls below take these two types only by reference, so their names are enough here; a caller
// that creates one or uses its members needs the full definition.
class CAttendDevice;
class TextResult;

namespace ops {
// No length goes with the buffer, so the callee cannot learn its size from the arguments; the
// caller must already know how much room the table needs.
int32_t GetBellTime(CAttendDevice& d, int32_t* bellSetting, uint8_t* buffer);
int32_t SetBellTime(CAttendDevice& d, int32_t bellSetting, const uint8_t* buffer);
int32_t SetBellTimeWithString(CAttendDevice& d, int32_t bellSetting, const char* text);
int32_t GetBellTimeWithString(CAttendDevice& d, int32_t* bellSetting, TextResult& text);
int32_t GetDoorStatus(CAttendDevice& d, int32_t* doorStatus);
int32_t SetDoorStatus(CAttendDevice& d, int32_t doorStatus);
int32_t BenumbAllManager(CAttendDevice& d);
// Here the buffer's size is an argument, unlike in the bell calls, and it has to describe the
// memory really behind the pointer.
int32_t GetPassTime(CAttendDevice& d, int32_t passTimeIndex, uint8_t* buffer, int32_t bufferSize);
int32_t SetPassTime(CAttendDevice& d, int32_t passTimeIndex, const uint8_t* buffer, int32_t bufferSize);
int32_t SetPassTimeWithString(CAttendDevice& d, int32_t passTimeIndex, const char* text);
int32_t GetPassTimeWithString(CAttendDevice& d, int32_t passTimeIndex, TextResult& text);
// The group comes back through a pointer of its own, apart from the pass times, while the setter
// takes it by value.
int32_t GetUserPassTime(CAttendDevice& d, int32_t enrollNumber, int32_t* group, uint8_t* passTimes, int32_t bufferSize);
int32_t SetUserPassTime(CAttendDevice& d, int32_t enrollNumber, int32_t group, const uint8_t* passTimes,
                        int32_t bufferSize);
int32_t SetUserPassTimeWithString(CAttendDevice& d, int32_t enrollNumber, int32_t group, const char* text);
int32_t GetUserPassTimeWithString(CAttendDevice& d, int32_t enrollNumber, int32_t* group, TextResult& text);
int32_t GetGroupPassTime(CAttendDevice& d, int32_t groupIndex, uint8_t* passTimes, int32_t bufferSize);
int32_t SetGroupPassTime(CAttendDevice& d, int32_t groupIndex, const uint8_t* passTimes, int32_t bufferSize);
int32_t SetGroupPassTimeWithString(CAttendDevice& d, int32_t groupIndex, const char* text);
int32_t GetGroupPassTimeWithString(CAttendDevice& d, int32_t groupIndex, TextResult& text);
// There is no index, unlike in the group pass-time calls, so one call addresses the group matching
// as a whole.
int32_t GetGroupMatch(CAttendDevice& d, uint8_t* buffer, int32_t bufferSize);
int32_t SetGroupMatch(CAttendDevice& d, const uint8_t* buffer, int32_t bufferSize);
int32_t SetGroupMatchWithString(CAttendDevice& d, const char* text);
int32_t GetGroupMatchWithString(CAttendDevice& d, TextResult& text);
}  // namespace ops
}  // namespace qzr
