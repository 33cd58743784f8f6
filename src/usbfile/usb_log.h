// Log files that a terminal writes to a USB disk, loaded into the download
// buffer and walked like a downloaded log.
#pragma once

#include <cstdint>

namespace qzr {
class CAttendDevice;

namespace usbfile {
int32_t USBLoadSuperLogDataFromFile(CAttendDevice& d, const char* fileName);
int32_t USBLoadGeneralLogDataFromFile(CAttendDevice& d, const char* fileName);
}  // namespace usbfile
}  // namespace qzr
