#include "sim/simulator.h"

#include <atomic>
#include <stdexcept>
#include <thread>

#include "platform/serial.h"

namespace qzr::sim {
namespace {
using platform::IoResult;

constexpr int32_t kAcceptPollMs = 100;
constexpr int32_t kBusyAnswerMs = 2000;
// A host that reconnects at once may find its last session still winding
// down; it gets this long before it is told that the terminal is busy.
constexpr int32_t kSessionHandoverMs = 300;

bool TakeSession(Terminal& t) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSessionHandoverMs);
    while (t.networkSession.exchange(true)) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

IoResult SocketSend(void* ctx, const uint8_t* data, size_t size, int32_t timeoutMs) {
    return platform::SocketSendAll(*static_cast<platform::SocketHandle*>(ctx), data, size, timeoutMs);
}
IoResult SocketReceive(void* ctx, uint8_t* data, size_t capacity, int32_t timeoutMs, size_t* received) {
    return platform::SocketReceive(*static_cast<platform::SocketHandle*>(ctx), data, capacity, timeoutMs, received);
}
IoResult LineSend(void* ctx, const uint8_t* data, size_t size, int32_t timeoutMs) {
    return platform::SerialWrite(*static_cast<platform::SerialHandle*>(ctx), data, size, timeoutMs);
}
IoResult LineReceive(void* ctx, uint8_t* data, size_t capacity, int32_t timeoutMs, size_t* received) {
    return platform::SerialRead(*static_cast<platform::SerialHandle*>(ctx), data, capacity, timeoutMs, received);
}

std::atomic<int> g_usbIndex{0};
}  // namespace

struct Simulator::Endpoint {
    std::vector<std::shared_ptr<Terminal>> terminals;
    std::vector<int> ids;
    std::atomic<bool> stop{false};
    std::thread thread;
    platform::SocketHandle listener = platform::kNoSocket;
    platform::PseudoTerminal pty;
    std::string alias;

    struct Session {
        std::thread thread;
        platform::SocketHandle socket;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::mutex sessionsLock;
    std::vector<Session> sessions;

    bool Serves(int id) const {
        for (int i : ids)
            if (i == id) return true;
        return false;
    }

    void Reap(bool all) {
        std::lock_guard<std::mutex> guard(sessionsLock);
        for (auto it = sessions.begin(); it != sessions.end();) {
            if (!all && !it->done->load()) {
                ++it;
                continue;
            }
            platform::SocketShutdown(it->socket);
            it->thread.join();
            platform::SocketClose(it->socket);
            it = sessions.erase(it);
        }
    }

