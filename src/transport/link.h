// One link to a terminal: a constant table of operations per link kind (TCP,
// serial, USB, the null link, a test's fake), and the context it works on.
// CQZRViaDev talks to nothing else, so no code above it branches on the
// kind of link.
#pragma once

#include <cstdint>
#include <string>

namespace qzr::transport {

enum class LinkKind { Comm, Net, Ums, Usb };

// What a connect asks for; which fields count depends on the kind.
struct ConnectTarget {
    LinkKind kind = LinkKind::Net;
    int32_t machineNumber = 0;   // Comm, Ums, Usb
    int32_t param1 = 0;          // Comm: port; Net: TCP port
    int32_t param2 = 0;          // Comm: baud; Net: timeout in ms
    int32_t param3 = 0;          // Comm: answer timeout in ms
    const char* text = nullptr;  // Comm: device name; Net: address
};

// One exchange: the command and its words, as the caller passed them.
struct Request {
    int32_t machineNumber = 0;
    int32_t command = 0;
    uint32_t param = 0;
    int32_t length = 0;  // data bytes of a read or write; 0 for a command
    int32_t timeoutMs = 0;
};

struct LinkOps {
    const char* name;
    // 1 when connected, else a failure code.
    int32_t (*connect)(void* ctx, const ConnectTarget& target);
    // Harmless when not connected.
    void (*disconnect)(void* ctx);
    // Both reply words go in with the request and come back filled.
    int32_t (*sendCommand)(void* ctx, const Request& req, uint16_t& reply1, uint32_t& reply2);
    // On success `buffer` holds exactly `req.length` bytes.
    int32_t (*readData)(void* ctx, const Request& req, uint8_t* buffer, uint16_t& reply1, uint32_t& reply2);
    int32_t (*writeData)(void* ctx, const Request& req, const uint8_t* buffer, uint16_t& reply1, uint32_t& reply2);
    void (*powerOnAll)(void* ctx);
    int32_t (*powerOff)(void* ctx, int32_t machineNumber, int32_t command);
    // Frees the context; the link is disconnected first.
    void (*destroy)(void* ctx);
    // The system's name of the device that a connected link uses (a USB
    // terminal's device-interface name, a port's path); empty if none.
    std::string (*deviceName)(void* ctx);
};

struct Link {
    const LinkOps* ops = nullptr;
    void* ctx = nullptr;
};

// Makes a new link of a kind; a link is made afresh for every connect.
struct LinkProvider {
    Link (*create)(void* context, LinkKind kind) = nullptr;
    void* context = nullptr;
};

// Null restores the default provider, the real links of the platform.
void SetLinkProvider(const LinkProvider* provider);
Link CreateLink(LinkKind kind);

// The link whose every connect fails; also what a provider hands out when it
// has nothing better.
Link NullLink();
// The provider in use when none is set.
Link CreateDefaultLink(LinkKind kind);

}  // namespace qzr::transport
