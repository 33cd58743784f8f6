// Debug output goes to syslog at debug level, where a developer can watch
// it without the host's console.
#include <syslog.h>

#include "platform/platform.h"

namespace qzr::platform {

void SystemDebugOutput(const char* text) { syslog(LOG_DEBUG, "%s", text); }

}  // namespace qzr::platform