    void Shutdown() {
        stop = true;
        platform::SocketShutdown(listener);
        if (thread.joinable()) thread.join();
        Reap(true);
        platform::SocketClose(listener);
        listener = platform::kNoSocket;
        if (!alias.empty()) platform::RemoveDeviceName(alias);
        platform::ClosePseudoTerminal(pty);
    }
};

Simulator::Simulator() = default;

Simulator::~Simulator() { Stop(); }

int Simulator::Add(TerminalState state) {
    std::lock_guard<std::mutex> guard(lock_);
    int id = nextId_++;
    terminals_[id] = std::make_shared<Terminal>(std::move(state));
    return id;
}

std::shared_ptr<Terminal> Simulator::Find(int id) const {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = terminals_.find(id);
    return it == terminals_.end() ? nullptr : it->second;
}

void Simulator::RunTcp(Endpoint& e) {
    std::shared_ptr<Terminal> terminal = e.terminals[0];
    while (!e.stop) {
        IoResult r;
        platform::SocketHandle s = platform::TcpAccept(e.listener, kAcceptPollMs, &r);
        e.Reap(false);
        if (s == platform::kNoSocket) continue;
        auto done = std::make_shared<std::atomic<bool>>(false);
        Endpoint::Session session;
        session.socket = s;
        session.done = done;
        session.thread = std::thread([&e, terminal, done, socket = s]() mutable {
            transport::ByteStream stream{&socket, SocketSend, SocketReceive};
            TerminalLine line(stream, {terminal}, LineKind::Network);
            if (!TakeSession(*terminal)) {
                line.RefuseBusy(kBusyAnswerMs);
            } else {
                line.Serve(e.stop);
                terminal->networkSession = false;
            }
            // The host sees the end at once; the socket is closed when reaped.
            platform::SocketShutdown(socket);
            *done = true;
        });
        std::lock_guard<std::mutex> guard(e.sessionsLock);
        e.sessions.push_back(std::move(session));
    }
}

void Simulator::RunLine(Endpoint& e, LineKind kind) {
    platform::SerialHandle master = e.pty.master;
    transport::ByteStream stream{&master, LineSend, LineReceive};
    while (!e.stop) {
        TerminalLine line(stream, e.terminals, kind);
        line.Serve(e.stop);
        if (!e.stop) std::this_thread::sleep_for(std::chrono::milliseconds(kAcceptPollMs));
    }
}

uint16_t Simulator::ServeTcp(int id, const std::string& host, uint16_t port) {
    std::shared_ptr<Terminal> t = Find(id);
    if (!t) throw std::runtime_error("no terminal " + std::to_string(id));
    auto e = std::make_unique<Endpoint>();
    uint16_t bound = 0;
    e->listener = platform::TcpListen(host.c_str(), port, &bound);
    if (e->listener == platform::kNoSocket) throw std::runtime_error("cannot listen on " + host);
    e->terminals = {t};
    e->ids = {id};
    Endpoint& ref = *e;
    e->thread = std::thread([this, &ref] { RunTcp(ref); });
    std::lock_guard<std::mutex> guard(lock_);
    endpoints_.push_back(std::move(e));
    return bound;
}

std::string Simulator::ServeSerial(const std::vector<int>& ids) {
    auto e = std::make_unique<Endpoint>();
    for (int id : ids) {
        std::shared_ptr<Terminal> t = Find(id);
        if (!t) throw std::runtime_error("no terminal " + std::to_string(id));
        e->terminals.push_back(t);
    }
    e->ids = ids;
    if (!platform::OpenPseudoTerminal(e->pty)) throw std::runtime_error("no pseudo-terminal");
    std::string path = e->pty.path;
    Endpoint& ref = *e;
    e->thread = std::thread([this, &ref] { RunLine(ref, LineKind::Serial); });
    std::lock_guard<std::mutex> guard(lock_);
    endpoints_.push_back(std::move(e));
    return path;
}

std::string Simulator::ServeUsb(int id, const std::string& directory) {
    std::shared_ptr<Terminal> t = Find(id);
    if (!t) throw std::runtime_error("no terminal " + std::to_string(id));
    auto e = std::make_unique<Endpoint>();
    e->terminals = {t};
    e->ids = {id};
    if (!platform::OpenPseudoTerminal(e->pty)) throw std::runtime_error("no pseudo-terminal");
    std::string alias = directory + "/ttyACM" + std::to_string(g_usbIndex++);
    if (!platform::LinkDeviceName(e->pty.path, alias)) {
        platform::ClosePseudoTerminal(e->pty);
        throw std::runtime_error("cannot make " + alias);
    }
    e->alias = alias;
    Endpoint& ref = *e;
    e->thread = std::thread([this, &ref] { RunLine(ref, LineKind::Serial); });
    std::lock_guard<std::mutex> guard(lock_);
    endpoints_.push_back(std::move(e));
    return alias;
}

void Simulator::Remove(int id) {
    std::vector<std::unique_ptr<Endpoint>> going;
    {
        std::lock_guard<std::mutex> guard(lock_);
        for (auto it = endpoints_.begin(); it != endpoints_.end();) {
            if ((*it)->Serves(id)) {
                going.push_back(std::move(*it));
                it = endpoints_.erase(it);
            } else {
                ++it;
            }
        }
        terminals_.erase(id);
    }
    for (auto& e : going) e->stop = true;
    for (auto& e : going) e->Shutdown();
}

void Simulator::Stop() {
    std::vector<std::unique_ptr<Endpoint>> going;
    {
        std::lock_guard<std::mutex> guard(lock_);
        going.swap(endpoints_);
    }
    // Every endpoint hears the stop first, so they wind down side by side.
    for (auto& e : going) e->stop = true;
    for (auto& e : going) e->Shutdown();
}

}  // namespace qzr::sim
