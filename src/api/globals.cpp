#include "api/globals.h"

#include "api/slot_table.h"

namespace qzr::api {
namespace {
LibraryGlobals* g_globals = nullptr;
}

CAttendApp::CAttendApp() { ResetSlotTable(); }

CAttendApp::~CAttendApp() { DestroySlotTable(); }

void LibraryAttach() {
    if (g_globals) return;
    g_globals = new LibraryGlobals();
    g_globals->app.InitInstance();
}

void LibraryDetach() {
    if (g_globals) g_globals->app.ExitInstance();
    delete g_globals;
    g_globals = nullptr;
}

LibraryGlobals& Globals() {
    // An export before the module's load step (a host that links us in
    // statically and calls from a static constructor) still finds them.
    if (!g_globals) LibraryAttach();
    return *g_globals;
}

}  // namespace qzr::api
