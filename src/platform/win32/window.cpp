// The system's side of the dialog class. The dialog is an ANSI window, so
// the device-interface broadcasts it receives carry 8-bit names. Dialog
// initialisation comes through a dialog procedure; from then on the window
// is subclassed, so that every message reaches the object's dispatch and the
// dialog manager's procedure serves as its default handling.
#include "platform/window.h"

#include <windows.h>

#include "platform/win32/window_module.h"

namespace qzr::platform {
namespace {

Dialog* OwnerOf(HWND window) { return reinterpret_cast<Dialog*>(GetWindowLongPtrA(window, GWLP_USERDATA)); }

WNDPROC DialogClassProc(HWND window) { return reinterpret_cast<WNDPROC>(GetClassLongPtrA(window, GCLP_WNDPROC)); }

LRESULT CALLBACK SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Dialog* owner = OwnerOf(window);
    if (message == WM_NCDESTROY || !owner) {
        if (owner) {
            SetWindowLongPtrA(window, GWLP_USERDATA, 0);
            SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(DialogClassProc(window)));
            owner->Detach();
        }
        return CallWindowProcA(DialogClassProc(window), window, message, wParam, lParam);
    }
    return owner->WindowProc(message, wParam, lParam);
}

// Sees only what the dialog manager passes on; after initialisation the
// subclass has taken every message, so the rest gets the default handling.
INT_PTR CALLBACK InitDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_INITDIALOG || OwnerOf(window)) return FALSE;
    auto* owner = reinterpret_cast<Dialog*>(lParam);
    owner->Attach(window);
    SetWindowLongPtrA(window, GWLP_USERDATA, lParam);
    SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SubclassProc));
    return owner->WindowProc(kMsgInitDialog, wParam, 0);
}

}  // namespace

WindowHandle CreateDialogWindow(int templateId, WindowHandle parent, Dialog& owner) {
    return CreateDialogParamA(OwnModule(), MAKEINTRESOURCEA(templateId), static_cast<HWND>(parent), &InitDialogProc,
                              reinterpret_cast<LPARAM>(&owner));
}

// Only the window's own thread may destroy it. Asked from another (a host
// that unloads us there), the window is at least left with no code or
// object of ours, which may be gone before its next message.
void DestroyDialogWindow(WindowHandle window) {
    HWND hwnd = static_cast<HWND>(window);
    if (::DestroyWindow(hwnd)) return;
    Dialog* owner = OwnerOf(hwnd);
    SetWindowLongPtrA(hwnd, DWLP_DLGPROC, 0);
    SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(DialogClassProc(hwnd)));
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
    if (owner) owner->Detach();
}

void HideDialogWindow(WindowHandle window) { ShowWindow(static_cast<HWND>(window), SW_HIDE); }

bool DialogWindowShown(WindowHandle window) { return IsWindowVisible(static_cast<HWND>(window)) != FALSE; }

intptr_t DefaultDialogMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    HWND hwnd = static_cast<HWND>(window);
    return CallWindowProcA(DialogClassProc(hwnd), hwnd, message, wParam, lParam);
}

intptr_t DeliverMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    return SendMessageA(static_cast<HWND>(window), message, wParam, lParam);
}

}  // namespace qzr::platform
