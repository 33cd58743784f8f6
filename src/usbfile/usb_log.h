// Log files that a terminal writes to a USB disk, loaded into the download
// buffer and walked like a downloaded log.
#pragma once

#include <cstdint>

namespace qzr {
class CAttendDevice;

namespace usbfile {
// The largest log file that a load reads: 64 MiB. Terminals write a few MB
// (some 45 bytes a record); a larger file is refused with -5, as an empty
// one is, before any of it is read, so that the text and the records built
// from it stay within a few hundred MB however the file is made.
constexpr int64_t kLargestLogFile = int64_t{64} << 20;

int32_t USBLoadSuperLogDataFromFile(CAttendDevice& d, const char* fileName);
int32_t USBLoadGeneralLogDataFromFile(CAttendDevice& d, const char* fileName);
}  // namespace usbfile
}  // namespace qzr
