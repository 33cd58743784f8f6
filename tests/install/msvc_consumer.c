/* A host as Microsoft's toolchain builds one: compiled for the MSVC ABI and
 * linked by an MSVC-compatible linker with no C runtime, against the zip's
 * QZRAttend.lib. On x86 the compiler asks for the decorated stdcall names
 * (_TQ_ConnectNet@20); the import library must map them to the DLL's plain
 * names. The exit code says which check failed (0: none). */
#include "qzrattend.h"

__declspec(dllimport) void __stdcall ExitProcess(unsigned code);

void Start(void) {
    int32_t value = 0;
    unsigned failures = 0;
    if (TQ_ConnectNet("127.0.0.1", 1, 2000, 0, 0) != QZR_E_NO_CONNECTION) failures |= 1;
    if (TQ_GetDeviceStatus(7, 1, &value) != QZR_NOT_CONNECTED) failures |= 2;
    ExitProcess(failures);
}
