// A fleet of terminals on links with a round-trip time, all out of process:
// qzr-terminal processes serve the terminals with every frame they send
// delayed by the RTT, and this process is the host alone, so its processor
// time is the host's.
//
// For each RTT (0, 2, 20 ms) and fleet size N (1, 8, 32, 128, 512): N
// pollers, released together, each connect, load the general log of its
// own terminal (1000 records), walk it and disconnect. Printed per round:
// the wall time, its ratio to one poll alone, the host's processor time per
// poll (the poller thread's CPU clock) and its ratio to a plain-socket poll of the same shape
// (the same exchanges and bytes, through the same delay, in the same run).
// Then a 1,000,000-record load (TQ_LoadGeneralLogData, readFlag 0) beside a
// plain TCP stream of the same 12 MB through the same delay.
//
//     fleet_bench [--rtt 0,2,20] [--fleet 1,8,32,128,512] [--rounds 5]
//                 [--terminal PATH-OF-qzr-terminal]
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "api/globals.h"
#include "platform/net.h"
#include "qzrattend.h"
#include "sim/delay_line.h"
#include "sim/records.h"

extern char** environ;

namespace {
using namespace qzr;
using Clock = std::chrono::steady_clock;
using platform::IoResult;

constexpr int kPollRecords = 1000;
constexpr int kBigRecords = 1000000;
constexpr size_t kBigBytes = static_cast<size_t>(kBigRecords) * 12;
constexpr int kTerminalsPerProcess = 64;
constexpr int32_t kTimeoutMs = 20000;

// What one poll exchanges on the wire, turn by turn: the bytes the host
// sends, then the bytes the terminal sends back. Frames are a 36-byte
// header, and a payload with a 4-byte check.
struct Turn {
    size_t host, terminal;
};
constexpr size_t Frame(size_t payload) { return 36 + (payload ? payload + 4 : 0); }
const std::vector<Turn> kPollShape = {
    {Frame(16), Frame(16)},                                    // hello, welcome
    {Frame(32) + Frame(0), Frame(32) + Frame(0) + Frame(54)},  // password and device information
    {Frame(0) + Frame(0), Frame(0)},                           // its Ack, the status read
    {Frame(0), Frame(0) + Frame(kPollRecords * 12)},           // the log read
    {Frame(0) + Frame(0), 0},                                  // its Ack, goodbye
};

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

std::vector<int> Numbers(const std::string& text) {
    std::vector<int> out;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) out.push_back(std::stoi(item));
    return out;
}

std::string Hex(const uint8_t* p, size_t n) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += kDigits[p[i] >> 4];
        s += kDigits[p[i] & 15];
    }
    return s;
}

// A terminal's state with a general log of `records` records, none read.
void WriteState(const std::string& path, int records) {
    std::ofstream out(path);
    out << R"({"generalLog":{"readMark":0,"records":[)";
    for (int i = 0; i < records; ++i) {
        int second = i % 86400;
        sim::ClockTime t{2024, 3, 1 + i / 86400 % 28, second / 3600, second / 60 % 60, second % 60};
        auto r = sim::GeneralRecord(i % 5000, static_cast<uint8_t>(i % 7), 1, t);
        out << (i ? "," : "") << R"({"raw":")" << Hex(r.data(), r.size()) << R"("})";
    }
    out << "]}}\n";
}

int Run(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // What the simulator prints is in its announce file too.
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, argv[0], &quiet, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// One qzr-terminal process in the background, and the ports of its
// terminals in order.
struct Simulators {
    std::string program;
    std::vector<std::string> announces;
    std::vector<uint16_t> ports;

    void Start(const std::string& dir, int rtt, const std::vector<std::string>& states) {
        std::string announce = dir + "/sim" + std::to_string(announces.size()) + ".announce";
        std::vector<std::string> args = {program,      "--tcp",  "0",        "--rtt",      std::to_string(rtt),
                                         "--announce", announce, "--detach", "--lifetime", "3600"};
        for (const std::string& s : states) {
            args.push_back("--state");
            args.push_back(s);
        }
        if (Run(args) != 0) throw std::runtime_error("qzr-terminal did not start");
        announces.push_back(announce);
        std::ifstream in(announce);
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream words(line);
            std::string w, host;
            int id, machine, port;
            if (words >> w && w == "terminal" && words >> id >> w >> machine >> w >> host >> port)
                ports.push_back(static_cast<uint16_t>(port));
        }
    }
    ~Simulators() {
        for (const std::string& a : announces) Run({program, "--stop", a});
    }
};

