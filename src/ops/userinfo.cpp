#include "ops/userinfo.h"

#include "device/attend_device.h"
#include "qzrattend_result.h"

namespace qzr::ops {

int32_t SetOneUserInfo(CAttendDevice& d, int32_t, int32_t, int32_t, double, const char*, const char*, const char*) {
    return d.Store(QZR_E_NOT_BUILT);
}
int32_t GetOneUserInfo(CAttendDevice& d, int32_t, int32_t*, int32_t*, double*, TextResult&, TextResult&, TextResult&) {
    return d.Store(QZR_E_NOT_BUILT);
}
int32_t DeleteOneUserInfo(CAttendDevice& d, int32_t) { return d.Store(QZR_E_NOT_BUILT); }
int32_t GetPhotoData(CAttendDevice& d, int32_t, uint8_t*, int32_t*) { return d.Store(QZR_E_NOT_BUILT); }
int32_t GetPhotoDataWithString(CAttendDevice& d, int32_t, TextResult&) { return d.Store(QZR_E_NOT_BUILT); }
int32_t SetPhotoData(CAttendDevice& d, int32_t, const uint8_t*, int32_t) { return d.Store(QZR_E_NOT_BUILT); }
int32_t SetPhotoDataWithString(CAttendDevice& d, int32_t, const char*) { return d.Store(QZR_E_NOT_BUILT); }
int32_t DeletePhoto(CAttendDevice& d, int32_t) { return d.Store(QZR_E_NOT_BUILT); }
int32_t GetPhotoDataforLog(CAttendDevice& d, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint8_t*,
                           int32_t*) {
    return d.Store(QZR_E_NOT_BUILT);
}
int32_t GetPhotoDataforLogWithString(CAttendDevice& d, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                     TextResult&) {
    return d.Store(QZR_E_NOT_BUILT);
}

}  // namespace qzr::ops
