// Serial ports, USB serial (CDC-ACM) devices and, for the terminal
// simulator, pseudo-terminals.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/net.h"

namespace qzr::platform {

using SerialHandle = intptr_t;
constexpr SerialHandle kNoSerial = -1;

// The system's name of serial port `portNumber` (1 = the first): COMn on
// Windows, /dev/ttyS<n-1> elsewhere. Empty for a number below 1.
std::string SerialPortName(int32_t portNumber);
// Opens an existing serial device raw, 8 data bits, no parity, one stop bit,
// at `baud`, for this process alone. kNoSerial when the name is not a serial
// device, is in use, or the baud rate is not supported.
SerialHandle SerialOpen(const char* name, int32_t baud);
IoResult SerialWrite(SerialHandle port, const uint8_t* data, size_t size, int32_t timeoutMs);
// Reads what has arrived, at least one byte, waiting up to `timeoutMs`.
// With no time left (0 or less) it reads nothing and gives Timeout.
IoResult SerialRead(SerialHandle port, uint8_t* data, size_t capacity, int32_t timeoutMs, size_t* received);
void SerialClose(SerialHandle port);

// A USB serial device: the name SerialOpen takes, and the system's name of
// the device, as the system names it when the device is removed.
struct UsbSerialDevice {
    std::string port;
    std::string deviceName;
};
// The USB serial devices of the system, in a stable order: the entries
// named ttyACM* in `directory` on POSIX; the COM ports of USB devices on
// Windows, where `directory` is not used.
std::vector<UsbSerialDevice> ListUsbSerialDevices(const char* directory);

// A pseudo-terminal: the simulator holds `master`, a host opens `path` as a
// serial port. Raw from the start. False where the system has none.
struct PseudoTerminal {
    SerialHandle master = kNoSerial;
    SerialHandle keepOpen = kNoSerial;  // keeps the line up between host sessions
    std::string path;
};
bool OpenPseudoTerminal(PseudoTerminal& out);
void ClosePseudoTerminal(PseudoTerminal& pty);
// A second name for a device, as a USB terminal's /dev/ttyACM entry is.
bool LinkDeviceName(const std::string& device, const std::string& alias);
bool RemoveDeviceName(const std::string& alias);

}  // namespace qzr::platform
