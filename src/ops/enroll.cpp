#include "ops/enroll.h"

#include "device/attend_device.h"
#include "qzrattend_result.h"

namespace qzr::ops {

int32_t GetEnrollData(CAttendDevice& d, int32_t, int32_t, uint8_t*, int32_t*) { return d.Store(QZR_E_NOT_BUILT); }
int32_t GetEnrollDataWithString(CAttendDevice& d, int32_t, int32_t, TextResult&) { return d.Store(QZR_E_NOT_BUILT); }
int32_t PutEnrollData(CAttendDevice& d, int32_t, int32_t, const uint8_t*, int32_t) { return d.Store(QZR_E_NOT_BUILT); }
int32_t PutEnrollDataWithString(CAttendDevice& d, int32_t, int32_t, const char*) { return d.Store(QZR_E_NOT_BUILT); }
int32_t DeleteEnrollData(CAttendDevice& d, int32_t, int32_t) { return d.Store(QZR_E_NOT_BUILT); }
int32_t SaveEnrollData(CAttendDevice& d) { return d.Store(QZR_E_NOT_BUILT); }
int32_t EnableUser(CAttendDevice& d, int32_t, int32_t) { return d.Store(QZR_E_NOT_BUILT); }
int32_t ModifyPrivilege(CAttendDevice& d, int32_t, int32_t) { return d.Store(QZR_E_NOT_BUILT); }
int32_t ReadAllUserID(CAttendDevice& d) { return d.Store(QZR_E_NOT_BUILT); }
int32_t GetAllUserID(CAttendDevice& d, int32_t*, int32_t*, int32_t*, int32_t*) { return d.Store(QZR_E_NOT_BUILT); }
int32_t EmptyEnrollData(CAttendDevice& d) { return d.Store(QZR_E_NOT_BUILT); }
int32_t ClearMorvekData(CAttendDevice& d) { return d.Store(QZR_E_NOT_BUILT); }

}  // namespace qzr::ops
