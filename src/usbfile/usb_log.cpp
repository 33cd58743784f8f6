#include "usbfile/usb_log.h"

#include "device/attend_device.h"
#include "qzrattend_result.h"

namespace qzr::usbfile {

int32_t USBLoadSuperLogDataFromFile(CAttendDevice& d, const char*) { return d.Store(QZR_E_NOT_BUILT); }
int32_t USBLoadGeneralLogDataFromFile(CAttendDevice& d, const char*) { return d.Store(QZR_E_NOT_BUILT); }

}  // namespace qzr::usbfile
