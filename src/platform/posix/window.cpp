// There is no window system to speak of here: a dialog "window" is a small
// record that takes messages straight to its object, so the handlers and
// traces run, and tests drive them, as they do on Windows. Nothing listens
// for devices, and there is no device-arrival component.
#include "platform/window.h"

#include <new>

namespace qzr::platform {
namespace {
struct PosixDialog {
    Dialog* owner = nullptr;
};

PosixDialog* Of(WindowHandle window) { return static_cast<PosixDialog*>(window); }
}  // namespace

WindowHandle CreateDialogWindow(int, WindowHandle, Dialog& owner) {
    auto* window = new (std::nothrow) PosixDialog{&owner};
    if (!window) return nullptr;
    owner.Attach(window);
    owner.WindowProc(kMsgInitDialog, 0, 0);
    return window;
}

void DestroyDialogWindow(WindowHandle window) {
    PosixDialog* dialog = Of(window);
    dialog->owner->WindowProc(kMsgDestroy, 0, 0);
    dialog->owner->Detach();
    delete dialog;
}

void HideDialogWindow(WindowHandle) {}

bool DialogWindowShown(WindowHandle) { return false; }

// What the dialog manager answers, as far as anything here asks it.
intptr_t DefaultDialogMessage(WindowHandle, uint32_t message, uintptr_t, intptr_t) {
    return message == kMsgSetDefaultId ? 1 : 0;
}

intptr_t DeliverMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    return Of(window)->owner->WindowProc(message, wParam, lParam);
}

NotifyHandle SystemRegisterWithArrivalComponent(WindowHandle) { return nullptr; }

void SystemUnregisterDeviceNotify(NotifyHandle) {}

}  // namespace qzr::platform
