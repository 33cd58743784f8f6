// The transport against the simulator in this process over loopback TCP: a
// million-record log download beside the same bytes through a bare socket,
// and the cost of a connect. Fleets of terminals, out of process and with a
// round-trip time, are fleet_bench's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "api/globals.h"
#include "platform/net.h"
#include "qzrattend.h"
#include "sim/records.h"
#include "sim/simulator.h"
#include "transport/link.h"

namespace {
using namespace qzr;
using Clock = std::chrono::steady_clock;

constexpr int kBigLog = 1000000;
// At 12 bytes a record this is 12,000,000 bytes, the amount that the download and the bare socket
// both report and are compared on.
constexpr size_t kBigLogBytes = static_cast<size_t>(kBigLog) * 12;
constexpr int kPollLog = 1000;

// Builds a terminal whose log has one record a second from 1 March 2024. Record 90061 falls on day
// 1 + 1 = 2 at second 3661, so 01:01:01. The % 28 keeps the day in 1 to 28 for a log of any
// length; the million records end on 12 March at 13:46:39.
sim::TerminalState WithLog(int records) {
    sim::TerminalState s;
    auto bytes = std::make_shared<std::vector<uint8_t>>();
    bytes->reserve(static_cast<size_t>(records) * 12);
    for (int i = 0; i < records; ++i) {
        int second = i % 86400;
        sim::ClockTime t{2024, 3, 1 + i / 86400 % 28, second / 3600, second / 60 % 60, second % 60};
        auto r = sim::GeneralRecord(i % 5000, static_cast<uint8_t>(i % 7), 1, t);
        bytes->insert(bytes->end(), r.begin(), r.end());
    }
    s.generalLog.records = bytes;
    return s;
}

// ports[0] serves the million-record log and ports[1] the short one, in the order Terminals()
// pushes them.
struct Served {
    sim::Simulator simulator;
    std::vector<uint16_t> ports;
};

Served& Terminals() {
    // Built on the first call and never deleted, so the simulator keeps serving until the process
    // ends. The benchmarks make that call before their timed loops, which keeps the building of
    // the logs out of the figures.
    static Served* served = [] {
        auto* s = new Served;
        int big = s->simulator.Add(WithLog(kBigLog));
        s->ports.push_back(s->simulator.ServeTcp(big));
        s->ports.push_back(s->simulator.ServeTcp(s->simulator.Add(WithLog(kPollLog))));
        return s;
    }();
    return *served;
}

int32_t Connect(uint16_t port) { return TQ_ConnectNet("127.0.0.1", port, 5000, 0, 0); }

// The floor: the same bytes through a loopback connection, 64 KiB a write.
double SocketPairMs(size_t bytes) {
    uint16_t port = 0;
    // Port 0 lets the system choose a free port, which comes back in `port` for the connect below.
    platform::SocketHandle listener = platform::TcpListen("127.0.0.1", 0, &port);
    platform::SocketHandle writer = platform::TcpConnect("127.0.0.1", port, 5000);
    platform::SocketHandle reader = platform::TcpAccept(listener, 5000, nullptr);
    // Both buffers are allocated and filled before the clock starts, so only the transfer is
    // timed.
    std::vector<uint8_t> source(bytes, 0x5A), sink(bytes);
    auto start = Clock::now();
    // The sender needs its own thread: the whole log is far more than socket buffers usually hold,
    // so a single thread would block in the send with nobody reading.
    std::thread send([&] {
        // For 12,000,000 bytes this makes 183 full writes and a last one of 6,912 bytes.
        for (size_t at = 0; at < bytes; at += 65536)
            platform::SocketSendAll(writer, source.data() + at, std::min<size_t>(65536, bytes - at), 5000);
    });
    size_t got = 0;
    // A receive may deliver less than was asked for, so the loop goes on from `got` until all has
    // arrived.
    while (got < bytes) {
        size_t n = 0;
        if (platform::SocketReceive(reader, sink.data() + got, bytes - got, 5000, &n) != platform::IoResult::Ok) break;
        got += n;
    }
    // The thread uses `source` and `writer` by reference, so it must end before the sockets are
    // closed and the buffers go.
    send.join();
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    platform::SocketClose(reader);
    platform::SocketClose(writer);
    platform::SocketClose(listener);
    return ms;
}

void BM_LoopbackSocket12MB(benchmark::State& state) {
    // The measured milliseconds are handed over as seconds, which leaves the opening and closing
    // of the sockets out of the result.
    for (auto _ : state) state.SetIterationTime(SocketPairMs(kBigLogBytes) / 1000.0);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBigLogBytes));
}
BENCHMARK(BM_LoopbackSocket12MB)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_DownloadMillionRecords(benchmark::State& state) {
    int32_t slot = Connect(Terminals().ports[0]);
    if (slot < 1) {
        state.SkipWithError("no connection");
        return;
    }
    double floorMs = 1e9;
    // The best of five runs is the floor, so that one disturbed run does not flatter the ratio
    // below.
    for (int i = 0; i < 5; ++i) floorMs = std::min(floorMs, SocketPairMs(kBigLogBytes));
    double bestMs = 1e9;
    for (auto _ : state) {
        auto start = Clock::now();
        // Mode 0 marks nothing read, so every iteration downloads the same million records.
        int32_t r = TQ_LoadGeneralLogData(slot, 0);
        double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (r != 1) state.SkipWithError("download failed");
        bestMs = std::min(bestMs, ms);
        state.SetIterationTime(ms / 1000.0);
    }
    TQ_DisConnect(slot);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBigLogBytes));
    state.counters["socket_ms"] = floorMs;
    // Best against best: a download of 30 ms over a floor of 10 ms gives 3.
    state.counters["best_ratio"] = bestMs / floorMs;
}
BENCHMARK(BM_DownloadMillionRecords)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// Counts the link calls of a connect (the link connect, the password, the
// device information); the round trips on the wire are counted by a test.
std::atomic<int> g_linkCalls{0};
const transport::LinkOps* g_realOps = nullptr;
transport::LinkOps g_countingOps;

