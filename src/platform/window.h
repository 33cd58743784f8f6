// The least of a window class library that the library's two class-library
// objects need: an application object, and a modeless dialog made from a
// template whose handlers the system's message dispatch calls. The portable
// parts live in platform/window.cpp; the system's side in each OS's
// window.cpp.
#pragma once

#include <cstdint>

namespace qzr::platform {

using WindowHandle = void*;
using NotifyHandle = void*;

// Message numbers as the system has them.
constexpr uint32_t kMsgDestroy = 0x0002;
constexpr uint32_t kMsgInitDialog = 0x0110;
constexpr uint32_t kMsgDeviceChange = 0x0219;
constexpr uint32_t kMsgUser = 0x0400;
// The dialog manager's own set-default-button message shares the second
// user number; its default handling answers TRUE.
constexpr uint32_t kMsgSetDefaultId = kMsgUser + 1;

class Application {
public:
    explicit Application(const char* name = nullptr) : name_(name) {}
    virtual ~Application() = default;
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Run at the module's load and unload.
    virtual bool InitInstance() { return true; }
    virtual int ExitInstance() { return 0; }
    const char* name() const { return name_; }

private:
    const char* name_;
};

class Dialog {
public:
    Dialog(int templateId, WindowHandle parent) : templateId_(templateId), parent_(parent) {}
    // Destroys a window still present; a derived class whose OnDestroy must
    // run destroys it in its own destructor.
    virtual ~Dialog();
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    // A modeless dialog from the template; false when the system refuses.
    bool CreateModeless();
    void Hide();
    void DestroyWindow();
    WindowHandle window() const { return window_; }

    // One message to its handler, or to DefWindowProc; the platform's window
    // procedure calls this.
    intptr_t WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam);
    // The platform tells the object when the system takes up the window
    // (before dialog initialisation) and when it has let go of it.
    void Attach(WindowHandle window) { window_ = window; }
    void Detach() { window_ = nullptr; }

protected:
    virtual bool OnInitDialog() { return true; }
    virtual bool OnDeviceChange(uint32_t, const void*) { return true; }
    virtual void OnDestroy() {}
    // The system's default handling of a dialog's message.
    virtual intptr_t DefWindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam);

private:
    int templateId_;
    WindowHandle parent_;
    WindowHandle window_ = nullptr;
};

// ---- The system's side of a dialog (one per OS) -----------------------------
// Creates the window from the template in the module that holds this code,
// hidden; dialog initialisation runs inside. Null when the system refuses.
WindowHandle CreateDialogWindow(int templateId, WindowHandle parent, Dialog& owner);
void DestroyDialogWindow(WindowHandle window);
void HideDialogWindow(WindowHandle window);
bool DialogWindowShown(WindowHandle window);
intptr_t DefaultDialogMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Sends one message to a window and returns its answer, as the system would
// deliver it; tests drive the window through this.
intptr_t DeliverMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// ---- The device-arrival component ---------------------------------------
// Has the component register `window` for device-interface notifications;
// returns the registration, or null when the component is missing or fails.
NotifyHandle RegisterWithArrivalComponent(WindowHandle window);
void UnregisterDeviceNotify(NotifyHandle handle);

// What a test puts in the component's place; null restores the component.
struct ArrivalSeam {
    NotifyHandle (*registerWindow)(void* context, WindowHandle window) = nullptr;
    void (*unregister)(void* context, NotifyHandle handle) = nullptr;
    void* context = nullptr;
};
void SetArrivalSeam(const ArrivalSeam* seam);

// The system's own, behind the seam (one per OS).
NotifyHandle SystemRegisterWithArrivalComponent(WindowHandle window);
void SystemUnregisterDeviceNotify(NotifyHandle handle);

}  // namespace qzr::platform
