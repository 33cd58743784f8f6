// The shared object's load and unload build and destroy the library's
// globals. The destructor runs at dlclose and at process exit alike; the
// exit watch tells the two apart.
#include "api/globals.h"
#include "platform/module.h"

__attribute__((constructor)) static void LoadLibraryGlobals() { qzr::api::LibraryAttach(); }
__attribute__((destructor)) static void UnloadLibraryGlobals() {
    qzr::api::LibraryUnload(qzr::platform::ProcessExiting());
}
