/*
 * Turns device-change events into debug output and extracts the interface name from a raw
 * broadcast. The notification window calls TraceEvent for each event, then InterfaceName, and goes
 * on to TraceInterfaceEvent only with a name of at least five characters. No state is kept between
 * calls.
 */
#include "notify/device_change.h"

#include <cstdio>

#include "device/wire.h"
#include "platform/platform.h"

namespace qzr::notify {
namespace {
// The broadcast: size, device type and a reserved word; a device-interface
// broadcast goes on with its 16-byte interface class and the name.
constexpr size_t kHeaderSize = 12;
constexpr size_t kSizeOffset = 0;
constexpr size_t kTypeOffset = 4;
// The 12 header bytes plus the 16-byte class.
constexpr size_t kNameOffset = 28;
constexpr uint32_t kDeviceInterfaceType = 5;

struct EventText {
    uint32_t type;
    const char* text;
};
constexpr EventText kEventNames[] = {
    {0x8000, "DBT_DEVICEARRIVAL"},       {0x8001, "DBT_DEVICEQUERYREMOVE"},    {0x8002, "DBT_DEVICEQUERYREMOVEFAILED"},
    {0x8003, "DBT_DEVICEREMOVEPENDING"}, {0x8004, "DBT_DEVICEREMOVECOMPLETE"}, {0x8005, "DBT_DEVICETYPESPECIFIC"},
    {0x8006, "DBT_CUSTOMEVENT"},         {0xFFFF, "DBT_USERDEFINED"},          {0x0007, "DBT_DEVNODES_CHANGED"},
};
}  // namespace

const char* EventName(uint32_t eventType) {
    for (const EventText& e : kEventNames)
        if (e.type == eventType) return e.text;
    return "unknown";
}

std::string InterfaceName(const void* broadcast) {
    if (!broadcast) return {};
    const auto* bytes = static_cast<const uint8_t*>(broadcast);
    // The first 12 bytes are read before the size field is known, so a broadcast must have at
    // least those.
    WireReader header(bytes, kHeaderSize);
    if (header.U32(kTypeOffset) != kDeviceInterfaceType) return {};
    // The name ends at its NUL or, failing one, where the broadcast says it
    // ends.
    WireReader whole(bytes, header.U32(kSizeOffset));
    std::string name;
    // With a stated size of 40, at most 12 characters are taken, from offsets 28 to 39; a size of
    // 28 or less gives an empty name.
    for (size_t i = kNameOffset; whole.Has(i, 1) && whole.U8(i) != 0; ++i) name += static_cast<char>(whole.U8(i));
    return name;
}

void TraceEvent(uint32_t eventType) {
    // The longest line, with DBT_DEVICEQUERYREMOVEFAILED, has 64 characters and its NUL, so
    // nothing is cut.
    char line[96];
    std::snprintf(line, sizeof line, "OnDeviceChange message: %08X (%s)\r\n", static_cast<unsigned>(eventType),
                  EventName(eventType));
    platform::DebugOutput(line);
}

void TraceInterfaceEvent(uint32_t eventType, const std::string& name) {
    switch (eventType) {
        case kDeviceArrival:
            platform::DebugOutput("A new USB device has been plugged in and is now available.\r\n");
            platform::DebugOutput(("Device path is: " + name + ".\r\n\r\n").c_str());
            break;
        case kDeviceQueryRemove:
            platform::DebugOutput("MSG: DBT_DEVICEQUERYREMOVE -- Application returned success.\r\n");
            break;
        case kDeviceRemovePending: platform::DebugOutput("MSG: DBT_DEVICEREMOVEPENDING.\r\n"); break;
        // Removal-complete ends here too: its only trace is the line from TraceEvent.
        default: break;
    }
}

}  // namespace qzr::notify
