// The device-change events that the notification window traces, and the
// device-interface name it reads from the system's broadcast.
#pragma once

#include <cstdint>
#include <string>

namespace qzr::notify {

constexpr uint32_t kDeviceArrival = 0x8000;
constexpr uint32_t kDeviceQueryRemove = 0x8001;
constexpr uint32_t kDeviceRemovePending = 0x8003;
constexpr uint32_t kDeviceRemoveComplete = 0x8004;
// Names shorter than this are not device paths worth a trace.
constexpr size_t kShortestInterfaceName = 5;

const char* EventName(uint32_t eventType);

// The 8-bit device-interface name of a broadcast; empty when there is no
// broadcast or it is not a device-interface one.
std::string InterfaceName(const void* broadcast);

// The line that every event gets, and the lines of an event that named a
// device interface.
void TraceEvent(uint32_t eventType);
void TraceInterfaceEvent(uint32_t eventType, const std::string& name);

}  // namespace qzr::notify
