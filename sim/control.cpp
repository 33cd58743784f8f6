/*
 * Lets tests create, inspect and change simulated terminals through lines of text on a loopback
 * socket. One thread accepts connections and gives each client a thread, which cuts the input into
 * lines and passes them to ExecuteControl; each line gets one answer starting with "ok" or
 * "error". Edits turn the terminal's state into JSON, change that and convert it back under the
 * terminal's lock. Stop ends the accept loop, which in turn shuts down and joins the clients.
 */
#include "sim/control.h"

#include <atomic>
#include <chrono>
#include <list>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/net.h"

namespace qzr::sim {
namespace {
using nlohmann::json;

constexpr int32_t kAcceptPollMs = 100;

// The shared pointer keeps the terminal alive while a line works on it, even if another client
// removes it meanwhile. The exception for an unknown id becomes an "error" answer in
// ExecuteControl.
std::shared_ptr<Terminal> Need(Simulator& sim, int id) {
    std::shared_ptr<Terminal> t = sim.Find(id);
    if (!t) throw std::runtime_error("no terminal " + std::to_string(id));
    return t;
}

// Takes what is left of the line, inner spaces included, so JSON needs no quoting. Gives an empty
// string if nothing is left.
std::string Rest(std::istringstream& in) {
    std::string rest;
    std::getline(in >> std::ws, rest);
    return rest;
}
}  // namespace

std::string ExecuteControl(Simulator& sim, const std::string& line) {
    try {
        std::istringstream in(line);
        std::string verb;
        in >> verb;
        // Handled before an id is read, since this verb is what hands one out.
        if (verb == "new") {
            std::string text = Rest(in);
            TerminalState state = text.empty() ? SampleState() : StateFromJson(json::parse(text));
            return "ok " + std::to_string(sim.Add(std::move(state)));
        }
        int id = -1;
        if (!(in >> id)) return "error no terminal given";
        if (verb == "tcp") {
            // Loopback only: the control port is for tests on this machine.
            std::string host = "127.0.0.1";
            in >> host;
            // With no host on the line, the failed extraction leaves the default address in place.
            if (host != "127.0.0.1" && host != "::1") return "error not a loopback address: " + host;
            return "ok " + std::to_string(sim.ServeTcp(id, host));
        }
        if (verb == "remove") {
            Need(sim, id);
            sim.Remove(id);
            return "ok";
        }
        std::shared_ptr<Terminal> t = Need(sim, id);
        if (verb == "get") {
            std::string pointer;
            in >> pointer;
            std::lock_guard<std::mutex> guard(t->lock);
            // An empty pointer selects the whole state. A path that isn't there makes at() throw,
            // which ends as an "error" answer.
            return "ok " + StateToJson(t->state).at(json::json_pointer(pointer)).dump();
        }
        if (verb == "set") {
            std::string pointer;
            in >> pointer;
            json value = json::parse(Rest(in));
            std::lock_guard<std::mutex> guard(t->lock);
            json whole = StateToJson(t->state);
            const json::json_pointer at(pointer);
            // A member that is there, a new member of an object, or the one
            // place after an array's end: an index far past it would make
            // the array that long.
            if (!whole.contains(at)) {
                const json::json_pointer parent = at.parent_pointer();
                // With 3 records in the general log, "/generalLog/records/3" and
                // "/generalLog/records/-" append a fourth, while "/generalLog/records/4" is
                // refused.
                const bool appends = whole.contains(parent) && whole[parent].is_array() &&
                                     (at.back() == "-" || at.back() == std::to_string(whole[parent].size()));
                if (at.empty() || !whole.contains(parent) || !(whole[parent].is_object() || appends))
                    return "error no member " + pointer + " to set";
            }
            whole[at] = value;
            // The edited document has to convert as a whole before the state is replaced. If it
            // throws, the terminal keeps its old state.
            TerminalState next = StateFromJson(whole);
            t->state = std::move(next);
            return "ok";
        }
        if (verb == "punch") {
            // A person at the terminal: refused while a host holds it
            // disabled, as the keypad and the sensor are then.
            json record = json::parse(Rest(in));
            std::lock_guard<std::mutex> guard(t->lock);
            if (!t->state.enabled) return "error disabled";
            json whole = StateToJson(t->state);
            const bool super = record.value("log", "attendance") == "management";
            // "log" only chooses the book and is no part of the record, so it is taken out first.
            // Any value but "management", or none, means the general log.
            record.erase("log");
            whole[super ? "superLog" : "generalLog"]["records"].push_back(record);
            t->state = StateFromJson(whole);
            return "ok";
        }
        if (verb == "fault") {
            Fault f = FaultFromJson(json::parse(Rest(in)));
            std::lock_guard<std::mutex> guard(t->lock);
            // The fault waits in the state until a command handler asks for it by name and command
            // code through TakeFault.
            t->state.faults.push_back(f);
            return "ok";
        }
        return "error unknown command " + verb;
    } catch (const std::exception& e) {
        // One answer is one line, whatever the reason echoes.
        std::string reason = e.what();
        for (char& c : reason)
            if (c == '\n' || c == '\r') c = ' ';
        return "error " + reason;
    }
}

struct ControlServer::Impl {
    explicit Impl(Simulator& s) : sim(s) {}
    // Held by reference and used from the client threads, so the simulator must outlive the
    // server.
    Simulator& sim;
    std::atomic<bool> stop{false};
    platform::SocketHandle listener = platform::kNoSocket;
    std::thread thread;

