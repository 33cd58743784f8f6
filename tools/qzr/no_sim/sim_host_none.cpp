// Builds without the simulator inside (Windows): --sim says where to find one.
#include "errors.h"
#include "sim_host.h"

namespace qzr::cli {

std::unique_ptr<SimHost> SimHost::Start(const std::string&) {
    throw Failure(
        "this qzr has no simulator inside: run qzr-terminal --tcp 0 and give qzr --net 127.0.0.1:PORT instead of "
        "--sim");
}

}  // namespace qzr::cli
