// The device-arrival component, loaded at run time. It is looked for beside
// the module that holds this code, then in the system directory, never in
// the current directory or along the path, where anyone could leave a DLL
// of that name.
#include <windows.h>

#include <string>

#include "platform/win32/window_module.h"
#include "platform/window.h"

namespace qzr::platform {
namespace {
constexpr wchar_t kComponentName[] = L"Orvane.dll";
constexpr WORD kRegisterOrdinal = 2;

using RegisterWindowFn = void*(WINAPI*)(HWND window);

HMODULE LoadComponent() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(OwnModule(), &path[0], static_cast<DWORD>(path.size()));
        if (n == 0) {
            path.clear();
            break;
        }
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    size_t cut = path.find_last_of(L"\\/");
    if (cut != std::wstring::npos) {
        path.resize(cut + 1);
        path += kComponentName;
        if (HMODULE m = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH)) return m;
    }
    return LoadLibraryExW(kComponentName, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
}
}  // namespace

// The registration belongs to the system once made, so the component need
// not stay loaded.
NotifyHandle SystemRegisterWithArrivalComponent(WindowHandle window) {
    HMODULE component = LoadComponent();
    if (!component) return nullptr;
    NotifyHandle handle = nullptr;
    auto fn = reinterpret_cast<RegisterWindowFn>(
        reinterpret_cast<void*>(GetProcAddress(component, MAKEINTRESOURCEA(kRegisterOrdinal))));
    if (fn) handle = fn(static_cast<HWND>(window));
    FreeLibrary(component);
    return handle;
}

void SystemUnregisterDeviceNotify(NotifyHandle handle) {
    UnregisterDeviceNotification(static_cast<HDEVNOTIFY>(handle));
}

}  // namespace qzr::platform
