#include "platform/module.h"

namespace qzr::platform {

// DllMain hears of a process exit from the system (its third argument).
void WatchProcessExit() {}

}  // namespace qzr::platform
