// The few socket steps a load-test host needs of its own, without any of the
// library's code: the simulator's control lines, and a listener that takes a
// connection and never answers.
#pragma once

#include <cstdint>
#include <string>

namespace qzr::test {

void SocketsStart();

class Socket {
public:
    Socket() = default;
    explicit Socket(intptr_t handle) : handle_(handle) {}
    ~Socket();
    Socket(Socket&& other) noexcept : handle_(other.handle_) { other.handle_ = -1; }
    Socket& operator=(Socket&&) = delete;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    bool open() const { return handle_ != -1; }
    // A control line and what follows the answer's "ok"; empty on an error.
    std::string Ask(const std::string& line);
    // A listener's port.
    int port() const;
    // A listener's next connection, or a closed socket after `timeoutMs`.
    Socket Accept(int timeoutMs);

private:
    intptr_t handle_ = -1;
    std::string pending_;
};

// The control port that a simulator wrote to its announce file.
Socket ConnectToControl(const std::string& announceFile);
// A listener on a free loopback port.
Socket Listen();

}  // namespace qzr::test
