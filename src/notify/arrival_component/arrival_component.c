/* The device-arrival component: one export, under ordinal 2, that registers
 * a window for the device-interface notifications of every interface class.
 * The registration it returns is the window's to give back. */
#include <windows.h>
/* After windows.h: it does not stand alone. */
#include <dbt.h>

void* WINAPI RegisterArrivalWindow(HWND window) {
    DEV_BROADCAST_DEVICEINTERFACE_A filter;
    if (!window) return NULL;
    ZeroMemory(&filter, sizeof filter);
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    return RegisterDeviceNotificationA(window, &filter,
                                       DEVICE_NOTIFY_WINDOW_HANDLE | DEVICE_NOTIFY_ALL_INTERFACE_CLASSES);
}
