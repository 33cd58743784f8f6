// The process services of the terminal simulator's program: its id,
// running on in the background, stop requests, and stopping another
// process by its id.
#pragma once

#include <cstdint>

namespace qzr::platform {

int64_t CurrentProcessId();
// Asks the process with `processId` to stop and waits up to `timeoutMs` for
// it to go. True when it is gone.
bool StopProcess(int64_t processId, int32_t timeoutMs);
// Once called, an interrupt or termination request no longer ends the
// process at once; StopRequested tells of it.
void CatchStopRequests();
bool StopRequested();
// Continues in a new background process; the calling process ends once the
// child calls DetachReady, which also lets go of the terminal's output so
// that whoever started us does not wait for it. False when it could not.
bool DetachToBackground();
void DetachReady();

}  // namespace qzr::platform