// The calling thread's processor time, user and system. getrusage
// (RUSAGE_THREAD) counts the same but lags by the slice the thread is
// running in, which is most of a job's tail: the thread's CPU clock does not.
double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Processor time of the log walks, in microseconds, apart from the rest.
std::atomic<int64_t> g_walkUs{0};

// N threads that each run a job when a round starts, all released at once;
// only the threads of the round wake. Each measures the processor time of
// its own job: the library starts no threads of its own.
class Barrier {
public:
    explicit Barrier(int n) : seats_(static_cast<size_t>(n)) {
        for (int i = 0; i < n; ++i) threads_.emplace_back([this, i] { Run(i); });
    }
    ~Barrier() {
        for (Seat& s : seats_) {
            std::lock_guard<std::mutex> g(s.lock);
            s.quit = true;
            s.go.notify_one();
        }
        for (auto& t : threads_) t.join();
    }
    struct Result {
        double wallMs = 0, cpuMs = 0;  // cpu: of all jobs together
        bool ok = true;
    };
    // Runs job(i) on the first `n` threads: the wall time from the release
    // to the last one done.
    Result Round(int n, const std::function<bool(int)>& job) {
        job_ = &job;
        left_ = n;
        good_ = 0;
        cpu_ = 0;
        Clock::time_point start = Clock::now();
        for (int i = 0; i < n; ++i) {
            Seat& s = seats_[static_cast<size_t>(i)];
            std::lock_guard<std::mutex> g(s.lock);
            ++s.round;
            s.go.notify_one();
        }
        std::unique_lock<std::mutex> g(lock_);
        finished_.wait(g, [&] { return left_ == 0; });
        return Result{Ms(last_ - start), cpu_, good_ == n};
    }

private:
    struct Seat {
        std::mutex lock;
        std::condition_variable go;
        int round = 0;
        bool quit = false;
    };
    void Run(int i) {
        Seat& seat = seats_[static_cast<size_t>(i)];
        int seen = 0;
        for (;;) {
            {
                std::unique_lock<std::mutex> g(seat.lock);
                seat.go.wait(g, [&] { return seat.quit || seat.round != seen; });
                if (seat.quit) return;
                seen = seat.round;
            }
            double cpu = ThreadCpuMs();
            bool ok = (*job_)(i);
            cpu = ThreadCpuMs() - cpu;
            std::lock_guard<std::mutex> g(lock_);
            good_ += ok;
            cpu_ += cpu;
            last_ = Clock::now();
            if (--left_ == 0) finished_.notify_one();
        }
    }
    std::vector<Seat> seats_;
    std::vector<std::thread> threads_;
    std::mutex lock_;
    std::condition_variable finished_;
    const std::function<bool(int)>* job_ = nullptr;
    int left_ = 0, good_ = 0;
    double cpu_ = 0;
    Clock::time_point last_;
};

bool Poll(uint16_t port) {
    int32_t slot = TQ_ConnectNet("127.0.0.1", port, kTimeoutMs, 0, 0);
    if (slot < 1) return false;
    bool ok = TQ_LoadGeneralLogData(slot, 0) == 1;
    int32_t enroll, verify, attend;
    double date;
    int records = 0;
    double walk = ThreadCpuMs();
    while (TQ_GetGeneralLogData(slot, &enroll, &verify, &attend, &date) == 1) ++records;
    g_walkUs += static_cast<int64_t>((ThreadCpuMs() - walk) * 1000.0);
    TQ_DisConnect(slot);
    return ok && records == kPollRecords;
}

bool ReceiveAll(platform::SocketHandle s, uint8_t* data, size_t size) {
    size_t got = 0;
    while (got < size) {
        size_t n = 0;
        if (platform::SocketReceive(s, data + got, size - got, kTimeoutMs, &n) != IoResult::Ok) return false;
        got += n;
    }
    return true;
}

// The plain-socket poll: the same turns, the same bytes, nothing checked.
bool PlainPoll(uint16_t port) {
    platform::SocketHandle s = platform::TcpConnect("127.0.0.1", port, kTimeoutMs);
    if (s == platform::kNoSocket) return false;
    std::vector<uint8_t> buffer(Frame(kPollRecords * 12) * 2, 0x5A);
    bool ok = true;
    for (const Turn& t : kPollShape) {
        ok = ok && platform::SocketSendAll(s, buffer.data(), t.host, kTimeoutMs) == IoResult::Ok;
        ok = ok && ReceiveAll(s, buffer.data(), t.terminal);
    }
    platform::SocketClose(s);
    return ok;
}

