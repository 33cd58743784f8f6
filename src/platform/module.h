// What the module's unload step needs to know of the process: whether the
// process is exiting (the module stays mapped, and other modules may have
// torn their state down already) or the host is unloading the module.
#pragma once

namespace qzr::platform {

// Arranges, once, that ProcessExiting answers true once the process has begun
// to exit. Called at the first call into the library, that is after the
// host's start, so that the mark is set before the modules' unload steps run
// at exit. On Windows the module's entry point hears of an exit from the
// system itself, and there is nothing to arrange.
void WatchProcessExit();
#ifndef _WIN32
bool ProcessExiting();
#endif

}  // namespace qzr::platform
