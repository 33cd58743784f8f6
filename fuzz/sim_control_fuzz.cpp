// The simulator's control lines on arbitrary text, one line after another
// against one simulator. Every line gets one answer line: "ok", "ok " and a
// value, or "error " and a reason, never a line break inside it (the
// control port would hand the next command's answer to this one). A new
// terminal gets a fresh id, and what `get` gives is a JSON value (that a
// whole state reads back the same is the state fuzzer's to check). `tcp`
// is left out: it
// would open ports, and a bare `new` makes an empty terminal rather than
// the sample one.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "sim/control.h"
#include "sim/simulator.h"

namespace {
using nlohmann::json;

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qzr::sim::Simulator simulator;
    std::set<std::string> ids;
    const std::string text(reinterpret_cast<const char*>(data), size);
    size_t at = 0;
    for (int lines = 0; at <= text.size() && lines < 6; ++lines) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (line.find("tcp") != std::string::npos) continue;
        // A bare `new` makes the sample terminal: one fixed, large document
        // that only slows each run down.
        if (line.find_first_not_of(" \t") != std::string::npos && line.substr(line.find_first_not_of(" \t")) == "new")
            line = "new {}";
        const std::string answer = qzr::sim::ExecuteControl(simulator, line);
        Check(answer.find('\n') == std::string::npos && answer.find('\r') == std::string::npos);
        Check(answer == "ok" || StartsWith(answer, "ok ") || StartsWith(answer, "error "));
        if (!StartsWith(answer, "ok ")) continue;
        const std::string value = answer.substr(3);
        if (StartsWith(line, "new")) {
            Check(ids.insert(value).second && value.find_first_not_of("0123456789") == std::string::npos);
        } else if (StartsWith(line, "get")) {
            Check(json::accept(value));
        }
    }
    return 0;
}
