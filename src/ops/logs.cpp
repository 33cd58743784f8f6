#include "ops/logs.h"

#include "device/attend_device.h"
#include "qzrattend_result.h"

namespace qzr::ops {

int32_t LoadSuperLogData(CAttendDevice& d, int32_t) { return d.Store(QZR_E_NOT_BUILT); }
int32_t GetSuperLogData(CAttendDevice& d, int32_t*, int32_t*, int32_t*, int32_t*, double*) {
    return d.Store(QZR_E_NOT_BUILT);
}
int32_t EmptySuperLogData(CAttendDevice& d) { return d.Store(QZR_E_NOT_BUILT); }
int32_t LoadGeneralLogData(CAttendDevice& d, int32_t) { return d.Store(QZR_E_NOT_BUILT); }
int32_t GetGeneralLogData(CAttendDevice& d, int32_t*, int32_t*, int32_t*, double*) { return d.Store(QZR_E_NOT_BUILT); }
int32_t EmptyGeneralLogData(CAttendDevice& d) { return d.Store(QZR_E_NOT_BUILT); }

}  // namespace qzr::ops
