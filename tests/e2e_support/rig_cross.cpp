// The rig of a cross build: only a qzr-terminal process that the test run
// started, on the build machine, can serve the terminals.
#include <cstdlib>

#include "e2e_support/rig.h"

namespace qzr::e2e {

Rig* TheRig() {
    static std::unique_ptr<Rig> rig = [] {
        const char* file = std::getenv("QZR_SIM_CONTROL");
        return file && *file ? ConnectRemoteRig(file) : nullptr;
    }();
    return rig.get();
}

}  // namespace qzr::e2e
