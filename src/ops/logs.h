// Download and walk of the attendance (general) and management (super) logs.
#pragma once

#include <cstdint>

namespace qzr {
class CAttendDevice;

namespace ops {
int32_t LoadSuperLogData(CAttendDevice& d, int32_t readFlag);
int32_t GetSuperLogData(CAttendDevice& d, int32_t* managerNumber, int32_t* enrollNumber, int32_t* operationCode,
                        int32_t* verifyCode, double* dateTime);
int32_t EmptySuperLogData(CAttendDevice& d);
int32_t LoadGeneralLogData(CAttendDevice& d, int32_t readFlag);
int32_t GetGeneralLogData(CAttendDevice& d, int32_t* enrollNumber, int32_t* verifyCode, int32_t* attendCode,
                          double* dateTime);
int32_t EmptyGeneralLogData(CAttendDevice& d);
}  // namespace ops
}  // namespace qzr
