// The rig of a native build: the simulator runs in this process, or in a
// qzr-terminal process that the test program starts for itself
// (QZR_SIM_PROGRAM names the program), or in one that the test run names.
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "e2e_support/rig.h"
#include "platform/process.h"
#include "sim/control.h"
#include "sim/simulator.h"
#include "support/temp_dir.h"

namespace qzr::e2e {
namespace {

class LocalRig : public Rig {
public:
    bool Has(Via) const override { return true; }

    std::string Control(const std::string& line) override {
        std::string answer = sim::ExecuteControl(simulator_, line);
        if (answer.rfind("ok", 0) == 0) return answer.size() > 3 ? answer.substr(3) : "";
        return answer;
    }

    std::string ServeSerial(const std::vector<int>& ids) override {
        try {
            return simulator_.ServeSerial(ids);
        } catch (const std::exception& e) {
            return std::string("error ") + e.what();
        }
    }

    std::string ServeUsb(int id, const std::string& directory) override {
        try {
            return simulator_.ServeUsb(id, directory);
        } catch (const std::exception& e) {
            return std::string("error ") + e.what();
        }
    }

private:
    sim::Simulator simulator_;
};

// A process of this program's own, so that suites running side by side never
// share one; it stops when the program ends.
class OwnProcessRig : public Rig {
public:
    static std::unique_ptr<Rig> Start(const std::string& program) {
        auto rig = std::make_unique<OwnProcessRig>();
        const std::string announce = rig->folder_.File("simulator.announce");
        const std::string command =
            "'" + program + "' --control 0 --announce '" + announce + "' --detach --lifetime 900";
        if (std::system(command.c_str()) != 0) return nullptr;
        std::ifstream in(announce);
        std::string word;
        while (in >> word)
            if (word == "pid") in >> rig->pid_;
        rig->remote_ = ConnectRemoteRig(announce);
        if (!rig->remote_) return nullptr;
        return rig;
    }
    ~OwnProcessRig() override {
        remote_.reset();
        if (pid_ > 0) platform::StopProcess(pid_, 10000);
    }

    bool Has(Via via) const override { return remote_->Has(via); }
    std::string Control(const std::string& line) override { return remote_->Control(line); }
    std::string ServeSerial(const std::vector<int>& ids) override { return remote_->ServeSerial(ids); }
    std::string ServeUsb(int id, const std::string& directory) override { return remote_->ServeUsb(id, directory); }

private:
    test::TempDir folder_;
    int64_t pid_ = 0;
    std::unique_ptr<Rig> remote_;
};
}  // namespace

Rig* TheRig() {
    static std::unique_ptr<Rig> rig = [] {
        const char* program = std::getenv("QZR_SIM_PROGRAM");
        if (program && *program) return OwnProcessRig::Start(program);
        const char* file = std::getenv("QZR_SIM_CONTROL");
        if (file && *file) return ConnectRemoteRig(file);
        return std::unique_ptr<Rig>(std::make_unique<LocalRig>());
    }();
    return rig.get();
}

}  // namespace qzr::e2e
