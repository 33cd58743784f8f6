// The library's globals, built at load in this order and destroyed at unload
// in the reverse: the offline device, the notification window object, the
// application object (which empties the slot table).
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

// Called from the module's load and unload (DllMain, or the shared object's
// constructor and destructor), and by tests that link the library in.
void LibraryAttach();
void LibraryDetach();

LibraryGlobals& Globals();
inline CAttendDevice& OfflineDevice() { return Globals().offlineDevice; }

}  // namespace qzr::api
