/*
 * Checks the link's session pointer before each call and then hands the call to the session,
 * passing back its result code where there is one. Power-off is built as an ordinary command and
 * takes the same path as a send.
 */
#include "transport/session_link.h"

#include "qzrattend_result.h"

namespace qzr::transport {

// A link that is not connected answers as the null link does.
int32_t SessionSend(SessionLink& link, const Request& req, uint16_t& reply1, uint32_t& reply2) {
    // Without a session, reply1 and reply2 keep what the caller put in them.
    if (!link.session) return QZR_E_NO_CONNECTION;
    return link.session->Command(req, reply1, reply2);
}

int32_t SessionRead(SessionLink& link, const Request& req, uint8_t* buffer, uint16_t& reply1, uint32_t& reply2) {
    if (!link.session) return QZR_E_NO_CONNECTION;
    return link.session->Read(req, buffer, reply1, reply2);
}

int32_t SessionWrite(SessionLink& link, const Request& req, const uint8_t* buffer, uint16_t& reply1, uint32_t& reply2) {
    if (!link.session) return QZR_E_NO_CONNECTION;
    return link.session->Write(req, buffer, reply1, reply2);
}

void SessionPowerOnAll(SessionLink& link) {
    if (link.session) link.session->PowerOnAll();
}

int32_t SessionPowerOff(SessionLink& link, int32_t machineNumber, int32_t command) {
    // Both replies are dropped; the caller gets just the result code.
    uint16_t reply1 = 0;
    uint32_t reply2 = 0;
    Request req{machineNumber, command, 0, 0, 0};
    return SessionSend(link, req, reply1, reply2);
}

}  // namespace qzr::transport
