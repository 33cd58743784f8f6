/*
 * Passes debug text to an attached debugger as an 8-bit string.
 */
#include <windows.h>

#include "platform/platform.h"

namespace qzr::platform {

void SystemDebugOutput(const char* text) { OutputDebugStringA(text); }

}  // namespace qzr::platform
