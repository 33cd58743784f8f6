// qzr-terminal: simulated terminals to test a host against, served over TCP,
// a serial line (a pseudo-terminal) or as USB serial devices.
#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "platform/process.h"
#include "sim/control.h"
#include "sim/simulator.h"

namespace {
using namespace qzr;

// Scans the announce file word by word, since the endpoint lines come before the pid line. If
// "pid" is not followed by a number, the stream fails, which ends the loop and gives false.
bool ReadPid(const std::string& file, int64_t& pid) {
    std::ifstream in(file);
    std::string word;
    while (in >> word) {
        if (word == "pid" && in >> pid) return true;
    }
    return false;
}

// Handles --stop: the announce file of the running simulator gives the process id, and the exit
// status is 0 only if StopProcess reports success.
int Stop(const std::string& file) {
    int64_t pid = 0;
    if (!ReadPid(file, pid)) {
        std::cerr << "qzr-terminal: no process id in " << file << "\n";
        return 1;
    }
    if (!platform::StopProcess(pid, 10000)) {
        std::cerr << "qzr-terminal: process " << pid << " did not stop\n";
        return 1;
    }
    return 0;
}

// Written whole beside `file` and then renamed over it, so a reader never
// sees half of it and a failed write leaves the old file as it was.
bool WriteWhole(const std::string& file, const std::string& text) {
    // The temporary file shares the target's directory, so the rename stays within one file system
    // and can replace the file in one step.
    std::string temporary = file + ".part";
    {
        std::ofstream out(temporary, std::ios::trunc | std::ios::binary);
        out << text;
        // Written text may still sit in the stream's buffer; flushing first lets the test below
        // see a full disk or other write error.
        out.flush();
        if (!out) {
            // Closed before removal because some systems refuse to remove an open file.
            out.close();
            std::remove(temporary.c_str());
            return false;
        }
    }
    if (std::rename(temporary.c_str(), file.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

void Announce(const std::string& file, const std::string& text) { WriteWhole(file, text); }
}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Simulated fingerprint time-attendance terminals"};
    std::vector<std::string> stateFiles;
    std::string host = "127.0.0.1";
    // -1 means the option was not given, because 0 already asks for a free port. controlPort works
    // the same way.
    int tcpPort = -1;
    bool serial = false;
    std::string usbDir;
    int controlPort = -1;
    std::string announceFile;
    bool detach = false;
    bool save = false;
    std::string stopFile;
    int lifetime = 0;
    int copies = 1;
    sim::Latency latency;
    app.add_option("--state", stateFiles, "a terminal's state (JSON); one terminal per file");
    app.add_option("--host", host, "the address to serve TCP on");
    auto* tcp = app.add_option("--tcp", tcpPort, "serve each terminal over TCP, from this port on (0: free ports)");
    app.add_option("--base-port", tcpPort, "the same as --tcp")->excludes(tcp);
    app.add_option("--terminals", copies, "serve this many copies of each state, on consecutive ports")
        ->check(CLI::Range(1, 20000));
    app.add_flag("--serial", serial, "serve all terminals on one serial line (a pseudo-terminal)");
    app.add_option("--usb-dir", usbDir, "make each terminal a USB serial device in this directory");
    app.add_option("--control", controlPort, "take control lines on 127.0.0.1 at this port (0: a free one)");
    app.add_option("--announce", announceFile, "once serving, write the process id and endpoints here");
    app.add_flag("--detach", detach, "run on in the background once serving");
    app.add_flag("--save", save,
                 "on exit (a stop request or the end of --lifetime), write each state back to its file: "
                 "whole, beside it, then renamed over it");
    app.add_option("--stop", stopFile, "stop the simulator whose announce file this is, and exit");
    app.add_option("--lifetime", lifetime, "stop by itself after this many seconds (0: never)");
    app.add_option("--rtt", latency.rttMs, "delay every frame the terminals send by this many ms")
        ->check(CLI::Range(0, 60000));
    app.add_option("--jitter", latency.jitterMs, "and each by up to this many ms more, in order")
        ->check(CLI::Range(0, 60000));
    CLI11_PARSE(app, argc, argv);
    // A stop request is handled before anything is set up, so other options given with it have no
    // effect.
    if (!stopFile.empty()) return Stop(stopFile);

    // Done before any serving thread starts: where going to the background means a fork, only the
    // calling thread lives on in the child.
    if (detach && !platform::DetachToBackground()) {
        std::cerr << "qzr-terminal: cannot run in the background\n";
        return 1;
    }
    platform::CatchStopRequests();
    sim::Simulator simulator;
    // Set before anything is served, because the serving threads read the latency when they start
    // a stream.
    simulator.SetLatency(latency);
    // Declared after the simulator it refers to, so it is destroyed first.
    sim::ControlServer control(simulator);
    std::vector<int> ids;
    std::ostringstream endpoints;
    try {
        // Without state files there is one sample terminal, and --save then has no file to write.
        if (stateFiles.empty()) {
            ids.push_back(simulator.Add(sim::SampleState()));
        }
        for (const std::string& file : stateFiles) {
            std::ifstream in(file);
            if (!in) throw std::runtime_error("cannot read " + file);
            ids.push_back(simulator.Add(sim::StateFromJson(nlohmann::json::parse(in))));
        }
        // Copies are never saved: --save writes each file's first terminal.
        const size_t originals = ids.size();
        // Copies are appended after all originals, so ids[i] still belongs to stateFiles[i]. Two
        // files A and B with --terminals 3 give the order A B A B A B. Each copy goes through JSON
        // and shares no state with its original.
        for (int copy = 1; copy < copies; ++copy)
            for (size_t i = 0; i < originals; ++i) {
                std::shared_ptr<sim::Terminal> t = simulator.Find(ids[i]);
                std::lock_guard<std::mutex> guard(t->lock);
                ids.push_back(simulator.Add(sim::StateFromJson(sim::StateToJson(t->state))));
            }
        for (size_t i = 0; i < ids.size(); ++i) {
            int machine = simulator.Find(ids[i])->state.machineNumber;
            if (tcpPort >= 0) {
                // Ports follow the position in ids, copies included: with --tcp 5005 the third
                // terminal, i = 2, gets 5007. With 0 each terminal asks for a free port of its
                // own.
                uint16_t want = tcpPort == 0 ? 0 : static_cast<uint16_t>(tcpPort + static_cast<int>(i));
                uint16_t port = simulator.ServeTcp(ids[i], host, want);
                endpoints << "terminal " << ids[i] << " machine " << machine << " tcp " << host << " " << port << "\n";
            }
            if (!usbDir.empty())
                endpoints << "terminal " << ids[i] << " machine " << machine << " usb "
                          << simulator.ServeUsb(ids[i], usbDir) << "\n";
        }
        if (serial) endpoints << "line serial " << simulator.ServeSerial(ids) << "\n";
        if (controlPort >= 0)
            endpoints << "control 127.0.0.1 " << control.Start(static_cast<uint16_t>(controlPort)) << "\n";
    } catch (const std::exception& e) {
        std::cerr << "qzr-terminal: " << e.what() << "\n";
        return 1;
    }
    // This is the line ReadPid looks for when a later run is given --stop.
    endpoints << "pid " << platform::CurrentProcessId() << "\n";
    std::cout << endpoints.str() << std::flush;
    // The file is written before DetachReady reports that the simulator is serving, so whoever
    // waits for that report can read the endpoints at once.
    if (!announceFile.empty()) Announce(announceFile, endpoints.str());
    if (detach) platform::DetachReady();

    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(lifetime);
    // Polls every 50 ms, so a stop request or the end of the lifetime is noticed about that late.
    // With a lifetime of 0 or less, `end` is never looked at.
    while (!platform::StopRequested() && (lifetime <= 0 || std::chrono::steady_clock::now() < end))
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Control goes first, so no command can add or change terminals while the endpoints shut down.
    // Simulator::Stop ends the serving but keeps the terminals, which the save below still needs.
    control.Stop();
    simulator.Stop();
    int status = 0;
    if (save) {
        for (size_t i = 0; i < stateFiles.size(); ++i) {
            std::shared_ptr<sim::Terminal> t = simulator.Find(ids[i]);
            std::lock_guard<std::mutex> guard(t->lock);
            // A file that cannot be written is reported and sets the exit status to 1, but the
            // remaining states are still saved.
            if (!WriteWhole(stateFiles[i], sim::StateToJson(t->state).dump(2) + "\n")) {
                std::cerr << "qzr-terminal: cannot save " << stateFiles[i] << "\n";
                status = 1;
            }
        }
    }
    return status;
}
