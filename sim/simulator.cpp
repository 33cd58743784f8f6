/*
 * Keeps simulated terminals by id and serves them over TCP or pseudo-terminals, each endpoint on
 * threads of its own. For TCP, RunTcp accepts a connection, takes the terminal's network session
 * and queues the socket; ServeSessions serves it and gives the session back. Serial and USB
 * endpoints run RunLine on a single thread. Each stream passes through Delayed, which adds the
 * latency if one is set. lock_ guards the lists of terminals and endpoints, and Stop and Remove
 * take endpoints out under it but join their threads after letting it go.
 */
#include "sim/simulator.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <stdexcept>
#include <thread>

#include "platform/serial.h"

namespace qzr::sim {
namespace {
using platform::IoResult;

constexpr int32_t kAcceptPollMs = 100;
constexpr int32_t kBusyAnswerMs = 2000;
constexpr int32_t kSessionHandoverMs = 300;

// ctx points at the caller's handle variable, here and in the three functions below, so that
// variable must outlive the stream.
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

// Shared by all simulators in the process, so no two of them use the same device number.
std::atomic<int> g_usbIndex{0};
}  // namespace

// The threads hold a reference to their endpoint, so it lives on the heap and must not be
// destroyed before Shutdown has joined them; destroying a joinable std::thread ends the program.
struct Simulator::Endpoint {
    std::vector<std::shared_ptr<Terminal>> terminals;
    std::vector<int> ids;
    std::atomic<bool> stop{false};
    std::thread thread;
    platform::PseudoTerminal pty;
    std::string alias;

    // A network endpoint: connections are accepted on `thread` and served,
    // one at a time as a terminal does, on `worker`. Neither is made anew
    // for a connection.
    platform::SocketHandle listener = platform::kNoSocket;
    std::thread worker;
    std::mutex queueLock;
    std::condition_variable queued;
    std::deque<platform::SocketHandle> waiting;
    platform::SocketHandle serving = platform::kNoSocket;

    bool Serves(int id) const {
        for (int i : ids)
            if (i == id) return true;
        return false;
    }

