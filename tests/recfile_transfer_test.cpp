// Recorded-file size and data, and the record-time block: the transport
// calls each export makes, and what reaches the host's buffers.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "qzrattend.h"
#include "support/library_fixture.h"

namespace qzr::test {
namespace {
// The exports run against a scripted terminal that records its calls, so a test can check both the
// request that went out and the host memory that came back. The first test takes the exports as a
// table; the others look closer at values, failed transfers and null pointers. Output variables
// hold a marker such as 0xEE, 77 or 'X' beforehand, which shows overruns and writes after a
// failure. The call log grows until ClearCalls, so tests clear it before they count calls.
constexpr int32_t kCmdFileList = 240;
constexpr int32_t kCmdFileBlock = 241;
constexpr int32_t kCmdRecordTimeRead = 242;
constexpr int32_t kCmdRecordTimeWrite = 243;
constexpr int32_t kCmdFileSize = 244;
constexpr size_t kBlockSize = 51200;

// Steps of 7 wrap at 256 and repeat only after 256 bytes, so a byte copied to a neighbouring place
// shows. Seed 0xF0 gives f0, f7, fe, 05.
std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 7);
    return v;
}

using RecFileTransferTest = LibraryTest;

TEST_F(RecFileTransferTest, EachExportMakesItsTransportCall) {
    std::vector<char> listText(5001);
    std::vector<uint8_t> block(kBlockSize);
    uint8_t recordTime[32] = {};
    // 32 bytes as text take 64 digits, 31 spaces between them and a terminator, 96 characters in
    // all.
    char hexText[96];
    char* hexOut = hexText;
    int32_t size = 0;
    struct Row {
        const char* name;
        Op op;
        int32_t command;
        uint32_t param;
        std::optional<uint32_t> reply2;  // none: whatever the last call left
        int32_t length;
        int32_t timeout;
        int32_t onTransportFault;  // the answer to a transport code of -20
        std::function<int32_t(int32_t slot)> call;
    };
    // The date goes out packed in one word: year in bits 0-11, month from bit 12, day from 16,
    // hour from 21, minute from 26. 2024-05-06 07:08 gives 0x7E8 + 0x5000 + 0x60000 + 0xE00000 +
    // 0x20000000 = 0x20E657E8. The two file data rows send the same word, once written in decimal.
    // Their null last argument also shows that the size output may be left out.
    const Row rows[] = {
        {"file list", Op::Read, kCmdFileList, 0, std::nullopt, 5000, 0, -6,
         [&](int32_t s) { return TQ_GetAllRecFileName(s, listText.data()); }},
        {"file size", Op::Read, kCmdFileSize, 0, 0x20E657E8u, 4, 21000, -20,
         [&](int32_t s) { return TQ_GetRecFileSize(s, 2024, 5, 6, 7, 8, &size); }},
        {"file data", Op::Read, kCmdFileBlock, 0x7FFF0001u, 3037673433u, 51200, 21000, -20,
         [&](int32_t s) { return TQ_GetRecFileData(s, 0x7FFF0001, 2009, 3, 15, 8, 45, block.data(), nullptr); }},
        {"file data, negative parameter", Op::Read, kCmdFileBlock, 0xFFFFFFFEu, 0xB50F37D9u, 51200, 21000, -20,
         [&](int32_t s) { return TQ_GetRecFileData(s, -2, 2009, 3, 15, 8, 45, block.data(), nullptr); }},
        {"record time", Op::Read, kCmdRecordTimeRead, 0, std::nullopt, 32, 0, -20,
         [&](int32_t s) { return TQ_GetRecordTime(s, recordTime); }},
        {"record time as text", Op::Read, kCmdRecordTimeRead, 0, std::nullopt, 32, 0, -20,
         [&](int32_t s) { return TQ_GetRecordTimeWithString(s, &hexOut); }},
        {"set record time", Op::Write, kCmdRecordTimeWrite, 0, std::nullopt, 32, 0, -20,
         [&](int32_t s) { return TQ_SetRecordTime(s, recordTime); }},
        {"set record time from text", Op::Write, kCmdRecordTimeWrite, 0, std::nullopt, 32, 0, -20,
         [&](int32_t s) { return TQ_SetRecordTimeWithString(s, "01 02"); }},
    };
    int32_t slot = ConnectNet();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        terminal.ClearCalls();
        // Nothing is scripted for this first call; it relies on the terminal's default answer
        // being a success.
        EXPECT_EQ(row.call(slot), 1);
        std::vector<Call> calls = terminal.Calls();
        ASSERT_EQ(calls.size(), 1u);
        const Call& c = calls[0];
        EXPECT_EQ(c.op, row.op);
        EXPECT_EQ(c.command, row.command);
        EXPECT_EQ(c.param, row.param);
        // The exports that set no request word are not held to a value here, since it depends on
        // earlier calls.
        if (row.reply2) {
            EXPECT_EQ(c.reply2In, *row.reply2);
        }
        EXPECT_EQ(c.length, row.length);
        EXPECT_EQ(c.timeout, row.timeout);
        EXPECT_EQ(c.machine, 0);

        // Scripted for one call only, so the fault does not reach a later row that sends the same
        // command, as the record time rows do.
        terminal.ScriptOnce(row.op, row.command, Answer::Code(-20));
        EXPECT_EQ(row.call(slot), row.onTransportFault);
    }
}

