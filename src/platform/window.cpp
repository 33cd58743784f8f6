// The portable half of the dialog class: its message dispatch, and the
// device-arrival component's seam.
#include "platform/window.h"

#include <atomic>

namespace qzr::platform {
namespace {
std::atomic<const ArrivalSeam*> g_arrival{nullptr};
}

// By now the derived part is gone, so a destroy message sent from here reaches the empty
// Dialog::OnDestroy.
Dialog::~Dialog() { DestroyWindow(); }

bool Dialog::CreateModeless() {
    if (window_) return true;
    // Attach sets window_ while this call runs, so OnInitDialog can already use the window.
    return CreateDialogWindow(templateId_, parent_, *this) != nullptr;
}

void Dialog::Hide() {
    if (window_) HideDialogWindow(window_);
}

void Dialog::DestroyWindow() {
    // The handle stays set during the call, because messages sent while the window goes down still
    // need it in DefWindowProc.
    if (window_) DestroyDialogWindow(window_);
    window_ = nullptr;
}

intptr_t Dialog::WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    switch (message) {
        case kMsgInitDialog: return OnInitDialog() ? 1 : 0;
        case kMsgDeviceChange:
            return OnDeviceChange(static_cast<uint32_t>(wParam), reinterpret_cast<const void*>(lParam)) ? 1 : 0;
        // Unlike the two cases above, this one goes on to the default handling after the handler.
        case kMsgDestroy: OnDestroy(); break;
        default: break;
    }
    return DefWindowProc(message, wParam, lParam);
}

intptr_t Dialog::DefWindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    return window_ ? DefaultDialogMessage(window_, message, wParam, lParam) : 0;
}

// Keeps the pointer, not a copy, so the seam must outlive its use.
void SetArrivalSeam(const ArrivalSeam* seam) { g_arrival.store(seam); }

NotifyHandle RegisterWithArrivalComponent(WindowHandle window) {
    // Loaded once, so the checks and the call see the same seam even if another is set meanwhile.
    const ArrivalSeam* seam = g_arrival.load();
    if (seam && seam->registerWindow) return seam->registerWindow(seam->context, window);
    return SystemRegisterWithArrivalComponent(window);
}

void UnregisterDeviceNotify(NotifyHandle handle) {
    if (!handle) return;
    const ArrivalSeam* seam = g_arrival.load();
    if (seam && seam->unregister) {
        seam->unregister(seam->context, handle);
        return;
    }
    SystemUnregisterDeviceNotify(handle);
}

}  // namespace qzr::platform