    // The acceptor is joined first so that nothing more is queued, then the worker, and only then
    // are the leftover sockets, the listener and the pseudo-terminal closed, when no thread can
    // still use them.
    void Shutdown() {
        stop = true;
        platform::SocketShutdown(listener);
        if (thread.joinable()) thread.join();
        {
            // The worker clears `serving` under this lock before it closes the socket, so the
            // handle shut down here cannot be one already closed and reused. Taking the lock after
            // setting `stop` also means the worker either sees the stop or is already waiting for
            // the notify below.
            std::lock_guard<std::mutex> guard(queueLock);
            platform::SocketShutdown(serving);
        }
        queued.notify_all();
        if (worker.joinable()) worker.join();
        // The worker leaves on stop without emptying the queue. Each socket in it holds a session
        // taken by RunTcp, which must be given back or the terminal would stay busy.
        for (platform::SocketHandle s : waiting) {
            platform::SocketClose(s);
            terminals[0]->ReleaseNetworkSession();
        }
        waiting.clear();
        platform::SocketClose(listener);
        listener = platform::kNoSocket;
        if (!alias.empty()) platform::RemoveDeviceName(alias);
        platform::ClosePseudoTerminal(pty);
    }
};

Simulator::Simulator() = default;

Simulator::~Simulator() { Stop(); }

// The DelayLine's destructor sends what is still queued, so this returns only when that is done.
// Callers must not close the handle behind the stream before then.
template <class Serve>
void Simulator::Delayed(transport::ByteStream stream, Serve serve) {
    if (!latency_.Any()) {
        serve(stream);
        return;
    }
    DelayLine delayed(stream, latency_);
    serve(delayed.Stream());
}

// Ids count upwards and are not used again after Remove.
int Simulator::Add(TerminalState state) {
    std::lock_guard<std::mutex> guard(lock_);
    int id = nextId_++;
    terminals_[id] = std::make_shared<Terminal>(std::move(state));
    return id;
}

// Gives null for an unknown id. The shared pointer keeps a terminal alive for its holder even if
// it is removed meanwhile.
std::shared_ptr<Terminal> Simulator::Find(int id) const {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = terminals_.find(id);
    return it == terminals_.end() ? nullptr : it->second;
}

void Simulator::RunTcp(Endpoint& e) {
    Terminal& terminal = *e.terminals[0];
    while (!e.stop) {
        IoResult result = IoResult::Timeout;
        platform::SocketHandle s = platform::TcpAccept(e.listener, kAcceptPollMs, &result);
        if (s == platform::kNoSocket) {
            // Out of descriptors, say: the listener stays ready, so wait
            // rather than spin.
            if (result == IoResult::Failed) std::this_thread::sleep_for(std::chrono::milliseconds(kAcceptPollMs));
            continue;
        }
        // The session is taken before queueing, not by the worker, so a second host gets a busy
        // answer instead of waiting unanswered in the queue.
        if (!terminal.TakeNetworkSession(kSessionHandoverMs)) {
            Delayed(transport::ByteStream{&s, SocketSend, SocketReceive}, [&](transport::ByteStream stream) {
                TerminalLine(stream, {e.terminals[0]}, LineKind::Network).RefuseBusy(kBusyAnswerMs);
            });
            platform::SocketClose(s);
            continue;
        }
        {
            std::lock_guard<std::mutex> guard(e.queueLock);
            e.waiting.push_back(s);
        }
        e.queued.notify_one();
    }
}

void Simulator::ServeSessions(Endpoint& e) {
    Terminal& terminal = *e.terminals[0];
    for (;;) {
        platform::SocketHandle s;
        {
            std::unique_lock<std::mutex> guard(e.queueLock);
            e.queued.wait(guard, [&] { return e.stop || !e.waiting.empty(); });
            if (e.stop) return;
            // Moved from `waiting` to `serving` under one lock, so Shutdown finds an accepted
            // socket in one place or the other.
            s = e.serving = e.waiting.front();
            e.waiting.pop_front();
        }
        Delayed(transport::ByteStream{&s, SocketSend, SocketReceive}, [&](transport::ByteStream stream) {
            TerminalLine(stream, {e.terminals[0]}, LineKind::Network).Serve(e.stop);
        });
        {
            std::lock_guard<std::mutex> guard(e.queueLock);
            e.serving = platform::kNoSocket;
        }
        // The session is given back last, once delayed frames are out and the socket is closed, so
        // the next connection cannot overlap this one.
        platform::SocketClose(s);
        terminal.ReleaseNetworkSession();
    }
}

// The delay spans the whole life of the line, while a new TerminalLine is made each time Serve
// returns. The pause keeps the loop from spinning if Serve returns at once.
void Simulator::RunLine(Endpoint& e, LineKind kind) {
    platform::SerialHandle master = e.pty.master;
    Delayed(transport::ByteStream{&master, LineSend, LineReceive}, [&](transport::ByteStream stream) {
        while (!e.stop) {
            TerminalLine line(stream, e.terminals, kind);
            line.Serve(e.stop);
            if (!e.stop) std::this_thread::sleep_for(std::chrono::milliseconds(kAcceptPollMs));
        }
    });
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
    // The threads start once the endpoint is filled in. Moving the unique_ptr into endpoints_
    // later does not move the endpoint itself, so `ref` stays valid.
    e->worker = std::thread([this, &ref] { ServeSessions(ref); });
    e->thread = std::thread([this, &ref] { RunTcp(ref); });
    std::lock_guard<std::mutex> guard(lock_);
    endpoints_.push_back(std::move(e));
    return bound;
}

std::string Simulator::ServeSerial(const std::vector<int>& ids) {
    auto e = std::make_unique<Endpoint>();
    // All ids are looked up before the pseudo-terminal is opened, so an unknown one throws with
    // nothing to close.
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
        // Endpoint has no destructor that closes the pseudo-terminal, so it is closed by hand
        // before the throw.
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

// Stops every endpoint that serves this id. On a shared serial line that ends serving for the
// other terminals too, though they stay in the simulator. An unknown id changes nothing.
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

// Terminals are kept, so their state can still be read afterwards. A second call, such as the
// destructor's, finds no endpoints and does nothing.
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
