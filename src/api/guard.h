// The export guard, written once. Each export names its variant here and the
// device operation it runs; nothing else happens at the exported boundary.
#pragma once

#include <cstdint>
#include <new>

#include "api/globals.h"
#include "api/slot_table.h"
#include "device/attend_device.h"
#include "qzrattend_result.h"
#include "text/text_result.h"

namespace qzr::api {

// Runs an operation so that no exception leaves the library.
template <class Op>
int32_t Shielded(CAttendDevice& d, Op&& op) noexcept {
    try {
        return op(d);
    } catch (const std::bad_alloc&) {
        return d.Store(QZR_E_NO_MEMORY);
    } catch (...) {
        return d.Store(QZR_E_DEVICE);
    }
}

// Plain: a slot that is not connected gives 0.
template <class Op>
int32_t Plain(int32_t slot, Op&& op) noexcept {
    LibraryCall call;
    SlotUse use(slot);
    return use.device() ? Shielded(*use.device(), op) : QZR_NOT_CONNECTED;
}

// Argument check first: -5 before the slot is looked at.
template <class Op>
int32_t ArgsFirst(bool argumentsPresent, int32_t slot, Op&& op) noexcept {
    return argumentsPresent ? Plain(slot, op) : QZR_E_ARGUMENT;
}

// Offline fallback: a slot that is not connected runs on the offline device.
template <class Op>
int32_t Offline(int32_t slot, Op&& op) noexcept {
    LibraryCall call;
    SlotUse use(slot);
    if (use.device()) return Shielded(*use.device(), op);
    try {
        return Shielded(OfflineDevice(), op);
    } catch (...) {
        return QZR_E_NO_MEMORY;
    }
}

// No result: a slot that is not connected does nothing.
template <class Op>
void NoResult(int32_t slot, Op&& op) noexcept {
    LibraryCall call;
    SlotUse use(slot);
    if (use.device()) Shielded(*use.device(), op);
}

inline bool HostBuffer(char** textOut) { return textOut && *textOut; }

// Text output: the host's buffer pointer is checked first; the operation's
// text result is copied into it on success and released in every case.
template <class Op>
int32_t TextOut(int32_t slot, char** textOut, Op&& op) noexcept {
    if (!HostBuffer(textOut)) return QZR_E_ARGUMENT;
    return Plain(slot, [&](CAttendDevice& d) {
        TextResult text;
        int32_t r = op(d, text);
        if (r == QZR_OK) CopyToHost(text, *textOut);
        return r;
    });
}

}  // namespace qzr::api
