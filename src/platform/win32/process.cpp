// Process services of the simulator's program. The simulator is built for
// POSIX only; Windows has what a host-side test might ask of it.
#include "platform/process.h"

#include <windows.h>

namespace qzr::platform {
namespace {
volatile LONG g_stop = 0;

BOOL WINAPI OnConsoleEvent(DWORD) {
    InterlockedExchange(&g_stop, 1);
    return TRUE;
}
}  // namespace

int64_t CurrentProcessId() { return static_cast<int64_t>(GetCurrentProcessId()); }

bool StopProcess(int64_t processId, int32_t timeoutMs) {
    HANDLE p = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, static_cast<DWORD>(processId));
    if (!p) return false;
    bool gone = TerminateProcess(p, 0) && WaitForSingleObject(p, static_cast<DWORD>(timeoutMs)) == WAIT_OBJECT_0;
    CloseHandle(p);
    return gone;
}

void CatchStopRequests() { SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

bool StopRequested() { return InterlockedCompareExchange(&g_stop, 0, 0) != 0; }

bool DetachToBackground() { return false; }

void DetachReady() {}

}  // namespace qzr::platform
