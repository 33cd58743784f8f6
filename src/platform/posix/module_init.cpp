// The shared object's load and unload build and destroy the library's
// globals.
#include "api/globals.h"

__attribute__((constructor)) static void LoadLibraryGlobals() { qzr::api::LibraryAttach(); }
__attribute__((destructor)) static void UnloadLibraryGlobals() { qzr::api::LibraryDetach(); }
