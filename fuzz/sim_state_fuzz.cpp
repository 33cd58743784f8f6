// The simulator's state documents on arbitrary text. A document that
// describes a terminal, once read and written out again, reads back to the
// same document: nothing a state file says is lost or changed by a second
// save. Besides that, reading must refuse with an exception what it cannot
// take, never with undefined behaviour or a huge allocation.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <nlohmann/json.hpp>

#include "sim/state.h"

namespace {
using nlohmann::json;

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

// A running clock moves between two saves; the rest must not.
json Steady(json j) {
    if (j.value("clockRunning", false)) j.erase("clock");
    return j;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    json doc = json::parse(data, data + size, nullptr, false);
    if (doc.is_discarded()) return 0;
    json once;
    try {
        once = qzr::sim::StateToJson(qzr::sim::StateFromJson(doc));
    } catch (const std::exception&) {
        return 0;
    }
    // What the simulator wrote it must read, and write the same again.
    json twice;
    try {
        twice = qzr::sim::StateToJson(qzr::sim::StateFromJson(once));
    } catch (const std::exception&) {
        Check(false);
    }
    Check(Steady(once) == Steady(twice));
    return 0;
}
