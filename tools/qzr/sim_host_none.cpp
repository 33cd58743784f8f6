// Builds without the terminal simulator.
#include "errors.h"
#include "sim_host.h"

namespace qzr::cli {

std::unique_ptr<SimHost> SimHost::Start(const std::string&) {
    throw Failure("this build of qzr has no terminal simulator: use --net, --serial or --usb");
}

}  // namespace qzr::cli