    // One client connection. Its socket is closed only after its thread has
    // been joined, so a shutdown at stop never meets a number reused since.
    struct Client {
        platform::SocketHandle socket = platform::kNoSocket;
        std::atomic<bool> done{false};
        std::thread thread;
    };

    // Receives with a short timeout so that stop is noticed on a silent connection. Bytes after
    // the last newline stay in pending until the rest arrives: "get 1 /a\nge" gives one answer and
    // keeps "ge". An unfinished line is dropped when the connection ends.
    void ServeClient(platform::SocketHandle s) {
        std::string pending;
        uint8_t buf[4096];
        while (!stop) {
            size_t got = 0;
            platform::IoResult r = platform::SocketReceive(s, buf, sizeof buf, 100, &got);
            if (r == platform::IoResult::Timeout) continue;
            if (r != platform::IoResult::Ok) return;
            pending.append(reinterpret_cast<char*>(buf), got);
            size_t end;
            while ((end = pending.find('\n')) != std::string::npos) {
                std::string answer = ExecuteControl(sim, pending.substr(0, end)) + "\n";
                pending.erase(0, end + 1);
                if (platform::SocketSendAll(s, reinterpret_cast<const uint8_t*>(answer.data()), answer.size(), 10000) !=
                    platform::IoResult::Ok)
                    return;
            }
        }
    }

    // The join blocks until the client's thread returns, so call this only once done is set or the
    // socket has been shut down.
    static void Finish(Client& c) {
        c.thread.join();
        platform::SocketClose(c.socket);
    }

    void Run() {
        // A list, because each thread holds a reference to its Client, and list elements keep
        // their address while others come and go.
        std::list<Client> clients;
        while (!stop) {
            // Clients that have gone give back their thread and socket.
            for (auto it = clients.begin(); it != clients.end();) {
                if (!it->done) {
                    ++it;
                    continue;
                }
                Finish(*it);
                it = clients.erase(it);
            }
            platform::IoResult result = platform::IoResult::Timeout;
            platform::SocketHandle s = platform::TcpAccept(listener, kAcceptPollMs, &result);
            if (s == platform::kNoSocket) {
                // Out of descriptors, say: the listener stays ready, so wait
                // rather than spin.
                if (result == platform::IoResult::Failed)
                    std::this_thread::sleep_for(std::chrono::milliseconds(kAcceptPollMs));
                continue;
            }
            Client& c = clients.emplace_back();
            c.socket = s;
            c.thread = std::thread([this, &c] {
                ServeClient(c.socket);
                // Set as the thread's last act, so the accept loop's join hardly waits.
                c.done = true;
            });
        }
        // All sockets are shut down before the first join, so the clients wind up side by side and
        // not one after another.
        for (Client& c : clients) platform::SocketShutdown(c.socket);
        for (Client& c : clients) Finish(c);
    }
};

ControlServer::ControlServer(Simulator& simulator) : impl_(std::make_unique<Impl>(simulator)) {}

ControlServer::~ControlServer() { Stop(); }

// Returns the port that TcpListen reports as bound. Call it once per server: stop is never
// cleared, and assigning over a thread that is still joinable ends the program.
uint16_t ControlServer::Start(uint16_t port) {
    uint16_t bound = 0;
    impl_->listener = platform::TcpListen("127.0.0.1", port, &bound);
    if (impl_->listener == platform::kNoSocket) throw std::runtime_error("cannot listen for control lines");
    impl_->thread = std::thread([this] { impl_->Run(); });
    return bound;
}

void ControlServer::Stop() {
    impl_->stop = true;
    // The listener is closed only after the join, because Run uses it until then.
    if (impl_->thread.joinable()) impl_->thread.join();
    platform::SocketClose(impl_->listener);
    impl_->listener = platform::kNoSocket;
}

}  // namespace qzr::sim
