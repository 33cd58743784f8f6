// Where the simulated terminals of an end-to-end test run: in this process,
// or in a qzr-terminal process that the test run started, reached through
// its control port. Scenarios talk to either through control lines (see
// sim/control.h), so the same scenario runs against both.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace qzr::e2e {

enum class Via { Tcp, Serial, Usb };

class Rig {
public:
    virtual ~Rig() = default;
    virtual bool Has(Via via) const = 0;
    // One control line; the answer after "ok", or "error ..." as it came.
    virtual std::string Control(const std::string& line) = 0;
    // Serial lines and USB devices exist in this process only.
    virtual std::string ServeSerial(const std::vector<int>& ids) = 0;
    virtual std::string ServeUsb(int id, const std::string& directory) = 0;
};

// The rig of this test run: the qzr-terminal process named by the file in
// QZR_SIM_CONTROL when that is set, else the simulator in this process where
// the build has one. Null when there is none.
Rig* TheRig();

// A rig over a running qzr-terminal's control port, from its announce file.
std::unique_ptr<Rig> ConnectRemoteRig(const std::string& announceFile);

}  // namespace qzr::e2e
