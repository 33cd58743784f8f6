// Why a connect failed, told apart: the library answers every failed
// connect with one code, and qzr finds out which cause it was. qzr runs as
// its own process here, against listeners and simulated terminals served by
// the test on the loopback network.
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "qzrattend.h"
#include "sim_fixture.h"

namespace qzr::cli::test {
namespace {

// A socket listening on a free loopback port; with `answer`, every
// connection it accepts gets that text and is closed, else none is ever
// accepted (the system completes the handshake all the same).
class Listener {
public:
    explicit Listener(std::string answer = {}, bool listen = true) {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t size = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &size);
        port_ = ntohs(a.sin_port);
        if (!listen) return;
        ::listen(fd_, 8);
        if (answer.empty()) return;
        thread_ = std::thread([this, answer] {
            while (!stop_) {
                const int c = accept(fd_, nullptr, nullptr);
                if (c < 0) return;
                [[maybe_unused]] const ssize_t n = send(c, answer.data(), answer.size(), MSG_NOSIGNAL);
                close(c);
            }
        });
    }
    ~Listener() {
        stop_ = true;
        shutdown(fd_, SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
        close(fd_);
    }
    std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }

private:
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

using ConnectErrors = SimTest;

TEST_F(ConnectErrors, EachCauseHasItsOwnMessage) {
    // Bound but not listening: the port refuses.
    const Listener closed({}, false);
    const Listener silent;
    const Listener http("HTTP/1.0 400 Bad Request\r\nContent-Length: 0\r\n\r\n");
    // A terminal that serves another host: this process holds it.
    const Args busyTerminal = Serve();
    const std::string busyAddress = busyTerminal[1];
    const int32_t held = TQ_ConnectNet("127.0.0.1", std::stoi(busyAddress.substr(busyAddress.find(':') + 1)), 2000,
                                       std::stoi(busyTerminal[3]), 0);
    ASSERT_GT(held, 0);

    sim::TerminalState first = FixtureState();
    const int line = simulator.Add(first);
    const std::string serial = simulator.ServeSerial({line});

    const struct {
        Args args;
        bool asNobody;
        std::string message;  // how the last line starts
    } cases[] = {
        {{"--net", "no-such-host.invalid", "info"}, false, "qzr: cannot find no-such-host.invalid: "},
        {{"--net", closed.Address(), "info"}, false, "qzr: connection refused by " + closed.Address() + " ("},
        {{"--net", silent.Address(), "--timeout", "300", "info"},
         false,
         "qzr: " + silent.Address() + " took the connection but never answered (waited 0."},
        {{"--net", http.Address(), "info"}, false, "qzr: " + http.Address() + " is not a terminal: "},
        {{"--net", busyAddress, "info"}, false, "qzr: " + busyAddress + " is busy with another host"},
        {{"--serial", dir.File("ttyNone"), "info"},
         false,
         "qzr: no connection to " + dir.File("ttyNone") + " (machine 1): there is no device " + dir.File("ttyNone")},
        {{"--serial", dir.File("plain"), "info"},
         false,
         "qzr: no connection to " + dir.File("plain") + " (machine 1): " + dir.File("plain") +
             " is not a serial device"},
        {{"--serial", serial, "--machine", "5", "--timeout", "300", "info"},
         false,
         "qzr: no answer from machine 5 on " + serial + " at 115200 baud (waited 0."},
        {{"--serial", serial, "--baud", "1000", "info"}, false, "qzr: --baud 1000 is not a speed the library sets"},
    };
    WriteText(dir.File("plain"), "");
    for (const auto& c : cases) {
        const RunResult r = RunProgram(c.args, c.asNobody);
        EXPECT_GE(r.status, 1) << c.message;
        EXPECT_LE(r.status, 2) << c.message;
        EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << "wanted " << c.message << "\ngot " << r.err;
    }
    TQ_DisConnect(held);

    // The terminal that is free again answers; one with another password
    // refuses it.
    RunResult r = RunProgram(busyTerminal + Args{"time", "get"});
    EXPECT_EQ(r.status, 0) << r.err;
    r = RunProgram({busyTerminal[0], busyTerminal[1], "--password", "77", "info"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("qzr: " + busyAddress + " refused the password (QZR_E_WRITE_REFUSED, -6): ", 0), 0u) << r.err;

    // A device this user may not open (as nobody when the test is root).
    ASSERT_EQ(chmod(serial.c_str(), 0600), 0);
    ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
    r = RunProgram({"--serial", serial, "info"}, true);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("qzr: no connection to " + serial + " (machine 1): permission denied on " + serial, 0), 0u)
        << r.err;
}

}  // namespace
}  // namespace qzr::cli::test
