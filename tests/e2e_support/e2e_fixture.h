// An end-to-end scenario: the library, freshly loaded, talking over a real
// link to a simulated terminal. Each scenario runs once per link.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "e2e_support/rig.h"
#include "support/fake_clock.h"
#include "support/temp_dir.h"

namespace qzr::e2e {

std::string ViaName(const ::testing::TestParamInfo<Via>& info);
void PrintTo(Via via, std::ostream* out);

// A general log of `count` records as the state file writes it, the first
// `readMark` of them read; record i is user i % 1000 at a second of its own
// on 2024-03-01.
std::string GeneralLogJson(int count, int readMark);

// Every record of a general-log download, walked.
struct Punch {
    int32_t enrollNumber, verifyCode, attendCode;
    double date;
};
std::vector<Punch> WalkGeneralLog(int32_t slot);

class E2eTest : public ::testing::TestWithParam<Via> {
protected:
    // Long enough never to be hit by a scenario that is not about deadlines.
    static constexpr int32_t kAnswerMs = 5000;

    E2eTest();
    ~E2eTest() override;
    void SetUp() override;

    Via via() const { return GetParam(); }
    // A terminal from the sample state (or `stateJson`), served on the link
    // under test; its id. A machine number above 0 replaces the state's.
    int NewTerminal(const std::string& stateJson = "", int32_t machineNumber = 0);
    // Several terminals on one serial line.
    void ShareLine(const std::vector<int>& ids);
    // Connects through the link under test: the slot, or the failure code.
    // Safe to call from many threads at once.
    int32_t Connect(int id, int32_t password = 0, int32_t answerMs = kAnswerMs);

    // The terminal's state at a JSON pointer, as JSON text.
    std::string Get(int id, const std::string& pointer);
    void Set(int id, const std::string& pointer, const std::string& json);
    void Fault(int id, const std::string& json);
    uint16_t TcpPort(int id) const { return endpoints_.at(id).port; }
    std::string SerialPath(int id) const { return endpoints_.at(id).path; }
    int32_t MachineNumber(int id);

    Rig* rig_ = nullptr;
    test::FakeClock clock_;

private:
    std::string Ok(const std::string& line);
    struct Endpoint {
        uint16_t port = 0;
        std::string path;
        int32_t machineNumber = 1;
    };
    std::map<int, Endpoint> endpoints_;
    std::mutex slotsLock_;
    std::vector<int> slots_;
    std::unique_ptr<test::TempDir> usbFolder_;
    std::string usbDirectory_;
};

}  // namespace qzr::e2e
