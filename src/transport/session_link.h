// What the TCP, serial and USB links have in common: a protocol session over
// their stream, and the link operations that pass each call to it.
#pragma once

#include <memory>
#include <string>

#include "transport/host_session.h"
#include "transport/link.h"

namespace qzr::transport {

struct SessionLink {
    std::unique_ptr<HostSession> session;  // null while not connected
    std::string deviceName;
};

int32_t SessionSend(SessionLink& link, const Request& req, uint16_t& reply1, uint32_t& reply2);
int32_t SessionRead(SessionLink& link, const Request& req, uint8_t* buffer, uint16_t& reply1, uint32_t& reply2);
int32_t SessionWrite(SessionLink& link, const Request& req, const uint8_t* buffer, uint16_t& reply1, uint32_t& reply2);
void SessionPowerOnAll(SessionLink& link);
int32_t SessionPowerOff(SessionLink& link, int32_t machineNumber, int32_t command);

// The link operations that only pass a call on to the session, for a link
// type `T` derived from SessionLink.
template <class T>
struct SessionOps {
    static T& L(void* ctx) { return *static_cast<T*>(ctx); }
    static int32_t SendCommand(void* ctx, const Request& req, uint16_t& r1, uint32_t& r2) {
        return SessionSend(L(ctx), req, r1, r2);
    }
    static int32_t ReadData(void* ctx, const Request& req, uint8_t* b, uint16_t& r1, uint32_t& r2) {
        return SessionRead(L(ctx), req, b, r1, r2);
    }
    static int32_t WriteData(void* ctx, const Request& req, const uint8_t* b, uint16_t& r1, uint32_t& r2) {
        return SessionWrite(L(ctx), req, b, r1, r2);
    }
    static void PowerOnAll(void* ctx) { SessionPowerOnAll(L(ctx)); }
    static int32_t PowerOff(void* ctx, int32_t machine, int32_t command) {
        return SessionPowerOff(L(ctx), machine, command);
    }
    static std::string DeviceName(void* ctx) { return L(ctx).deviceName; }
};

// Machine numbers travel in 16 bits, and the highest is the broadcast.
inline bool ValidMachineNumber(int32_t machineNumber) {
    return machineNumber >= 0 && machineNumber < kBroadcastAddress;
}

// The links of the platform, one constructor each.
Link NewTcpLink();
Link NewSerialLink();
Link NewUsbLink();
Link NewUmsLink();

}  // namespace qzr::transport
