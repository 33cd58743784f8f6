// A fresh library whose notification window is driven with synthetic
// messages: the debug output is caught, and a counting stand-in takes the
// device-arrival component's place unless a test asks for the real one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "device/wire.h"
#include "notify/orvane_dlg.h"
#include "platform/platform.h"
#include "platform/window.h"
#include "qzrattend.h"
#include "support/library_fixture.h"

namespace qzr::test {

// A device-interface broadcast as the system sends it: size, device type,
// a reserved word, the interface class, then the 8-bit name.
inline std::vector<uint8_t> InterfaceBroadcast(const std::string& name, uint32_t deviceType = 5) {
    std::vector<uint8_t> bytes(28 + name.size() + 1);
    WireWriter w(bytes.data(), bytes.size());
    w.U32(0, static_cast<uint32_t>(bytes.size()));
    w.U32(4, deviceType);
    w.Fill(12, 0xA5, 16);
    w.Bytes(28, name.data(), name.size());
    return bytes;
}

class NotifyTest : public LibraryTest {
protected:
    static constexpr uintptr_t kRemoveComplete = 0x8004;

    NotifyTest() {
        platform::SetDebugSink(&CatchTrace, this);
        seam_.registerWindow = &CountRegister;
        seam_.unregister = &CountUnregister;
        seam_.context = this;
        platform::SetArrivalSeam(&seam_);
    }
    ~NotifyTest() override {
        // The window goes while the stand-in still answers for it.
        Reload();
        platform::SetArrivalSeam(nullptr);
        platform::SetDebugSink(nullptr, nullptr);
    }

    // Unloads (destroying the window) and loads the library afresh.
    void Reload() {
        api::LibraryDetach();
        api::LibraryAttach();
    }

    notify::COrvaneDlg& Window() { return notify::NotificationWindow(); }

    int32_t ConnectUsb(const char* deviceName) {
        terminal.SetDeviceName(deviceName);
        int32_t slot = TQ_ConnectUSB(1, 0);
        EXPECT_GE(slot, 1);
        terminal.ClearCalls();
        trace.clear();
        return slot;
    }

    intptr_t Send(uint32_t message, uintptr_t wParam, intptr_t lParam = 0) {
        return platform::DeliverMessage(Window().window(), message, wParam, lParam);
    }
    intptr_t DeviceChange(uint32_t eventType, const std::vector<uint8_t>* broadcast) {
        return Send(platform::kMsgDeviceChange, eventType,
                    broadcast ? reinterpret_cast<intptr_t>(broadcast->data()) : 0);
    }

    std::string trace;
    // What the stand-in for the component saw, and what it answers.
    int registrations = 0;
    platform::WindowHandle registeredWindow = nullptr;
    platform::NotifyHandle registrationAnswer = reinterpret_cast<platform::NotifyHandle>(0x5eed);
    std::vector<platform::NotifyHandle> unregistered;

private:
    static void CatchTrace(void* self, const char* text) { static_cast<NotifyTest*>(self)->trace += text; }
    static platform::NotifyHandle CountRegister(void* self, platform::WindowHandle window) {
        auto* t = static_cast<NotifyTest*>(self);
        ++t->registrations;
        t->registeredWindow = window;
        return t->registrationAnswer;
    }
    static void CountUnregister(void* self, platform::NotifyHandle handle) {
        static_cast<NotifyTest*>(self)->unregistered.push_back(handle);
    }

    platform::ArrivalSeam seam_;
};

}  // namespace qzr::test
