// Status counters, numbered settings and the clock.
#pragma once

#include <cstdint>

namespace qzr {
class CAttendDevice;

namespace ops {
int32_t GetDeviceStatus(CAttendDevice& d, int32_t statusIndex, int32_t* value);
int32_t GetDeviceInfo(CAttendDevice& d, int32_t infoKind, int32_t* value);
int32_t SetDeviceInfo(CAttendDevice& d, int32_t infoKind, uint32_t value);
int32_t GetDeviceTime(CAttendDevice& d, double* dateTime);
int32_t SetDeviceTime(CAttendDevice& d, double dateTime);
}  // namespace ops
}  // namespace qzr
