// Download and walk of the attendance (general) and management (super) logs.
#pragma once

#include <cstdint>

#include "ops/calendar.h"
#include "ops/log_record.h"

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

// The latest record time a walk accepts: local time now plus 10 days. Every
// load, from the terminal or from a file, renews it on success.
void SetTimeCeiling(CAttendDevice& d);
// The date of a record's time, or false when the walk skips the record. Only
// the year is held against the ceiling's.
bool CheckLogTime(int32_t ceilingYear, const LogTime& t, double& date);
}  // namespace ops
}  // namespace qzr
