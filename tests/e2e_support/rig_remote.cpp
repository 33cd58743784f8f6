/*
 * Drives a simulator in another process over a single TCP control connection. ConnectRemoteRig
 * reads the port from the announce file, connects, and hands the socket to a RemoteRig, or returns
 * null if either step fails. Control then sends a line and waits for one line back.
 */
#include <mutex>

#include "e2e_support/rig.h"
#include "platform/net.h"
#include "support/announce.h"

namespace qzr::e2e {
namespace {

class RemoteRig : public Rig {
public:
    // Takes ownership of the socket; the destructor closes it.
    explicit RemoteRig(platform::SocketHandle socket) : socket_(socket) {}
    ~RemoteRig() override { platform::SocketClose(socket_); }

    bool Has(Via via) const override { return via == Via::Tcp; }

    std::string Control(const std::string& line) override {
        // Held from send to answer: replies carry no id, so two threads could otherwise take each
        // other's line.
        std::lock_guard<std::mutex> guard(lock_);
        std::string out = line + "\n";
        if (platform::SocketSendAll(socket_, reinterpret_cast<const uint8_t*>(out.data()), out.size(), 10000) !=
            platform::IoResult::Ok)
            return "error control port gone";
        size_t end;
        while ((end = pending_.find('\n')) == std::string::npos) {
            uint8_t buf[65536];
            size_t got = 0;
            if (platform::SocketReceive(socket_, buf, sizeof buf, 30000, &got) != platform::IoResult::Ok)
                return "error control port gone";
            pending_.append(reinterpret_cast<char*>(buf), got);
        }
        std::string answer = pending_.substr(0, end);
        // Bytes after the newline stay in pending_ for the next call.
        pending_.erase(0, end + 1);
        // "ok 17" becomes "17", a bare "ok" becomes empty, and errors pass unchanged.
        if (answer.rfind("ok", 0) == 0) return answer.size() > 3 ? answer.substr(3) : "";
        return answer;
    }

    std::string ServeSerial(const std::vector<int>&) override { return "error no serial line here"; }
    std::string ServeUsb(int, const std::string&) override { return "error no USB device here"; }

private:
    std::mutex lock_;
    platform::SocketHandle socket_;
    std::string pending_;
};
}  // namespace

std::unique_ptr<Rig> ConnectRemoteRig(const std::string& announceFile) {
    const test::ControlPort control = test::AnnouncedControlPort(announceFile);
    if (control.port <= 0) return nullptr;
    platform::SocketHandle s = platform::TcpConnect(control.host.c_str(), static_cast<uint16_t>(control.port), 5000);
    if (s == platform::kNoSocket) return nullptr;
    return std::make_unique<RemoteRig>(s);
}

}  // namespace qzr::e2e
