// Enrollment backups of users, the user list, and user-wide commands.
#pragma once

#include <cstdint>

namespace qzr {
class CAttendDevice;
class TextResult;

namespace ops {
// Backups 10 and 11 are returned through enrollValue, the others through enrollData, which needs
// room for the whole record: 816 bytes for backups 0 to 9, 17520 for 12.
int32_t GetEnrollData(CAttendDevice& d, int32_t enrollNumber, int32_t backupNumber, uint8_t* enrollData,
                      int32_t* enrollValue);
int32_t GetEnrollDataWithString(CAttendDevice& d, int32_t enrollNumber, int32_t backupNumber, TextResult& text);
int32_t PutEnrollData(CAttendDevice& d, int32_t enrollNumber, int32_t backupNumber, const uint8_t* enrollData,
                      int32_t enrollValue);
int32_t PutEnrollDataWithString(CAttendDevice& d, int32_t enrollNumber, int32_t backupNumber, const char* text);
int32_t DeleteEnrollData(CAttendDevice& d, int32_t enrollNumber, int32_t backupNumber);
int32_t SaveEnrollData(CAttendDevice& d);
int32_t EnableUser(CAttendDevice& d, int32_t enrollNumber, int32_t enabled);
int32_t ModifyPrivilege(CAttendDevice& d, int32_t enrollNumber, int32_t privilege);
int32_t ReadAllUserID(CAttendDevice& d);
// Call after ReadAllUserID, until QZR_E_NO_MORE. Each success gives one backup of one user, so a
// user with three backups appears three times and one with none is passed over.
int32_t GetAllUserID(CAttendDevice& d, int32_t* enrollNumber, int32_t* backupNumber, int32_t* privilege,
                     int32_t* enabled);
int32_t EmptyEnrollData(CAttendDevice& d);
int32_t ClearMorvekData(CAttendDevice& d);
}  // namespace ops
}  // namespace qzr
