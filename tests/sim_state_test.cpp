// The simulator's state files: the shipped sample, and documents that
// describe no terminal.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <nlohmann/json.hpp>

#include "sim/state.h"

namespace qzr::sim {
namespace {
using nlohmann::json;

// Loading the sample must give known counts, and saving must settle at once: what one save writes,
// a load and a second save write again unchanged.
TEST(SimState, TheShippedSampleLoadsAndSavesAsItWasRead) {
    std::ifstream in(QZR_SAMPLE_STATE);
    // Stops here when the sample does not open, so that a missing file is not reported as a parse
    // error.
    ASSERT_TRUE(in);
    TerminalState s = StateFromJson(json::parse(in));
    EXPECT_EQ(s.users.size(), 3u);
    EXPECT_EQ(s.generalLog.Count(), 6u);
    EXPECT_EQ(s.generalLog.Unread(), 4u);
    EXPECT_EQ(s.recordedFiles.at(0).data.size(), 60000u);
    // Stopped before the first save, so that time passing between two saves cannot make them
    // differ.
    s.clockRunning = false;
    json once = StateToJson(s);
    // Compares two saves, not a save with the file, so the sample need not be laid out member for
    // member as a save writes it.
    EXPECT_EQ(StateToJson(StateFromJson(once)), once);
    EXPECT_EQ(StateToJson(StateFromJson(StateToJson(SampleState()))), StateToJson(SampleState()));
}

TEST(SimState, DocumentsThatDescribeNoTerminal) {
    // Each text is well-formed JSON with one thing wrong: "zz" is not hex, "abc" has an odd number
    // of digits, 146 zeros make 73 bytes, 2023 has no 29 February, and the last user lacks an
    // enrollNumber.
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
    // The parse runs inside the checked expression, so broken JSON would satisfy it too; a new
    // case has to parse for its throw to come from StateFromJson.
    for (const std::string& c : cases) EXPECT_ANY_THROW(StateFromJson(json::parse(c))) << c;
}

// Numbers are taken only within their member's range: a cast would wrap the
// value, or be undefined for one such as 1e30. The reason names the member.
TEST(SimState, NumbersOutsideTheirMembersRangeAreRefusedByName) {
    // Pairs of a document and a piece of the expected message. Many numbers lie one past an end:
    // 65536 for 16 bits, 4294967296 for 32 bits, 2147483648 for a signed 32-bit value, 16777217
    // for 2^24. The eleven groupMatch entries are each in range, so there the length is refused.
    const std::pair<std::string, std::string> refused[] = {
        {R"({"generalLog":{"readMark":1e30}})", "readMark"},
        {R"({"superLog":{"readMark":-1}})", "readMark"},
        {R"({"generalLog":{"readMark":2.5}})", "readMark"},
        {R"({"machineNumber":99999999999})", "machineNumber"},
        {R"({"machineNumber":65536})", "machineNumber"},
        {R"({"password":4294967296})", "password"},
        {R"({"password":"1"})", "password"},
        {R"({"superLogFormat":256})", "superLogFormat"},
        {R"({"settings":{"1x":1}})", "settings key"},
        {R"({"settings":{"9":-1}})", "settings/9"},
        {R"({"users":[{"enrollNumber":2147483648}]})", "enrollNumber"},
        {R"({"users":[{"enrollNumber":1,"privilege":256}]})", "privilege"},
        {R"({"users":[{"enrollNumber":1,"backups":{"10":1e30}}]})", "backups/10"},
        {R"({"users":[{"enrollNumber":1,"backups":{"-1":1}}]})", "backups key"},
        {R"({"users":[{"enrollNumber":1,"info":{"option":300}}]})", "option"},
        {R"({"users":[{"enrollNumber":1,"info":{"date":"2024-02-30"}}]})", "not a date"},
        {R"({"generalLog":{"records":[{"verifyCode":300,"time":"2024-05-06 07:08:09"}]}})", "verifyCode"},
        {R"({"superLog":{"records":[{"managerNumber":-2147483649,"time":"2024-05-06 07:08:09"}]}})", "managerNumber"},
        {R"({"clock":"99999999999-01-01 00:00:00"})", "not a date and time"},
        {R"({"clock":"2024-05-06 07:08:09 and more"})", "not a date and time"},
        {R"({"doorStatus":-1})", "doorStatus"},
        {R"({"passTimes":{"51":"00"}})", "passTimes key"},
        {R"({"groupMatch":[1,2,3,4,5,6,7,8,9,10,11]})", "groupMatch"},
        {R"({"groupMatch":[65536]})", "groupMatch"},
        {R"({"groupPassTimes":["00","00","00","00","00","00"]})", "groupPassTimes"},
        {R"({"recordedFiles":[{"time":"2024-05-06 07:08","size":1e9}]})", "size"},
        {R"({"recordedFiles":[{"time":"2024-05-06 07:08","size":16777217}]})", "size"},
        {R"({"recordedFiles":[{"time":"2024-05-06 07:08","fill":256}]})", "fill"},
        {R"({"product":{"number":2147483648}})", "number"},
        {R"({"product":{"texts":{"9":"x"}}})", "texts key"},
        {R"({"faults":[{"kind":"delay","ms":-5}]})", "ms"},
        {R"({"faults":[{"kind":"refuse","times":0}]})", "times"},
        {R"({"faults":[{"kind":"refuse","command":256}]})", "command"},
        {R"({"faults":[{"kind":"refuse","error":4294967296}]})", "error"},
        {R"({"enrollSaves":-1})", "enrollSaves"},
    };
    for (const auto& [text, reason] : refused) {
        try {
            StateFromJson(json::parse(text));
            // Neither this nor the check below ends the test, so one run lists all the documents
            // that go wrong.
            ADD_FAILURE() << "taken: " << text;
        } catch (const std::exception& e) {
            // The reason may stand anywhere in the message and is matched with case, so "not a
            // date" is also found in "not a date and time".
            EXPECT_NE(std::string(e.what()).find(reason), std::string::npos) << text << " gave " << e.what();
        }
    }
    // The ends of each range are taken as they are; a mark beyond the records
    // counts them all.
    TerminalState s = StateFromJson(json::parse(R"({
        "machineNumber": 65535, "password": 4294967295, "settings": {"4294967295": 4294967295},
        "users": [{"enrollNumber": -2147483648, "privilege": 255, "backups": {"11": 2147483647}}],
        "generalLog": {"readMark": 4294967295, "records": [{"time": "2024-05-06 07:08"}]},
        "groupMatch": [65535], "passTimes": {"50": "01"},
        "recordedFiles": [{"time": "2024-05-06 07:08", "size": 3, "fill": 255}],
        "faults": [{"kind": "dropAfter", "bytes": 9223372036854775807, "times": 1}]})"));
    EXPECT_EQ(s.machineNumber, 65535);
    EXPECT_EQ(s.password, 4294967295u);
    EXPECT_EQ(s.settings.at(4294967295u), 4294967295u);
    EXPECT_EQ(s.users.at(INT32_MIN).privilege, 255);
    EXPECT_EQ(s.users.at(INT32_MIN).backups.at(11).value, INT32_MAX);
    // The mark of 4294967295 is cut to the one record present.
    EXPECT_EQ(s.generalLog.readMark, 1u);
    EXPECT_EQ(s.groupMatch[0], 65535);
    // The bytes count up from fill and wrap at 256: 255, then 0, then 1.
    EXPECT_EQ(s.recordedFiles.at(0).data, (std::vector<uint8_t>{255, 0, 1}));
    // This is 2^63 - 1, which a double cannot hold; passing through one would give 2^63.
    EXPECT_EQ(s.faults.at(0).bytes, uint64_t{9223372036854775807});
}

}  // namespace
}  // namespace qzr::sim
