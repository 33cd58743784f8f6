#include "ops/access.h"

#include "device/attend_device.h"
#include "qzrattend_result.h"

namespace qzr::ops {

int32_t GetBellTime(CAttendDevice& d, int32_t*, uint8_t*) { return d.Store(QZR_E_NOT_BUILT); }
int32_t SetBellTime(CAttendDevice& d, int32_t, const uint8_t*) { return d.Store(QZR_E_NOT_BUILT); }
int32_t SetBellTimeWithString(CAttendDevice& d, int32_t, const char*) { return d.Store(QZR_E_NOT_BUILT); }
int32_t GetBellTimeWithString(CAttendDevice& d, int32_t*, TextResult&) { return d.Store(QZR_E_NOT_BUILT); }
int32_t GetDoorStatus(CAttendDevice& d, int32_t*) { return d.Store(QZR_E_NOT_BUILT); }
int32_t SetDoorStatus(CAttendDevice& d, int32_t) { return d.Store(QZR_E_NOT_BUILT); }
int32_t BenumbAllManager(CAttendDevice& d) { return d.Store(QZR_E_NOT_BUILT); }
int32_t GetPassTime(CAttendDevice& d, int32_t, uint8_t*, int32_t) { return d.Store(QZR_E_NOT_BUILT); }
int32_t SetPassTime(CAttendDevice& d, int32_t, const uint8_t*, int32_t) { return d.Store(QZR_E_NOT_BUILT); }
int32_t SetPassTimeWithString(CAttendDevice& d, int32_t, const char*) { return d.Store(QZR_E_NOT_BUILT); }
int32_t GetPassTimeWithString(CAttendDevice& d, int32_t, TextResult&) { return d.Store(QZR_E_NOT_BUILT); }
int32_t GetUserPassTime(CAttendDevice& d, int32_t, int32_t*, uint8_t*, int32_t) { return d.Store(QZR_E_NOT_BUILT); }
int32_t SetUserPassTime(CAttendDevice& d, int32_t, int32_t, const uint8_t*, int32_t) {
    return d.Store(QZR_E_NOT_BUILT);
}
int32_t SetUserPassTimeWithString(CAttendDevice& d, int32_t, int32_t, const char*) { return d.Store(QZR_E_NOT_BUILT); }
int32_t GetUserPassTimeWithString(CAttendDevice& d, int32_t, int32_t*, TextResult&) { return d.Store(QZR_E_NOT_BUILT); }
int32_t GetGroupPassTime(CAttendDevice& d, int32_t, uint8_t*, int32_t) { return d.Store(QZR_E_NOT_BUILT); }
int32_t SetGroupPassTime(CAttendDevice& d, int32_t, const uint8_t*, int32_t) { return d.Store(QZR_E_NOT_BUILT); }
int32_t SetGroupPassTimeWithString(CAttendDevice& d, int32_t, const char*) { return d.Store(QZR_E_NOT_BUILT); }
int32_t GetGroupPassTimeWithString(CAttendDevice& d, int32_t, TextResult&) { return d.Store(QZR_E_NOT_BUILT); }
int32_t GetGroupMatch(CAttendDevice& d, uint8_t*, int32_t) { return d.Store(QZR_E_NOT_BUILT); }
int32_t SetGroupMatch(CAttendDevice& d, const uint8_t*, int32_t) { return d.Store(QZR_E_NOT_BUILT); }
int32_t SetGroupMatchWithString(CAttendDevice& d, const char*) { return d.Store(QZR_E_NOT_BUILT); }
int32_t GetGroupMatchWithString(CAttendDevice& d, TextResult&) { return d.Store(QZR_E_NOT_BUILT); }

}  // namespace qzr::ops
