// The simulator's command table, where a host could not tell it apart from
// a terminal that behaves well.
#include <gtest/gtest.h>

#include "sim/commands.h"
#include "sim/records.h"

namespace qzr::sim {
namespace {
using transport::AnswerStatus;
using transport::Operation;

// Builds a request by hand so that the tests can put it to the simulator without a connection.
// Admit judges only whether a request's command, direction and size are acceptable, and the first
// two tests use it alone. Execute carries a request out on a TerminalState, which the last test
// keeps across several calls to follow the log's read mark.
Call Make(Operation op, uint16_t command, uint32_t length, uint32_t param = 0, uint32_t reply2 = 0) {
    Call c;
    c.op = op;
    c.command = command;
    c.length = length;
    c.param = param;
    c.reply2 = reply2;
    return c;
}

TEST(SimCommands, EveryCommandTheLibrarySendsIsKnownInTheWayItIsSent) {
    // Commands carry no data, so their length is 0; reads and writes give a size in bytes that
    // must be accepted with param and reply2 both 0.
    struct {
        uint16_t code;
        Operation op;
        uint32_t length;
    } const cases[] = {
        {19, Operation::Read, 54},      {129, Operation::Command, 0},  {130, Operation::Command, 0},
        {145, Operation::Read, 816},    {146, Operation::Command, 0},  {147, Operation::Command, 0},
        {148, Operation::Command, 0},   {149, Operation::Command, 0},  {150, Operation::Command, 0},
        {151, Operation::Read, 80},     {152, Operation::Read, 204},   {153, Operation::Write, 204},
        {154, Operation::Command, 0},   {155, Operation::Write, 816},  {156, Operation::Read, 15016},
        {157, Operation::Write, 15016}, {158, Operation::Command, 0},  {159, Operation::Read, 15016},
        {160, Operation::Read, 160},    {161, Operation::Read, 120},   {162, Operation::Command, 0},
        {163, Operation::Read, 16},     {164, Operation::Read, 12},    {167, Operation::Command, 0},
        {168, Operation::Command, 0},   {173, Operation::Command, 0},  {176, Operation::Command, 0},
        {177, Operation::Command, 0},   {178, Operation::Read, 8},     {179, Operation::Write, 8},
        {180, Operation::Command, 0},   {193, Operation::Command, 0},  {195, Operation::Read, 296},
        {197, Operation::Read, 72},     {198, Operation::Write, 72},   {224, Operation::Command, 0},
        {225, Operation::Command, 0},   {226, Operation::Read, 28},    {227, Operation::Write, 28},
        {228, Operation::Read, 3},      {229, Operation::Write, 3},    {230, Operation::Read, 20},
        {231, Operation::Write, 20},    {232, Operation::Read, 4},     {233, Operation::Write, 4},
        {240, Operation::Read, 5000},   {241, Operation::Read, 51200}, {242, Operation::Read, 32},
        {243, Operation::Write, 32},    {244, Operation::Read, 4},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Admit(Make(c.op, c.code, c.length)), AnswerStatus::Ok) << c.code;
        // The wrong way is Read for a plain command, and Command for a read or a write. A known
        // code sent so is a bad request, which is kept apart from the unknown command below.
        Operation other = c.op == Operation::Command ? Operation::Read : Operation::Command;
        EXPECT_EQ(Admit(Make(other, c.code, c.length)), AnswerStatus::BadRequest) << c.code;
    }
    EXPECT_EQ(Admit(Make(Operation::Command, 1, 0)), AnswerStatus::UnknownCommand);
}

TEST(SimCommands, AWriteIsTakenOnlyInASizeTheTerminalKnows) {
    // For command 155 the size depends on reply2: 12 bytes go with 10 and 17520 with 12. The 816
    // bytes that pass in the table above, where reply2 is 0, are refused with 12 and 13.
    EXPECT_EQ(Admit(Make(Operation::Write, 155, 12, 1, 10)), AnswerStatus::Ok);
    EXPECT_EQ(Admit(Make(Operation::Write, 155, 17520, 1, 12)), AnswerStatus::Ok);
    EXPECT_EQ(Admit(Make(Operation::Write, 155, 816, 1, 12)), AnswerStatus::BadRequest);
    EXPECT_EQ(Admit(Make(Operation::Write, 155, 816, 1, 13)), AnswerStatus::BadRequest);
    // One byte more than the 8 that command 179 takes is refused, not cut off.
    EXPECT_EQ(Admit(Make(Operation::Write, 179, 9)), AnswerStatus::BadRequest);
}

// A record that comes in between the count and the mark must wait for the
// next download, not be marked read unseen.
TEST(SimCommands, OnlyTheRecordsThatWentOutAreMarkedRead) {
    TerminalState s;
    ClockTime t{2024, 1, 2, 3, 4, 5};
    for (int i = 0; i < 3; ++i) s.generalLog.Append(GeneralRecord(i, 0, 1, t).data());
    // Room for two records of 12 bytes, so 24 bytes go out and the third record stays behind.
    Reply r = Execute(s, Make(Operation::Read, 161, 2 * 12));
    EXPECT_EQ(r.size, 24u);
    s.generalLog.Append(GeneralRecord(9, 0, 1, t).data());
    EXPECT_EQ(Execute(s, Make(Operation::Command, 162, 0, 2)).status, AnswerStatus::Ok);
    // The log now holds four records, and the mark stops at the two that were downloaded: the
    // third and the late fourth remain, 4 - 2 = 2 unread.
    EXPECT_EQ(s.generalLog.readMark, 2u);
    EXPECT_EQ(s.generalLog.Unread(), 2u);
    // A second mark without a download in between marks nothing.
    Execute(s, Make(Operation::Command, 162, 0, 2));
    // The first mark used up the download, so the same request again leaves the mark at 2 instead
    // of moving it to 4.
    EXPECT_EQ(s.generalLog.readMark, 2u);
}

}  // namespace
}  // namespace qzr::sim
