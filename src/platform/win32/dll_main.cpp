// The module's load and unload build and destroy the library's globals.
#include <windows.h>

#include "api/globals.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) qzr::api::LibraryAttach();
    // A reserved argument that is not null: the process is exiting, and its
    // other threads are gone already, perhaps in the middle of a call.
    if (reason == DLL_PROCESS_DETACH) qzr::api::LibraryUnload(reserved != nullptr);
    return TRUE;
}
