// Serial ports through the Win32 communications API; USB serial devices from
// the system's device interfaces. Windows has no pseudo-terminals.
#include "platform/serial.h"

#include <windows.h>
// After windows.h, which it needs.
#include <setupapi.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace qzr::platform {
namespace {
using Clock = std::chrono::steady_clock;

HANDLE H(SerialHandle port) { return reinterpret_cast<HANDLE>(port); }

// "COM12" goes by the device namespace, which alone reaches ports above 9;
// any other name is taken as it is.
std::string DevicePath(const char* name) {
    std::string n = name;
    bool com =
        n.size() > 3 && (n[0] == 'C' || n[0] == 'c') && (n[1] == 'O' || n[1] == 'o') && (n[2] == 'M' || n[2] == 'm');
    for (size_t i = 3; com && i < n.size(); ++i) com = n[i] >= '0' && n[i] <= '9';
    return com ? "\\\\.\\" + n : n;
}

bool SetReadWait(HANDLE h, DWORD timeoutMs) {
    // Returns at once with what has arrived, else waits for the first byte.
    COMMTIMEOUTS t{};
    t.ReadIntervalTimeout = MAXDWORD;
    t.ReadTotalTimeoutMultiplier = MAXDWORD;
    t.ReadTotalTimeoutConstant = timeoutMs > 0 ? timeoutMs : 1;
    t.WriteTotalTimeoutConstant = timeoutMs > 0 ? timeoutMs : 1;
    return SetCommTimeouts(h, &t) != FALSE;
}

bool ComOrder(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;
}
}  // namespace

std::string SerialPortName(int32_t portNumber) {
    if (portNumber < 1) return {};
    return "COM" + std::to_string(portNumber);
}

SerialHandle SerialOpen(const char* name, int32_t baud) {
    if (!name || !*name || baud <= 0) return kNoSerial;
    // No sharing: a port belongs to one link at a time.
    HANDLE h =
        CreateFileA(DevicePath(name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return kNoSerial;
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    // Only a communications device will do, never a file of that name.
    if (GetFileType(h) != FILE_TYPE_CHAR || !GetCommState(h, &dcb)) {
        CloseHandle(h);
        return kNoSerial;
    }
    dcb.BaudRate = static_cast<DWORD>(baud);
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    if (!SetCommState(h, &dcb)) {
        CloseHandle(h);
        return kNoSerial;
    }
    PurgeComm(h, PURGE_RXCLEAR | PURGE_TXCLEAR);
    return reinterpret_cast<SerialHandle>(h);
}

IoResult SerialWrite(SerialHandle port, const uint8_t* data, size_t size, int32_t timeoutMs) {
    HANDLE h = H(port);
    if (!SetReadWait(h, static_cast<DWORD>(timeoutMs))) return IoResult::Closed;
    while (size > 0) {
        DWORD written = 0;
        DWORD chunk = size > 0x10000 ? 0x10000 : static_cast<DWORD>(size);
        if (!WriteFile(h, data, chunk, &written, nullptr)) return IoResult::Closed;
        if (written == 0) return IoResult::Timeout;
        data += written;
        size -= written;
    }
    return IoResult::Ok;
}

IoResult SerialRead(SerialHandle port, uint8_t* data, size_t capacity, int32_t timeoutMs, size_t* received) {
    HANDLE h = H(port);
    *received = 0;
    // As with sockets: once the time is up nothing more is read.
    if (timeoutMs <= 0) return IoResult::Timeout;
    if (!SetReadWait(h, static_cast<DWORD>(timeoutMs))) return IoResult::Closed;
    DWORD got = 0;
    DWORD chunk = capacity > 0x10000 ? 0x10000 : static_cast<DWORD>(capacity);
    // A removed USB device fails the read.
    if (!ReadFile(h, data, chunk, &got, nullptr)) return IoResult::Closed;
    if (got == 0) return IoResult::Timeout;
    *received = got;
    return IoResult::Ok;
}

void SerialClose(SerialHandle port) {
    if (port != kNoSerial) CloseHandle(H(port));
}

// The serial-port device interfaces of USB devices. The interface's path is
// what the system names in the device-change message of its removal.
std::vector<UsbSerialDevice> ListUsbSerialDevices(const char*) {
    static const GUID kComPort = {0x86E0D1E0, 0x8089, 0x11D0, {0x9C, 0xE4, 0x08, 0x00, 0x3E, 0x30, 0x1F, 0x73}};
    std::vector<UsbSerialDevice> devices;
    HDEVINFO set = SetupDiGetClassDevsA(&kComPort, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE) return devices;
    SP_DEVICE_INTERFACE_DATA iface{};
    iface.cbSize = sizeof iface;
    for (DWORD i = 0; SetupDiEnumDeviceInterfaces(set, nullptr, &kComPort, i, &iface); ++i) {
        DWORD size = 0;
        SetupDiGetDeviceInterfaceDetailA(set, &iface, nullptr, 0, &size, nullptr);
        if (size < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A)) continue;
        std::vector<char> buffer(size);
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(buffer.data());
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
        SP_DEVINFO_DATA device{};
        device.cbSize = sizeof device;
        if (!SetupDiGetDeviceInterfaceDetailA(set, &iface, detail, size, nullptr, &device)) continue;
        char enumerator[64] = {};
        if (!SetupDiGetDeviceRegistryPropertyA(set, &device, SPDRP_ENUMERATOR_NAME, nullptr,
                                               reinterpret_cast<BYTE*>(enumerator), sizeof enumerator - 1, nullptr) ||
            _stricmp(enumerator, "USB") != 0)
            continue;
        HKEY key = SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
        if (key == INVALID_HANDLE_VALUE) continue;
        char port[64] = {};
        DWORD portSize = sizeof port - 1, type = 0;
        bool named = RegQueryValueExA(key, "PortName", nullptr, &type, reinterpret_cast<BYTE*>(port), &portSize) ==
                         ERROR_SUCCESS &&
                     type == REG_SZ;
        RegCloseKey(key);
        if (named) devices.push_back({port, detail->DevicePath});
    }
    SetupDiDestroyDeviceInfoList(set);
    std::sort(devices.begin(), devices.end(),
              [](const UsbSerialDevice& a, const UsbSerialDevice& b) { return ComOrder(a.port, b.port); });
    return devices;
}

bool OpenPseudoTerminal(PseudoTerminal&) { return false; }
void ClosePseudoTerminal(PseudoTerminal& pty) { pty = PseudoTerminal{}; }
bool LinkDeviceName(const std::string&, const std::string&) { return false; }
bool RemoveDeviceName(const std::string&) { return false; }

}  // namespace qzr::platform