IoResult SocketSend(void* ctx, const uint8_t* data, size_t size, int32_t timeoutMs) {
    return platform::SocketSendAll(*static_cast<platform::SocketHandle*>(ctx), data, size, timeoutMs);
}
IoResult SocketReceive(void* ctx, uint8_t* data, size_t capacity, int32_t timeoutMs, size_t* received) {
    return platform::SocketReceive(*static_cast<platform::SocketHandle*>(ctx), data, capacity, timeoutMs, received);
}

// The plain server, in a process of its own: on the poll port it plays the
// terminal's side of kPollShape; on the stream port it sends kBigBytes
// once the client's first 36 bytes are in. Everything it sends goes
// through the simulator's delay.
[[noreturn]] void PlainServer(platform::SocketHandle pollListener, platform::SocketHandle streamListener, int rtt) {
    auto serve = [rtt](platform::SocketHandle listener, bool stream) {
        for (;;) {
            platform::SocketHandle s = platform::TcpAccept(listener, 1000, nullptr);
            if (s == platform::kNoSocket) continue;
            std::thread([s, rtt, stream]() mutable {
                {
                    sim::DelayLine line(transport::ByteStream{&s, SocketSend, SocketReceive}, sim::Latency{rtt, 0});
                    transport::ByteStream out = line.Stream();
                    std::vector<uint8_t> buffer(stream ? 65536 : Frame(kPollRecords * 12) * 2, 0x5A);
                    if (stream) {
                        if (ReceiveAll(s, buffer.data(), 36))
                            for (size_t at = 0; at < kBigBytes; at += buffer.size())
                                out.send(out.ctx, buffer.data(), std::min(buffer.size(), kBigBytes - at), kTimeoutMs);
                    } else {
                        for (const Turn& t : kPollShape)
                            if (!ReceiveAll(s, buffer.data(), t.host) ||
                                out.send(out.ctx, buffer.data(), t.terminal, kTimeoutMs) != IoResult::Ok)
                                break;
                    }
                }
                platform::SocketClose(s);
            }).detach();
        }
    };
    std::thread([&] { serve(streamListener, true); }).detach();
    serve(pollListener, false);
    std::abort();
}

struct PlainEndpoints {
    uint16_t poll = 0, stream = 0;
    pid_t pid = 0;
};

PlainEndpoints StartPlain(int rtt) {
    PlainEndpoints e;
    platform::SocketHandle poll = platform::TcpListen("127.0.0.1", 0, &e.poll);
    platform::SocketHandle stream = platform::TcpListen("127.0.0.1", 0, &e.stream);
    // One listener takes every poller's connection at once: a backlog
    // like a terminal's would drop connects.
    listen(static_cast<int>(poll), 4096);
    e.pid = fork();
    if (e.pid == 0) PlainServer(poll, stream, rtt);
    platform::SocketClose(poll);
    platform::SocketClose(stream);
    return e;
}

