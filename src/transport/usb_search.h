// Where a USB connect looks for its terminals. The system's own place
// (/dev on POSIX; the system's port table on Windows) unless a test points
// the search at a directory of its own, which then stands in for /dev.
#pragma once

#include <string>

namespace qzr::transport {

// Null or empty restores the system's place.
void SetUsbSearchDirectory(const char* directory);
std::string UsbSearchDirectory();

}  // namespace qzr::transport
