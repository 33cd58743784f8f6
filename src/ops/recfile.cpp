#include "ops/recfile.h"

#include "device/attend_device.h"
#include "qzrattend_result.h"

namespace qzr::ops {

int32_t GetAllRecFileName(CAttendDevice& d, TextResult&) { return d.Store(QZR_E_NOT_BUILT); }
int32_t GetRecFileSize(CAttendDevice& d, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t*) {
    return d.Store(QZR_E_NOT_BUILT);
}
int32_t GetRecFileData(CAttendDevice& d, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint8_t*, int32_t*) {
    return d.Store(QZR_E_NOT_BUILT);
}
int32_t GetRecordTime(CAttendDevice& d, uint8_t*) { return d.Store(QZR_E_NOT_BUILT); }
int32_t SetRecordTime(CAttendDevice& d, const uint8_t*) { return d.Store(QZR_E_NOT_BUILT); }
int32_t GetRecordTimeWithString(CAttendDevice& d, TextResult&) { return d.Store(QZR_E_NOT_BUILT); }
int32_t SetRecordTimeWithString(CAttendDevice& d, const char*) { return d.Store(QZR_E_NOT_BUILT); }
int32_t GetProductData(CAttendDevice& d, int32_t, TextResult&) { return d.Store(QZR_E_NOT_BUILT); }

}  // namespace qzr::ops