double PlainStreamMs(uint16_t port) {
    platform::SocketHandle s = platform::TcpConnect("127.0.0.1", port, kTimeoutMs);
    std::vector<uint8_t> request(36, 1), sink(kBigBytes);
    Clock::time_point start = Clock::now();
    platform::SocketSendAll(s, request.data(), request.size(), kTimeoutMs);
    bool ok = ReceiveAll(s, sink.data(), sink.size());
    double ms = Ms(Clock::now() - start);
    platform::SocketClose(s);
    return ok ? ms : -1;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> rtts = {0, 2, 20}, fleet = {1, 8, 32, 128, 512};
    int rounds = 5;
    std::string program = QZR_TERMINAL_PROGRAM;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--rtt")
            rtts = Numbers(argv[i + 1]);
        else if (a == "--fleet")
            fleet = Numbers(argv[i + 1]);
        else if (a == "--rounds")
            rounds = std::max(1, std::atoi(argv[i + 1]));
        else if (a == "--terminal")
            program = argv[i + 1];
    }
    const int most = *std::max_element(fleet.begin(), fleet.end());
    // Each poller holds a socket, and so does each terminal it reaches.
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
    if (files.rlim_cur < static_cast<rlim_t>(4 * most + 64)) {
        std::fprintf(stderr, "fleet_bench: %d pollers need more open files than the %lu allowed\n", most,
                     static_cast<unsigned long>(files.rlim_cur));
        return 1;
    }

    // The plain servers are forked before this process has any thread.
    std::vector<PlainEndpoints> plain;
    for (int rtt : rtts) plain.push_back(StartPlain(rtt));

    char dirTemplate[] = "/tmp/qzr-fleet-XXXXXX";
    if (!mkdtemp(dirTemplate)) return 1;
    const std::string dir = dirTemplate;
    WriteState(dir + "/poll.json", kPollRecords);
    WriteState(dir + "/big.json", kBigRecords);

    api::LibraryAttach();
    Barrier pollers(most);
    std::printf(
        "fleet of out-of-process terminals, %d rounds each; cpu is the host's poller threads' (thread CPU clock)\n",
        rounds);
    // cpu: per poll, all of it; walk: of that, walking the 1000 records,
    // which the plain poll does not do; cpu_ratio: the
    // rest against the plain poll's; with_walk: all of it against the
    // plain poll's.
    std::printf("%6s %5s %10s %7s %10s %9s %10s %9s %9s %10s\n", "rtt_ms", "N", "round_ms", "vs_one", "cpu_ms",
                "walk_ms", "plain_cpu", "cpu_ratio", "with_walk", "plain_ms");
    int failures = 0;
    for (size_t r = 0; r < rtts.size(); ++r) {
        const int rtt = rtts[r];
        Simulators sims;
        sims.program = program;
        try {
            sims.Start(dir, rtt, {dir + "/big.json"});
            for (int first = 0; first < most; first += kTerminalsPerProcess)
                sims.Start(dir, rtt,
                           std::vector<std::string>(std::min(kTerminalsPerProcess, most - first), dir + "/poll.json"));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "fleet_bench: %s\n", e.what());
            return 1;
        }
        const uint16_t bigPort = sims.ports.at(0);
        std::vector<uint16_t> ports(sims.ports.begin() + 1, sims.ports.end());
        // Terminal i of the fleet is spread over the processes.
        std::vector<uint16_t> spread;
        const int processes = static_cast<int>(sims.announces.size()) - 1;
        for (int i = 0; i < most; ++i) {
            int p = i % processes, k = i / processes;
            spread.push_back(ports[static_cast<size_t>(p * kTerminalsPerProcess + k)]);
        }
        std::function<bool(int)> poll = [&](int i) { return Poll(spread[static_cast<size_t>(i)]); };
        std::function<bool(int)> plainPoll = [&](int) { return PlainPoll(plain[r].poll); };
        // A round to warm both up.
        pollers.Round(1, poll);
        pollers.Round(1, plainPoll);
        double one = 0;
        for (int n : fleet) {
            std::vector<double> walls, plainWalls;
            double cpu = 0, plainCpu = 0;
            g_walkUs = 0;
            for (int k = 0; k < rounds; ++k) {
                Barrier::Result lib = pollers.Round(n, poll);
                failures += !lib.ok;
                walls.push_back(lib.wallMs);
                cpu += lib.cpuMs / (n * rounds);
                Barrier::Result bare = pollers.Round(n, plainPoll);
                failures += !bare.ok;
                plainWalls.push_back(bare.wallMs);
                plainCpu += bare.cpuMs / (n * rounds);
            }
            double wall = Median(walls);
            double walk = static_cast<double>(g_walkUs) / 1000.0 / (n * rounds);
            if (n == fleet.front()) one = wall;
            std::printf("%6d %5d %10.2f %7.2f %10.3f %9.3f %10.3f %9.2f %9.2f %10.2f\n", rtt, n, wall, wall / one, cpu,
                        walk, plainCpu, (cpu - walk) / plainCpu, cpu / plainCpu, Median(plainWalls));
            std::fflush(stdout);
        }
        // The big load: after the connect, the status read and the read.
        std::vector<double> loads, streams;
        for (int k = 0; k < 3; ++k) {
            int32_t slot = TQ_ConnectNet("127.0.0.1", bigPort, kTimeoutMs, 0, 0);
            Clock::time_point start = Clock::now();
            int32_t ok = slot >= 1 ? TQ_LoadGeneralLogData(slot, 0) : slot;
            loads.push_back(Ms(Clock::now() - start));
            failures += ok != 1;
            if (slot >= 1) TQ_DisConnect(slot);
            streams.push_back(PlainStreamMs(plain[r].stream));
        }
        double load = Median(loads), stream = Median(streams);
        std::printf("%6d  load of %d records: %.1f ms; plain stream of %zu bytes: %.1f ms; ratio %.2f\n", rtt,
                    kBigRecords, load, kBigBytes, stream, load / stream);
        std::fflush(stdout);
    }
    api::LibraryDetach();
    for (const PlainEndpoints& p : plain) {
        kill(p.pid, SIGTERM);
        waitpid(p.pid, nullptr, 0);
    }
    std::filesystem::remove_all(dir);
    if (failures) std::printf("%d rounds or loads failed\n", failures);
    return failures ? 1 : 0;
}
