/* A Windows host built against one architecture's folder of the zip: linked
 * with QZRAttend.lib only, run with QZRAttend.dll and Orvane.dll beside it.
 * Its calls must reach the DLL through the import library's names (stdcall
 * on x86), and both DLLs must carry the headers' version.
 *   zip_consumer LOGFILE */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "qzrattend.h"
#include "qzrattend_version.h"

static int VersionMatches(const char* name) {
    char path[MAX_PATH];
    DWORD ignored = 0, size;
    void* data;
    VS_FIXEDFILEINFO* fixed = NULL;
    char* text = NULL;
    UINT length = 0;
    int ok;
    HMODULE module = GetModuleHandleA(name);
    if (!module || !GetModuleFileNameA(module, path, sizeof path)) {
        fprintf(stderr, "%s is not loaded\n", name);
        return 0;
    }
    size = GetFileVersionInfoSizeA(path, &ignored);
    data = size ? malloc(size) : NULL;
    if (!data || !GetFileVersionInfoA(path, 0, size, data) || !VerQueryValueA(data, "\\", (void**)&fixed, &length) ||
        !VerQueryValueA(data, "\\StringFileInfo\\040904B0\\FileVersion", (void**)&text, &length)) {
        fprintf(stderr, "%s has no version resource\n", path);
        free(data);
        return 0;
    }
    ok = HIWORD(fixed->dwFileVersionMS) == QZRATTEND_VERSION_MAJOR &&
         LOWORD(fixed->dwFileVersionMS) == QZRATTEND_VERSION_MINOR &&
         HIWORD(fixed->dwFileVersionLS) == QZRATTEND_VERSION_PATCH && strcmp(text, QZRATTEND_VERSION_STRING) == 0;
    if (!ok)
        fprintf(stderr, "%s says %u.%u.%u (%s), the headers %s\n", name, HIWORD(fixed->dwFileVersionMS),
                LOWORD(fixed->dwFileVersionMS), HIWORD(fixed->dwFileVersionLS), text, QZRATTEND_VERSION_STRING);
    free(data);
    return ok;
}

int main(int argc, char** argv) {
    int32_t result, count = 0;
    HMODULE component;

    if (argc != 2) {
        fprintf(stderr, "usage: %s LOGFILE\n", argv[0]);
        return 2;
    }
    result = TQ_USBLoadGeneralLogDataFromFile(0, argv[1]);
    if (result != QZR_OK) {
        fprintf(stderr, "loading %s gave %d\n", argv[1], (int)result);
        return 1;
    }
    while ((result = TQ_GetGeneralLogData(0, NULL, NULL, NULL, NULL)) == QZR_OK) ++count;
    if (result != QZR_E_NO_MORE) {
        fprintf(stderr, "the walk ended with %d\n", (int)result);
        return 1;
    }
    /* Five arguments: on x86 a wrong calling convention in the import
     * library would unbalance the stack here. */
    result = TQ_ConnectNet("127.0.0.1", 1, 2000, 0, 0);
    if (result != QZR_E_NO_CONNECTION) {
        fprintf(stderr, "TQ_ConnectNet to a closed port gave %d\n", (int)result);
        return 1;
    }
    /* The library loads the component by name from its own folder. */
    component = LoadLibraryA("Orvane.dll");
    if (!component || !GetProcAddress(component, MAKEINTRESOURCEA(2))) {
        fprintf(stderr, "Orvane.dll does not load or lacks its export\n");
        return 1;
    }
    if (!VersionMatches("QZRAttend.dll") || !VersionMatches("Orvane.dll")) return 1;
    printf("QZRAttend %s: %d records; QZRAttend.dll and Orvane.dll carry the version\n", QZRATTEND_VERSION_STRING,
           (int)count);
    return 0;
}
