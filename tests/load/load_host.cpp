// A host that loads the shipped library at run time, as attendance software,
// a script language or a plug-in host does, connects to a simulated
// terminal, downloads its attendance log and ends in one of these ways:
//   exit                 exits with the library loaded
//   unload               unloads it, then exits
//   unload-during-call   a second thread unloads it while the first is still
//                        inside a call that waits on the network
//   exit-during-call     exits while a second thread is inside such a call
// Exit status 0 when every step went as a host may expect; the process must
// not crash on the way out either.
//
//   qzr_load_host MODE ANNOUNCE_FILE LIBRARY
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "load/host_socket.h"
#include "load/module_loader.h"
#include "qzrattend.h"

namespace {
using qzr::test::Module;
using qzr::test::Socket;

// How long the call that waits on the network waits for an answer.
constexpr int32_t kWaitMs = 300;

int Fail(const std::string& what) {
    std::fprintf(stderr, "qzr_load_host: %s\n", what.c_str());
    return 2;
}

struct Exports {
    explicit Exports(const Module& m)
        : connectNet(reinterpret_cast<decltype(TQ_ConnectNet)*>(m.Symbol("TQ_ConnectNet"))),
          disconnect(reinterpret_cast<decltype(TQ_DisConnect)*>(m.Symbol("TQ_DisConnect"))),
          loadLog(reinterpret_cast<decltype(TQ_LoadGeneralLogData)*>(m.Symbol("TQ_LoadGeneralLogData"))),
          nextLog(reinterpret_cast<decltype(TQ_GetGeneralLogData)*>(m.Symbol("TQ_GetGeneralLogData"))) {}
    bool complete() const { return connectNet && disconnect && loadLog && nextLog; }
    decltype(TQ_ConnectNet)* connectNet;
    decltype(TQ_DisConnect)* disconnect;
    decltype(TQ_LoadGeneralLogData)* loadLog;
    decltype(TQ_GetGeneralLogData)* nextLog;
};

// A terminal of the simulator's sample state, served on a TCP port of its own.
int NewTerminal(const std::string& announceFile, std::string& error) {
    Socket control = qzr::test::ConnectToControl(announceFile);
    if (!control.open()) {
        error = "no simulator control port in " + announceFile;
        return -1;
    }
    std::string id = control.Ask("new");
    std::string port = id.empty() ? "" : control.Ask("tcp " + id);
    if (port.empty()) {
        error = "the simulator made no terminal";
        return -1;
    }
    return std::stoi(port);
}

// Connects and downloads the whole attendance log; the slot, or 0.
int32_t Download(const Exports& tq, int port, std::string& error) {
    int32_t slot = tq.connectNet("127.0.0.1", port, 5000, 0, 0);
    if (slot <= 0) {
        error = "connect gave " + std::to_string(slot);
        return 0;
    }
    int32_t r = tq.loadLog(slot, 0);
    if (r != QZR_OK) {
        error = "log load gave " + std::to_string(r);
        return 0;
    }
    int records = 0;
    int32_t enroll = 0, verify = 0, attend = 0;
    double when = 0;
    while ((r = tq.nextLog(slot, &enroll, &verify, &attend, &when)) == QZR_OK) ++records;
    if (r != QZR_E_NO_MORE || records != 6) {
        error = std::to_string(records) + " records, then " + std::to_string(r);
        return 0;
    }
    return slot;
}

// Connects to a listener that takes the connection and never answers, so
// that the call waits on the network for kWaitMs.
int32_t WaitingCall(const Exports& tq, int port) { return tq.connectNet("127.0.0.1", port, kWaitMs, 0, 0); }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return Fail("usage: qzr_load_host MODE ANNOUNCE_FILE LIBRARY");
    const std::string mode = argv[1];
    if (mode != "exit" && mode != "unload" && mode != "unload-during-call" && mode != "exit-during-call")
        return Fail("unknown mode " + mode);
    qzr::test::SocketsStart();
    std::string error;
    int port = NewTerminal(argv[2], error);
    if (port <= 0) return Fail(error);

    Module module(argv[3]);
    if (!module.loaded()) return Fail(std::string("cannot load ") + argv[3]);
    Exports tq(module);
    if (!tq.complete()) return Fail("exports missing");
    if (!Download(tq, port, error)) return Fail(error);

    if (mode == "exit") {
        module.Keep();
        std::puts("ok");
        return 0;
    }
    if (mode == "unload") {
        if (!module.Unload()) return Fail("unload refused");
        std::puts("ok");
        return 0;
    }

    Socket silent = qzr::test::Listen();
    if (!silent.open()) return Fail("no listener");
    const int silentPort = silent.port();
    if (mode == "exit-during-call") {
        // The second thread's call is under way once its connection arrives;
        // the process exits from main with it still waiting.
        std::thread([&] { WaitingCall(tq, silentPort); }).detach();
        Socket peer = silent.Accept(10000);
        if (!peer.open()) return Fail("the waiting call never connected");
        module.Keep();
        std::puts("ok");
        std::fflush(stdout);
        std::exit(0);
    }

    // unload-during-call: this thread waits inside the call while the second
    // one, seeing its connection arrive, unloads the library.
    std::atomic<int> unloaded{0};
    std::thread unloader([&] {
        Socket peer = silent.Accept(10000);
        if (!peer.open()) {
            unloaded = -1;
            return;
        }
        unloaded = module.Unload() ? 1 : -2;
    });
    int32_t r = WaitingCall(tq, silentPort);
    unloader.join();
    if (unloaded != 1) return Fail("unload from the second thread: " + std::to_string(unloaded.load()));
    if (r > 0) return Fail("the call to a silent listener connected");
    std::puts("ok");
    return 0;
}
