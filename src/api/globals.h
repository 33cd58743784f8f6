// The library's globals and their one lifecycle. LibraryAttach builds them
// in this order and LibraryDetach destroys them in the reverse: the offline
// device, the notification window object, the application object (which
// empties the slot table on construction and destroys it on destruction).
//
// How a process ends decides what the module's unload step may do:
// - the host unloads the module (dlclose, FreeLibrary, from any thread):
//   calls still running are waited for, then everything is released;
// - the process exits with the module loaded: nothing is released and
//   nothing waited for. Calls may still run on other threads, and other
//   modules' static state (the C++ runtime's, Winsock's) may already be gone;
//   the system takes the memory back.
#pragma once

#include "device/attend_device.h"
#include "notify/orvane_dlg.h"
#include "platform/window.h"

namespace qzr::api {

class CAttendApp : public platform::Application {
public:
    CAttendApp();
    ~CAttendApp() override;
    bool InitInstance() override {
        platform::Application::InitInstance();
        return true;
    }
    int ExitInstance() override { return platform::Application::ExitInstance(); }
};

struct LibraryGlobals {
    CAttendDevice offlineDevice;
    notify::COrvaneDlg notifyWindow;
    CAttendApp app;
};

// Builds the globals unless they exist. The module's load step, and tests
// that link the library in.
void LibraryAttach();
// Destroys the globals now; no call may be running. Tests that link the
// library in.
void LibraryDetach();
// The module's unload step (DllMain, or the shared object's destructor).
void LibraryUnload(bool processExit);

// Every export holds one while it runs, so that an unload waits for it.
class LibraryCall {
public:
    LibraryCall() noexcept;
    ~LibraryCall();
    LibraryCall(const LibraryCall&) = delete;
    LibraryCall& operator=(const LibraryCall&) = delete;
};

LibraryGlobals& Globals();
inline CAttendDevice& OfflineDevice() { return Globals().offlineDevice; }

}  // namespace qzr::api
