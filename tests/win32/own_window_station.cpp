// Under wine the suites have no display. They run in a window station of
// their own, which is not interactive and so needs none; the notification
// window is made there from its real template as on any desktop.
#include <windows.h>

#include <string>

namespace {
struct OwnWindowStation {
    OwnWindowStation() {
        std::wstring name = L"qzr-tests-" + std::to_wstring(GetCurrentProcessId());
        HWINSTA station = CreateWindowStationW(name.c_str(), 0, WINSTA_ALL_ACCESS, nullptr);
        if (!station || !SetProcessWindowStation(station)) return;
        if (HDESK desktop = CreateDesktopW(L"Default", nullptr, nullptr, 0, GENERIC_ALL, nullptr))
            SetThreadDesktop(desktop);
    }
} g_ownWindowStation;
}  // namespace
