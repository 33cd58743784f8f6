// The hidden notification window that hears the system's device-change
// messages once a USB terminal has been connected.
#pragma once

#include <cstdint>
#include <mutex>

#include "notify/usb_slots.h"
#include "platform/window.h"

namespace qzr {
class CAttendDevice;

namespace notify {

class COrvaneDlg : public platform::Dialog {
public:
    static constexpr int kTemplateId = 202;
    // Sent by whoever watches the terminals (the first application-defined
    // message) with the removal-complete event type as its first parameter.
    static constexpr uint32_t kRemovalMessage = platform::kMsgUser + 1;
    static constexpr uintptr_t kRemovalComplete = 0x8004;

    COrvaneDlg();
    ~COrvaneDlg() override;

    // Creates the window when there is none yet, and hides it.
    void EnsureCreated();
    bool created() const { return window() != nullptr; }
    platform::NotifyHandle notifyHandle() const { return notifyHandle_; }
    UsbSlots& usbSlots() { return usbSlots_; }

protected:
    bool OnInitDialog() override;
    bool OnDeviceChange(uint32_t eventType, const void* eventData) override;
    void OnDestroy() override;
    intptr_t DefWindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) override;

private:
    std::mutex createLock_;
    // The registration that the device-arrival component made for us.
    platform::NotifyHandle notifyHandle_ = nullptr;
    UsbSlots usbSlots_;
};

// The library's one window object.
COrvaneDlg& NotificationWindow();

// The USB connect's steps: before the connect (the first USB connect
// creates the window), and after it with the connect's result.
void OnUsbConnect(int32_t slot, int32_t machineNumber) noexcept;
void OnUsbConnected(int32_t slot, CAttendDevice& device, int32_t result) noexcept;
// TQ_DisConnect has made the slot idle.
void OnDisconnect(int32_t slot) noexcept;

}  // namespace notify
}  // namespace qzr