// The first call copies the real operations and replaces three of them with counting versions;
// later calls reuse that table. The lambdas capture nothing, as plain function pointers require,
// and so reach the counter and the real table through globals.
transport::Link CountingLink(void*, transport::LinkKind kind) {
    transport::Link real = transport::CreateDefaultLink(kind);
    if (!g_realOps) {
        g_realOps = real.ops;
        g_countingOps = *real.ops;
        g_countingOps.connect = [](void* ctx, const transport::ConnectTarget& t) {
            ++g_linkCalls;
            return g_realOps->connect(ctx, t);
        };
        g_countingOps.sendCommand = [](void* ctx, const transport::Request& r, uint16_t& a, uint32_t& b) {
            ++g_linkCalls;
            return g_realOps->sendCommand(ctx, r, a, b);
        };
        g_countingOps.readData = [](void* ctx, const transport::Request& r, uint8_t* p, uint16_t& a, uint32_t& b) {
            ++g_linkCalls;
            return g_realOps->readData(ctx, r, p, a, b);
        };
    }
    // The real context goes along with the counting table, so each wrapper can pass on the `ctx`
    // it receives unchanged.
    return transport::Link{&g_countingOps, real.ctx};
}

void BM_Connect(benchmark::State& state) {
    uint16_t port = Terminals().ports[1];
    transport::LinkProvider counting{CountingLink, nullptr};
    transport::SetLinkProvider(&counting);
    // The library may run this function several times to find its iteration count, so the counter
    // starts over in each run.
    g_linkCalls = 0;
    for (auto _ : state) {
        int32_t slot = Connect(port);
        if (slot < 1) state.SkipWithError("no connection");
        state.PauseTiming();
        TQ_DisConnect(slot);
        state.ResumeTiming();
    }
    // `counting` lives on this stack frame, so the provider must be taken out before the function
    // returns.
    transport::SetLinkProvider(nullptr);
    state.counters["link_calls"] = static_cast<double>(g_linkCalls) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Connect)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    qzr::api::LibraryAttach();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    qzr::api::LibraryDetach();
    return 0;
}
