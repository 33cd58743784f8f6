#include "notify/orvane_dlg.h"

#include "api/globals.h"
#include "device/attend_device.h"
#include "notify/device_change.h"
#include "qzrattend_result.h"

namespace qzr::notify {

COrvaneDlg::COrvaneDlg() : platform::Dialog(kTemplateId, nullptr) {}

// Here rather than in the base, so that our own OnDestroy still runs.
COrvaneDlg::~COrvaneDlg() { DestroyWindow(); }

void COrvaneDlg::EnsureCreated() {
    std::lock_guard<std::mutex> guard(createLock_);
    if (window()) return;
    if (CreateModeless()) Hide();
}

// The handlers run inside the system's message dispatch: nothing may leave
// them by exception.
bool COrvaneDlg::OnInitDialog() {
    platform::Dialog::OnInitDialog();
    try {
        notifyHandle_ = platform::RegisterWithArrivalComponent(window());
    } catch (...) {
        notifyHandle_ = nullptr;
    }
    return true;
}

bool COrvaneDlg::OnDeviceChange(uint32_t eventType, const void* eventData) {
    try {
        TraceEvent(eventType);
        std::string name = InterfaceName(eventData);
        if (name.size() < kShortestInterfaceName) return true;
        TraceInterfaceEvent(eventType, name);
        if (eventType == kDeviceRemoveComplete) usbSlots_.DisconnectDevice(name);
    } catch (...) {
    }
    // Every query is granted.
    return true;
}

void COrvaneDlg::OnDestroy() {
    platform::Dialog::OnDestroy();
    if (notifyHandle_) platform::UnregisterDeviceNotify(notifyHandle_);
    notifyHandle_ = nullptr;
}

intptr_t COrvaneDlg::DefWindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (message == kRemovalMessage && wParam == kRemovalComplete) {
        try {
            usbSlots_.DisconnectSoleSlot();
        } catch (...) {
        }
        return 0;
    }
    return platform::Dialog::DefWindowProc(message, wParam, lParam);
}

COrvaneDlg& NotificationWindow() { return api::Globals().notifyWindow; }

// Whatever becomes of the window, the connect goes on.
void OnUsbConnect(int32_t slot, int32_t) noexcept {
    try {
        COrvaneDlg& window = NotificationWindow();
        window.EnsureCreated();
        window.usbSlots().Forget(slot);
    } catch (...) {
    }
}

void OnUsbConnected(int32_t slot, CAttendDevice& device, int32_t result) noexcept {
    if (result != QZR_OK) return;
    // A record that cannot be made only leaves this slot to TQ_DisConnect.
    try {
        NotificationWindow().usbSlots().Record(slot, device.transport.DeviceName());
    } catch (...) {
    }
}

void OnDisconnect(int32_t slot) noexcept {
    try {
        NotificationWindow().usbSlots().Forget(slot);
    } catch (...) {
    }
}

}  // namespace qzr::notify
