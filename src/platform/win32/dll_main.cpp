// The module's load and unload build and destroy the library's globals.
#include <windows.h>

#include "api/globals.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) qzr::api::LibraryAttach();
    if (reason == DLL_PROCESS_DETACH) qzr::api::LibraryDetach();
    return TRUE;
}
