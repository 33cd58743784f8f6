// The simulator's control lines: what a `set` may change, and that every
// answer is one line.
#include <gtest/gtest.h>

#include <string>

#include "sim/control.h"
#include "sim/simulator.h"

namespace qzr::sim {
namespace {

// Control lines go as text straight into ExecuteControl, and the tests judge the answer text and
// what a later get reads back. The simulator must first be told "new", which answers with the
// number 0 that the other lines name. The set lines share one simulator and run in order, so each
// works on what the earlier ones left.
TEST(SimControl, SetChangesWhatIsThereAndAddsOnlyAtTheEnd) {
    const struct {
        const char* line;
        const char* answer;  // its start
    } cases[] = {
        {"set 0 /machineNumber 7", "ok"},
        {"set 0 /passTimes/9 \"11111111111111111111111111111111111111111111111111111111\"", "ok"},
        {"set 0 /logPhotos/- {\"enrollNumber\": 2, \"time\": \"2024-05-06 08:31:00\", \"photo\": \"ab\"}", "ok"},
        {"set 0 /logPhotos/2 {\"enrollNumber\": 3, \"time\": \"2024-05-06 08:32:00\", \"photo\": \"cd\"}", "ok"},
        // Far past the end, the array would be made that long.
        {"set 0 /logPhotos/200000000 5", "error no member /logPhotos/200000000"},
        {"set 0 /nothing/here 1", "error no member /nothing/here"},
        {"set 0 /machineNumber 70000", "error"},
    };
    Simulator simulator;
    ASSERT_EQ(ExecuteControl(simulator, "new"), "ok 0");
    for (const auto& c : cases) {
        const std::string answer = ExecuteControl(simulator, c.line);
        // A search from position 0 that must match there compares the start only, which leaves the
        // wording after "error" free.
        EXPECT_EQ(answer.rfind(c.answer, 0), 0u) << c.line << " -> " << answer;
    }
    // Still 7: the refused 70000 changed nothing.
    EXPECT_EQ(ExecuteControl(simulator, "get 0 /machineNumber"), "ok 7");
    EXPECT_EQ(ExecuteControl(simulator, "get 0 /logPhotos/2/enrollNumber"), "ok 3");
}

TEST(SimControl, AnAnswerIsOneLineWhateverItEchoes) {
    Simulator simulator;
    ASSERT_EQ(ExecuteControl(simulator, "new"), "ok 0");
    // The line holds the escapes \n and \r, not the characters themselves, so it is one line going
    // in; they become real line breaks only once the JSON is parsed, and an answer that echoed
    // them raw would be split.
    const std::string answer = ExecuteControl(simulator, "fault 0 {\"kind\": \"a\\nb\\rc\"}");
    EXPECT_EQ(answer.rfind("error ", 0), 0u) << answer;
    EXPECT_EQ(answer.find_first_of("\r\n"), std::string::npos) << answer;
}

}  // namespace
}  // namespace qzr::sim
