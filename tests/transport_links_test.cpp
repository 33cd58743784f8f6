// The links themselves, below the device object: what they refuse before
// they touch the system, what a peer that is not a terminal does to them,
// and that disconnecting is always harmless.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/net.h"
#include "qzrattend_result.h"
#include "support/temp_dir.h"
#include "transport/link.h"
#include "transport/usb_search.h"

namespace qzr::transport {
namespace {

// Calls the links through their table of operations and compares result codes. LinkTest owns the
// links that Make hands out and destroys them after the test body, so a case that fails halfway
// leaves none behind. Network cases talk over loopback to a Listener, which accepts on its own
// thread and either closes or keeps the connection. The serial and USB cases put files or an empty
// directory where a device would be.
class LinkTest : public ::testing::Test {
protected:
    ~LinkTest() override {
        for (Link& l : links_) l.ops->destroy(l.ctx);
    }
    // The caller gets a copy that shares its context with the entry in links_, so a case may
    // disconnect it but must leave destroying to the fixture.
    Link Make(LinkKind kind) {
        links_.push_back(CreateDefaultLink(kind));
        return links_.back();
    }
    // The port stays an int32_t so that 65536 reaches the link as it is, not cut down to 16 bits.
    static ConnectTarget Net(const char* host, int32_t port, int32_t timeoutMs = 2000) {
        ConnectTarget t;
        t.kind = LinkKind::Net;
        t.text = host;
        t.param1 = port;
        t.param2 = timeoutMs;
        return t;
    }
    std::vector<Link> links_;
};

// A listener that does to each connection what the case asks.
class Listener {
public:
    explicit Listener(bool closeAtOnce) : closeAtOnce_(closeAtOnce) {
        // Port 0 lets the system pick one, and port_ is filled before the thread starts, so port()
        // needs no lock.
        socket_ = platform::TcpListen("127.0.0.1", 0, &port_);
        thread_ = std::thread([this] {
            while (!stop_) {
                // An accept that yields nothing also leads back to stop_, which lets the join in
                // the destructor finish.
                platform::SocketHandle s = platform::TcpAccept(socket_, 20, nullptr);
                if (s == platform::kNoSocket) continue;
                if (closeAtOnce_) {
                    platform::SocketClose(s);
                } else {
                    // Kept open, so the peer meets silence and not a hang-up.
                    held_.push_back(s);
                }
            }
        });
    }
    ~Listener() {
        stop_ = true;
        // The thread uses socket_ and held_ without a lock, so both are closed only after the
        // join.
        thread_.join();
        for (auto s : held_) platform::SocketClose(s);
        platform::SocketClose(socket_);
    }
    uint16_t port() const { return port_; }

private:
    bool closeAtOnce_;
    platform::SocketHandle socket_;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::vector<platform::SocketHandle> held_;
    std::thread thread_;
};

TEST_F(LinkTest, EveryLinkIsHarmlessToDisconnectAndAnswersNothingUnconnected) {
    for (LinkKind kind : {LinkKind::Net, LinkKind::Comm, LinkKind::Usb, LinkKind::Ums}) {
        Link l = Make(kind);
        l.ops->disconnect(l.ctx);
        l.ops->disconnect(l.ctx);
        uint16_t r1 = 0;
        uint32_t r2 = 0;
        Request req{0, 180, 1, 0, 0};
        EXPECT_EQ(l.ops->sendCommand(l.ctx, req, r1, r2), QZR_E_NO_CONNECTION) << l.ops->name;
        uint8_t b[4];
        req.length = 4;
        EXPECT_EQ(l.ops->readData(l.ctx, req, b, r1, r2), QZR_E_NO_CONNECTION) << l.ops->name;
        EXPECT_EQ(l.ops->writeData(l.ctx, req, b, r1, r2), QZR_E_NO_CONNECTION) << l.ops->name;
        EXPECT_EQ(l.ops->powerOff(l.ctx, 0, 130), QZR_E_NO_CONNECTION) << l.ops->name;
        l.ops->powerOnAll(l.ctx);
        EXPECT_EQ(l.ops->deviceName(l.ctx), "") << l.ops->name;
    }
}

TEST_F(LinkTest, NetworkTargetsThatCannotBeReached) {
    uint16_t closedPort = 0;
    // Listening and closing again gives a port number that was free a moment ago, so a connect to
    // it finds nobody.
    platform::SocketHandle s = platform::TcpListen("127.0.0.1", 0, &closedPort);
    platform::SocketClose(s);
    struct {
        const char* what;
        ConnectTarget target;
    } const cases[] = {
        {"no address", Net(nullptr, 5005)},
        {"empty address", Net("", 5005)},
        {"port 0", Net("127.0.0.1", 0)},
        {"port above 65535", Net("127.0.0.1", 65536)},
        {"no such name", Net("no-such-host.invalid", 5005)},
        {"nobody listening", Net("127.0.0.1", closedPort)},
    };
    for (const auto& c : cases) {
        Link l = Make(LinkKind::Net);
        EXPECT_EQ(l.ops->connect(l.ctx, c.target), QZR_E_NO_CONNECTION) << c.what;
    }
}

TEST_F(LinkTest, APeerThatIsNoTerminal) {
    // One that hangs up at once, one that never says a word.
    Listener hangsUp(true), silent(false);
    Link l = Make(LinkKind::Net);
    // TCP itself connects here; what fails is the greeting after it, hence a lost link and not
    // QZR_E_NO_CONNECTION.
    EXPECT_EQ(l.ops->connect(l.ctx, Net("127.0.0.1", hangsUp.port())), QZR_E_LINK_LOST);
    // The same link tries again after a failure. A silent peer uses up the whole timeout, so it is
    // 100 here and not the default 2000.
    EXPECT_EQ(l.ops->connect(l.ctx, Net("127.0.0.1", silent.port(), 100)), QZR_E_TIMEOUT);
    l.ops->disconnect(l.ctx);
}

TEST_F(LinkTest, ASerialLinkOpensSerialDevicesOnly) {
    test::TempDir dir;
    auto file = dir.path() / "not-a-port.bin";
    { std::ofstream(file, std::ios::binary) << "keep"; }
    std::string path = file.string();
    struct {
        const char* what;
        int32_t machine, port;
        const char* text;
    } const cases[] = {
        {"a plain file", 1, 0, path.c_str()},
        {"no such device", 1, 0, "/no/such/device"},
        {"port number 0 and no name", 1, 0, nullptr},
        {"a machine number below 0", -1, 1, path.c_str()},
        {"the broadcast number", 65535, 1, path.c_str()},
    };
    for (const auto& c : cases) {
        Link l = Make(LinkKind::Comm);
        ConnectTarget t;
        t.kind = LinkKind::Comm;
        t.machineNumber = c.machine;
        t.param1 = c.port;
        t.param2 = 9600;
        t.param3 = 100;
        t.text = c.text;
        EXPECT_EQ(l.ops->connect(l.ctx, t), QZR_E_NO_CONNECTION) << c.what;
    }
    // A refused file must not have been written to or cut short on the way.
    std::ifstream in(file, std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "keep");
}

TEST_F(LinkTest, UsbFindsNothingWhereThereIsNothing) {
    test::TempDir dir;
    SetUsbSearchDirectory(dir.Path().c_str());
    ConnectTarget t;
    t.kind = LinkKind::Usb;
    t.machineNumber = 1;
    Link usb = Make(LinkKind::Usb);
    EXPECT_EQ(usb.ops->connect(usb.ctx, t), QZR_E_NO_CONNECTION);
    // The directory is set by a free function, not on one link, so it is reset before dir goes
    // away.
    SetUsbSearchDirectory(nullptr);
    // The second USB mode has no devices of its own.
    t.kind = LinkKind::Ums;
    Link ums = Make(LinkKind::Ums);
    EXPECT_EQ(ums.ops->connect(ums.ctx, t), QZR_E_NO_CONNECTION);
}

}  // namespace
}  // namespace qzr::transport