TEST_F(RecFileTransferTest, FileSizeAsTheTerminalSendsIt) {
    int32_t slot = ConnectNet();
    // The size is handed on bit for bit with no range check: 0xFFFFFFFE reaches the host as -2.
    for (uint32_t sent : {0x00012345u, 0xFFFFFFFEu}) {
        terminal.ScriptOnce(Op::Read, kCmdFileSize, Answer::Data(Le32(sent)));
        int32_t size = 77;
        EXPECT_EQ(TQ_GetRecFileSize(slot, 2024, 5, 6, 7, 8, &size), 1);
        EXPECT_EQ(size, static_cast<int32_t>(sent));
    }

    int32_t untouched = 77;
    terminal.ScriptOnce(Op::Read, kCmdFileSize, Answer::Code(-3));
    EXPECT_EQ(TQ_GetRecFileSize(slot, 2024, 5, 6, 7, 8, &untouched), -3);
    EXPECT_EQ(untouched, 77);

    // A missing pointer is found out only after the transfer.
    terminal.ClearCalls();
    EXPECT_EQ(TQ_GetRecFileSize(slot, 2024, 5, 6, 7, 8, nullptr), -5);
    EXPECT_EQ(terminal.CallsOf(Op::Read, kCmdFileSize).size(), 1u);
}

