#include "usbfile/usb_enroll.h"

#include "device/attend_device.h"
#include "qzrattend_result.h"

namespace qzr::usbfile {

int32_t USBReadAllEnrollDataFromFile(CAttendDevice& d, const char*) { return d.Store(QZR_E_NOT_BUILT); }
int32_t USBReadAllEnrollDataCount(CAttendDevice& d, int32_t*) { return d.Store(QZR_E_NOT_BUILT); }
int32_t USBGetOneEnrollData(CAttendDevice& d, int32_t*, int32_t*, uint8_t*, int32_t*, TextResult&) {
    return d.Store(QZR_E_NOT_BUILT);
}
int32_t USBGetOneEnrollDataWithString(CAttendDevice& d, int32_t*, int32_t*, TextResult&, TextResult&) {
    return d.Store(QZR_E_NOT_BUILT);
}
int32_t USBSetOneEnrollData(CAttendDevice& d, int32_t, int32_t, const uint8_t*, int32_t, const char*) {
    return d.Store(QZR_E_NOT_BUILT);
}
int32_t USBSetOneEnrollDataWithString(CAttendDevice& d, int32_t, int32_t, const char*, const char*) {
    return d.Store(QZR_E_NOT_BUILT);
}
int32_t USBWriteAllEnrollDataToFile(CAttendDevice& d, const char*) { return d.Store(QZR_E_NOT_BUILT); }

}  // namespace qzr::usbfile
