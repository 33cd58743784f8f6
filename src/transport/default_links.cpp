// The links that a connect uses unless a test sets its own: the platform's
// TCP, serial and USB links.
#include "transport/link.h"
#include "transport/session_link.h"

namespace qzr::transport {

Link CreateDefaultLink(LinkKind kind) {
    switch (kind) {
        case LinkKind::Net: return NewTcpLink();
        case LinkKind::Comm: return NewSerialLink();
        case LinkKind::Usb: return NewUsbLink();
        case LinkKind::Ums: return NewUmsLink();
    }
    return NullLink();
}

}  // namespace qzr::transport