// Each field of the request word keeps only its low bits, so a field out of
// range never spills into the next one.
TEST_F(RecFileTransferTest, RequestWordFieldsKeepTheirLowBits) {
    int32_t slot = ConnectNet();
    int32_t size = 0;
    struct Case {
        int32_t year, month, day, hour, minute;
        uint32_t word;
    };
    // The fields are 12, 4, 5, 5 and 6 bits wide. The second case adds exactly one full range to
    // each, for example 4096 + 2024 = 6120, whose low 12 bits are 2024 again, so the word is that
    // of the first case. With -1 everywhere all 32 bits are set.
    const Case cases[] = {
        {2024, 5, 6, 7, 8, 0x20E657E8u},
        {4096 + 2024, 16 + 5, 32 + 6, 32 + 7, 64 + 8, 0x20E657E8u},
        {-1, -1, -1, -1, -1, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        TQ_GetRecFileSize(slot, c.year, c.month, c.day, c.hour, c.minute, &size);
        // The log is not cleared between cases, so the last entry is the one that belongs to this
        // case.
        EXPECT_EQ(terminal.CallsOf(Op::Read, kCmdFileSize).back().reply2In, c.word) << c.year;
    }
}

TEST_F(RecFileTransferTest, FileDataCopiesTheWholeBlockAndReportsItsSize) {
    int32_t slot = ConnectNet();
    const std::vector<uint8_t> sent = Pattern(kBlockSize, 3);
    terminal.Script(Op::Read, kCmdFileBlock, Answer::Data(sent));
    // The 16 bytes past the block are a guard; the first of them must still be 0xEE after the
    // copy.
    std::vector<uint8_t> host(kBlockSize + 16, 0xEE);
    int32_t dataSize = -1;

    ASSERT_EQ(TQ_GetRecFileData(slot, 1, 2024, 5, 6, 7, 8, host.data(), &dataSize), 1);
    EXPECT_EQ(dataSize, 51200);
    EXPECT_TRUE(std::equal(sent.begin(), sent.end(), host.begin()));
    EXPECT_EQ(host[kBlockSize], 0xEE);

    // A missing fileData costs the transfer, then -5; dataSize stays as it was.
    terminal.ClearCalls();
    dataSize = -1;
    EXPECT_EQ(TQ_GetRecFileData(slot, 1, 2024, 5, 6, 7, 8, nullptr, &dataSize), -5);
    EXPECT_EQ(dataSize, -1);
    EXPECT_EQ(terminal.CallsOf(Op::Read, kCmdFileBlock).size(), 1u);

    // On a failed transfer neither output is written: dataSize keeps its -1 and the block its
    // marker.
    terminal.ScriptOnce(Op::Read, kCmdFileBlock, Answer::Code(-3));
    std::vector<uint8_t> untouched(kBlockSize, 0xEE);
    EXPECT_EQ(TQ_GetRecFileData(slot, 1, 2024, 5, 6, 7, 8, untouched.data(), &dataSize), -3);
    EXPECT_EQ(dataSize, -1);
    EXPECT_EQ(untouched, std::vector<uint8_t>(kBlockSize, 0xEE));
}

TEST_F(RecFileTransferTest, RecordTimeBinary) {
    int32_t slot = ConnectNet();
    const std::vector<uint8_t> sent = Pattern(32, 0);
    terminal.Script(Op::Read, kCmdRecordTimeRead, Answer::Data(sent));
    std::vector<uint8_t> host(33, 0xEE);
    ASSERT_EQ(TQ_GetRecordTime(slot, host.data()), 1);
    EXPECT_EQ(std::vector<uint8_t>(host.begin(), host.begin() + 32), sent);
    EXPECT_EQ(host[32], 0xEE);
    // Reading accepts a null buffer and still answers 1, unlike the file size and file data
    // exports, which answer -5.
    EXPECT_EQ(TQ_GetRecordTime(slot, nullptr), 1);

    terminal.ScriptOnce(Op::Read, kCmdRecordTimeRead, Answer::Code(-3));
    std::vector<uint8_t> untouched(32, 0xEE);
    EXPECT_EQ(TQ_GetRecordTime(slot, untouched.data()), -3);
    EXPECT_EQ(untouched, std::vector<uint8_t>(32, 0xEE));

    terminal.ClearCalls();
    ASSERT_EQ(TQ_SetRecordTime(slot, sent.data()), 1);
    ASSERT_EQ(terminal.CallsOf(Op::Write, kCmdRecordTimeWrite).size(), 1u);
    EXPECT_EQ(terminal.CallsOf(Op::Write, kCmdRecordTimeWrite)[0].written, sent);

    terminal.ClearCalls();
    // Writing needs its source bytes first, so a null pointer is refused before anything is sent.
    EXPECT_EQ(TQ_SetRecordTime(slot, nullptr), -5);
    EXPECT_TRUE(terminal.Calls().empty());
}

TEST_F(RecFileTransferTest, RecordTimeAsText) {
    int32_t slot = ConnectNet();
    terminal.Script(Op::Read, kCmdRecordTimeRead, Answer::Data(Pattern(32, 0xF0)));
    std::string host(100, 'X');
    char* out = &host[0];
    ASSERT_EQ(TQ_GetRecordTimeWithString(slot, &out), 1);
    // Lower-case digits, one space between pairs and none at the end; the comparison stops at the
    // terminator, so the 'X' characters behind it do not matter.
    EXPECT_EQ(std::string(host.c_str()),
              "f0 f7 fe 05 0c 13 1a 21 28 2f 36 3d 44 4b 52 59 60 67 6e 75 7c 83 8a 91 98 9f a6 ad b4 bb c2 c9");

    terminal.ScriptOnce(Op::Read, kCmdRecordTimeRead, Answer::Code(-3));
    // Refilled at the same length, because out has to go on pointing at this string's text for the
    // check below to mean anything.
    host.assign(100, 'X');
    EXPECT_EQ(TQ_GetRecordTimeWithString(slot, &out), -3);
    EXPECT_EQ(host, std::string(100, 'X'));

    struct Case {
        const char* text;
        std::vector<uint8_t> sent;
    };
    std::string fortyPairs;
    for (int i = 1; i <= 40; ++i) fortyPairs += (i < 10 ? "0" : "") + std::to_string(i) + " ";
    std::vector<uint8_t> firstThirtyTwo;
    // The text's decimal digits are read as hexadecimal, so pair "12" becomes 0x12: 12 / 10 * 16 +
    // 12 % 10 = 18.
    for (int i = 1; i <= 32; ++i) firstThirtyTwo.push_back(static_cast<uint8_t>(i / 10 * 16 + i % 10));
    std::vector<uint8_t> twoBytes(32, 0);
    twoBytes[0] = 0x01;
    twoBytes[1] = 0xAB;
    // The block sent is 32 bytes whatever the text's length. Two pairs are followed by 30 zero
    // bytes, and of forty pairs the last eight, "33" to "40", are dropped without an error.
    const Case cases[] = {
        {"", std::vector<uint8_t>(32, 0)},
        {"01 AB", twoBytes},
        {fortyPairs.c_str(), firstThirtyTwo},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        terminal.ClearCalls();
        ASSERT_EQ(TQ_SetRecordTimeWithString(slot, c.text), 1);
        ASSERT_EQ(terminal.CallsOf(Op::Write, kCmdRecordTimeWrite).size(), 1u);
        EXPECT_EQ(terminal.CallsOf(Op::Write, kCmdRecordTimeWrite)[0].written, c.sent);
    }

    terminal.ClearCalls();
    // A null text is an argument error, found before any transport call, just as with the binary
    // form.
    EXPECT_EQ(TQ_SetRecordTimeWithString(slot, nullptr), -5);
    EXPECT_TRUE(terminal.Calls().empty());
}

}  // namespace
}  // namespace qzr::test
