// What a simulator process wrote to its announce file.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace qzr::test {

struct ControlPort {
    std::string host;
    int port = 0;  // 0 when the file names none
};

// The "control HOST PORT" line.
inline ControlPort AnnouncedControlPort(const std::string& announceFile) {
    std::ifstream in(announceFile);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string kind;
        ControlPort control;
        if (words >> kind >> control.host >> control.port && kind == "control") return control;
    }
    return {};
}

}  // namespace qzr::test
