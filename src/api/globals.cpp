#include "api/globals.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "api/slot_table.h"
#include "api/static_lock.h"
#include "platform/module.h"

namespace qzr::api {
namespace {
// Nothing here has a destructor: the module's unload step runs after the
// C++ runtime has destroyed static objects of ours (a host that loaded us at
// run time exits), and must find these as they were.
std::atomic<LibraryGlobals*> g_globals{nullptr};
StaticLock g_attach;
std::atomic<int32_t> g_calls{0};
std::atomic<bool> g_watching{false};
}  // namespace

CAttendApp::CAttendApp() { ResetSlotTable(); }

CAttendApp::~CAttendApp() { DestroySlotTable(); }

void LibraryAttach() {
    std::lock_guard<StaticLock> guard(g_attach);
    if (g_globals.load()) return;
    auto* globals = new LibraryGlobals();
    globals->app.InitInstance();
    g_globals.store(globals);
}

void LibraryDetach() {
    std::lock_guard<StaticLock> guard(g_attach);
    LibraryGlobals* globals = g_globals.exchange(nullptr);
    if (!globals) return;
    globals->app.ExitInstance();
    delete globals;
}

void LibraryUnload(bool processExit) {
    if (processExit) return;
    // The module's code goes once this returns: a call on another thread must
    // be out of it first. A call ends by its own deadline.
    while (g_calls.load() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    LibraryDetach();
}

LibraryCall::LibraryCall() noexcept {
    g_calls.fetch_add(1);
    if (!g_watching.load(std::memory_order_relaxed) && !g_watching.exchange(true)) platform::WatchProcessExit();
}

// The last thing a call does in the library's data.
LibraryCall::~LibraryCall() { g_calls.fetch_sub(1); }

LibraryGlobals& Globals() {
    // An export before the module's load step (a host that links us in
    // statically and calls from a static constructor) still finds them.
    LibraryGlobals* globals = g_globals.load();
    if (globals) return *globals;
    LibraryAttach();
    return *g_globals.load();
}

}  // namespace qzr::api
