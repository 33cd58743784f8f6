// The rig of a native build: the simulator runs in this process unless the
// test run names a qzr-terminal process.
#include <cstdlib>

#include "e2e_support/rig.h"
#include "sim/control.h"
#include "sim/simulator.h"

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
}  // namespace

Rig* TheRig() {
    static std::unique_ptr<Rig> rig = [] {
        const char* file = std::getenv("QZR_SIM_CONTROL");
        if (file && *file) return ConnectRemoteRig(file);
        return std::unique_ptr<Rig>(std::make_unique<LocalRig>());
    }();
    return rig.get();
}

}  // namespace qzr::e2e
