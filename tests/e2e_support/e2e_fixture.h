// An end-to-end scenario: the library, freshly loaded, talking over a real
// link to a simulated terminal. Each scenario runs once per link.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "e2e_support/rig.h"
#include "support/fake_clock.h"

namespace qzr::e2e {

std::string ViaName(const ::testing::TestParamInfo<Via>& info);
void PrintTo(Via via, std::ostream* out);

class E2eTest : public ::testing::TestWithParam<Via> {
protected:
    // Long enough never to be hit by a scenario that is not about deadlines.
    static constexpr int32_t kAnswerMs = 5000;

    E2eTest();
    ~E2eTest() override;
    void SetUp() override;

    Via via() const { return GetParam(); }
    // A terminal from the sample state (or `stateJson`), served on the link
    // under test; its id.
    int NewTerminal(const std::string& stateJson = "");
    // Several terminals on one serial line.
    void ShareLine(const std::vector<int>& ids);
    // Connects through the link under test: the slot, or the failure code.
    int32_t Connect(int id, int32_t password = 0, int32_t answerMs = kAnswerMs);

    // The terminal's state at a JSON pointer, as JSON text.
    std::string Get(int id, const std::string& pointer);
    void Set(int id, const std::string& pointer, const std::string& json);
    void Fault(int id, const std::string& json);
    uint16_t TcpPort(int id) const { return endpoints_.at(id).port; }
    int32_t MachineNumber(int id);

    Rig* rig_ = nullptr;
    test::FakeClock clock_;

private:
    std::string Ok(const std::string& line);
    struct Endpoint {
        uint16_t port = 0;
        std::string path;
    };
    std::map<int, Endpoint> endpoints_;
    std::vector<int> slots_;
    std::string usbDirectory_;
};

}  // namespace qzr::e2e
