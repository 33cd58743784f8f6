// The simulator's state files: the shipped sample, and documents that
// describe no terminal.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "sim/state.h"

namespace qzr::sim {
namespace {
using nlohmann::json;

TEST(SimState, TheShippedSampleLoadsAndSavesAsItWasRead) {
    std::ifstream in(QZR_SAMPLE_STATE);
    ASSERT_TRUE(in);
    TerminalState s = StateFromJson(json::parse(in));
    EXPECT_EQ(s.users.size(), 3u);
    EXPECT_EQ(s.generalLog.Count(), 6u);
    EXPECT_EQ(s.generalLog.Unread(), 4u);
    EXPECT_EQ(s.recordedFiles.at(0).data.size(), 60000u);
    s.clockRunning = false;
    json once = StateToJson(s);
    EXPECT_EQ(StateToJson(StateFromJson(once)), once);
    EXPECT_EQ(StateToJson(StateFromJson(StateToJson(SampleState()))), StateToJson(SampleState()));
}

TEST(SimState, DocumentsThatDescribeNoTerminal) {
    const std::string cases[] = {
        R"({"users":[{"enrollNumber":1,"backups":{"13":1}}]})",
        R"({"users":[{"enrollNumber":1,"backups":{"0":"zz"}}]})",
        R"({"users":[{"enrollNumber":1,"backups":{"0":"abc"}}]})",
        R"({"bellTable":")" + std::string(146, '0') + R"("})",
        R"({"generalLog":{"records":[{"time":"2024-13-01 00:00:00"}]}})",
        R"({"generalLog":{"records":[{"time":"2023-02-29 00:00:00"}]}})",
        R"({"faults":[{"kind":"explode"}]})",
        R"({"users":[{"backups":{}}]})",
    };
    for (const std::string& c : cases) EXPECT_ANY_THROW(StateFromJson(json::parse(c))) << c;
}

}  // namespace
}  // namespace qzr::sim
