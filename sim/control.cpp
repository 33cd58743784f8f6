#include "sim/control.h"

#include <atomic>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/net.h"

namespace qzr::sim {
namespace {
using nlohmann::json;

std::shared_ptr<Terminal> Need(Simulator& sim, int id) {
    std::shared_ptr<Terminal> t = sim.Find(id);
    if (!t) throw std::runtime_error("no terminal " + std::to_string(id));
    return t;
}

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
            return "ok " + StateToJson(t->state).at(json::json_pointer(pointer)).dump();
        }
        if (verb == "set") {
            std::string pointer;
            in >> pointer;
            json value = json::parse(Rest(in));
            std::lock_guard<std::mutex> guard(t->lock);
            json whole = StateToJson(t->state);
            whole[json::json_pointer(pointer)] = value;
            TerminalState next = StateFromJson(whole);
            t->state = std::move(next);
            return "ok";
        }
        if (verb == "fault") {
            Fault f = FaultFromJson(json::parse(Rest(in)));
            std::lock_guard<std::mutex> guard(t->lock);
            t->state.faults.push_back(f);
            return "ok";
        }
        return "error unknown command " + verb;
    } catch (const std::exception& e) {
        return std::string("error ") + e.what();
    }
}

struct ControlServer::Impl {
    explicit Impl(Simulator& s) : sim(s) {}
    Simulator& sim;
    std::atomic<bool> stop{false};
    platform::SocketHandle listener = platform::kNoSocket;
    std::thread thread;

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

    void Run() {
        std::vector<std::thread> clients;
        std::vector<platform::SocketHandle> sockets;
        while (!stop) {
            platform::SocketHandle s = platform::TcpAccept(listener, 100, nullptr);
            if (s == platform::kNoSocket) continue;
            sockets.push_back(s);
            clients.emplace_back([this, s] { ServeClient(s); });
        }
        for (platform::SocketHandle s : sockets) platform::SocketShutdown(s);
        for (std::thread& c : clients) c.join();
        for (platform::SocketHandle s : sockets) platform::SocketClose(s);
    }
};

ControlServer::ControlServer(Simulator& simulator) : impl_(std::make_unique<Impl>(simulator)) {}

ControlServer::~ControlServer() { Stop(); }

uint16_t ControlServer::Start(uint16_t port) {
    uint16_t bound = 0;
    impl_->listener = platform::TcpListen("127.0.0.1", port, &bound);
    if (impl_->listener == platform::kNoSocket) throw std::runtime_error("cannot listen for control lines");
    impl_->thread = std::thread([this] { impl_->Run(); });
    return bound;
}

void ControlServer::Stop() {
    impl_->stop = true;
    if (impl_->thread.joinable()) impl_->thread.join();
    platform::SocketClose(impl_->listener);
    impl_->listener = platform::kNoSocket;
}

}  // namespace qzr::sim
