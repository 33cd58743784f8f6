// --sim: the terminal simulator linked into this process, serving one
// terminal on a free loopback port for the command to connect to.
#include "sim_host.h"

#include <cstdio>
#include <fstream>
#include <mutex>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "errors.h"
#include "sim/simulator.h"
#include "sim/state.h"

namespace qzr::cli {
namespace {

constexpr const char* kLoopback = "127.0.0.1";

sim::TerminalState LoadState(const std::string& path) {
    // With no path the sample state is used, and Save later writes nothing.
    if (path.empty()) return sim::SampleState();
    std::ifstream in(path);
    if (!in) throw Failure(fmt::format("cannot read the simulator state {}: does the file exist?", path));
    try {
        // Bad JSON and JSON that does not describe a terminal both throw here and end in the same
        // message, apart from the one for a file that cannot be opened.
        return sim::StateFromJson(nlohmann::json::parse(in));
    } catch (const std::exception& e) {
        throw Failure(fmt::format("{} is not a simulator state: {}", path, e.what()));
    }
}

// Keeps the terminal's id and looks the terminal up at each use. The state belongs to the
// simulator, which may be serving it meanwhile, so reads take the terminal's lock.
class EmbeddedSimulator : public SimHost {
public:
    explicit EmbeddedSimulator(const std::string& path) : path_(path) {
        id_ = simulator_.Add(LoadState(path));
        try {
            // Port 0 lets the system pick a free one; the port returned is what the session
            // connects to.
            port_ = simulator_.ServeTcp(id_, kLoopback, 0);
        } catch (const std::exception& e) {
            throw Failure(fmt::format("the simulated terminal cannot serve on {}: {}", kLoopback, e.what()));
        }
    }
    ~EmbeddedSimulator() override { simulator_.Stop(); }

    std::string Host() const override { return kLoopback; }
    int32_t Port() const override { return port_; }
    int32_t Password() const override {
        const std::shared_ptr<sim::Terminal> t = simulator_.Find(id_);
        std::lock_guard<std::mutex> guard(t->lock);
        return static_cast<int32_t>(t->state.password);
    }

    void Save() override {
        if (path_.empty()) return;
        // The host has gone; stop serving so that the state holds still.
        simulator_.Stop();
        std::string text;
        {
            const std::shared_ptr<sim::Terminal> t = simulator_.Find(id_);
            std::lock_guard<std::mutex> guard(t->lock);
            // The text is made under the lock, which is released before the slower file work.
            text = sim::StateToJson(t->state).dump(2) + "\n";
        }
        // Written beside and renamed, so that a failed save keeps the old state.
        const std::string partial = path_ + ".partial";
        {
            std::ofstream out(partial, std::ios::trunc);
            out << text;
            // Flushing brings a full disk to light before the old file is replaced. A file that
            // could not be opened ends here too, since the stream stays failed.
            if (!out.flush()) {
                std::remove(partial.c_str());
                throw Failure(fmt::format("cannot save the simulator state to {}: is the disk full?", path_));
            }
        }
        // The stream was closed at the end of the block above, so the complete file is what gets
        // the final name.
        if (std::rename(partial.c_str(), path_.c_str()) != 0) {
            std::remove(partial.c_str());
            throw Failure(fmt::format("cannot save the simulator state to {}: is the directory writable?", path_));
        }
    }

private:
    std::string path_;
    sim::Simulator simulator_;
    int id_ = 0;
    int32_t port_ = 0;
};

}  // namespace

std::unique_ptr<SimHost> SimHost::Start(const std::string& statePath) {
    // Loading and serving happen in the constructor, so a caller gets a host that is already
    // listening or an exception.
    return std::make_unique<EmbeddedSimulator>(statePath);
}

}  // namespace qzr::cli
