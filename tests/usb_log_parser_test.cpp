// The text of USB log files turned into records: columns, the packed time
// word, lines and their ends, the kind marker, scrambling, and bad input.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/log_records.h"
#include "support/scramble.h"
#include "usbfile/usb_log_parser.h"

namespace qzr::test {
namespace {

using usbfile::LogFileKind;

const std::string kGeneralHeader = "No,flag,Enroll,Verify,Attend,Time\r\n";
const std::string kSuperHeader = "No,mani,Manager,Enroll,Operation,Verify,Time\r\n";

std::vector<uint8_t> Parse(const std::string& text, LogFileKind kind) {
    return usbfile::ParseLogFile(reinterpret_cast<const uint8_t*>(text.data()), text.size(), kind);
}

uint32_t Le32At(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// The enroll numbers of general records, in order.
std::vector<int32_t> Enrolls(const std::vector<uint8_t>& records) {
    std::vector<int32_t> out;
    for (size_t at = 0; at + 12 <= records.size(); at += 12) out.push_back(static_cast<int32_t>(Le32At(records, at)));
    return out;
}

TEST(UsbLogParser, GeneralLineGivesTheRecordByteForByte) {
    std::vector<uint8_t> records = Parse(kGeneralHeader + "7,1001,3,1,2024/05/06 07:08:09\r\n", LogFileKind::General);
    const std::vector<uint8_t> expected = {0xE9, 0x03, 0x00, 0x00, 0x00, 0x01, 0x03, 0x09, 0xF1, 0x51, 0xE6, 0x20};
    EXPECT_EQ(records, expected);
}

struct GeneralLine {
    const char* line;
    uint32_t enroll;
    uint8_t verify, attend, second;
    uint32_t word;
};

constexpr uint32_t kMay6Word = 0x20E651F1;  // 6 May 2024 07:08, bit 0 set

const GeneralLine kGeneralLines[] = {
    {"7,1001,3,1,2024/05/06 07:08:09", 1001, 3, 1, 9, kMay6Word},
    {"7\t1001\t3\t1\t2024-05-06T07:08:09Z", 1001, 3, 1, 9, kMay6Word},
    {"No7 E1001 V3 A1 2024y5m6d7h8m9s", 1001, 3, 1, 9, kMay6Word},
    {"0007,0001001,03,01,2024/05/06 07:08:09", 1001, 3, 1, 9, kMay6Word},
    // A minus sign only separates.
    {"7,-5,3,1,2024/05/06 07:08:09", 5, 3, 1, 9, kMay6Word},
    // Runs past the 16th are ignored, and so are those the layout has no
    // place for.
    {"7,1001,3,1,2024/05/06 07:08:09,10,11,12,13,14,15,16,17,18", 1001, 3, 1, 9, kMay6Word},
    // Missing numbers are 0: month, day, hour, minute and second here.
    {"7,1001,3,1,2024", 1001, 3, 1, 0, 1u | (124u << 2)},
    // An empty line is all zeros, the year 0 included.
    {"", 0, 0, 0, 0, 1u | (((0u - 1900u) & 0x3FF) << 2)},
    // Each field is cut to its width; the year counts modulo 1024.
    {"7,1,259,256,1899/17/33 33:64:300", 1, 3, 0, 44, 1u | (1023u << 2) | (1u << 12) | (1u << 16) | (1u << 21)},
    {"7,1,1,1,2948/01/01 00:00:00", 1, 1, 1, 0, 1u | (24u << 2) | (1u << 12) | (1u << 16)},
    // A run too long for 32 bits keeps its low 32 bits.
    {"7,4294967295,1,1,2024/05/06 07:08:09", 4294967295u, 1, 1, 9, kMay6Word},
    {"7,4294967296,1,1,2024/05/06 07:08:09", 0, 1, 1, 9, kMay6Word},
    {"7,4294967297,1,1,2024/05/06 07:08:09", 1, 1, 1, 9, kMay6Word},
    {"7,99999999999,1,1,2024/05/06 07:08:09", 1215752191u, 1, 1, 9, kMay6Word},
    {"7,000000000000000000000042,1,1,2024/05/06 07:08:09", 42, 1, 1, 9, kMay6Word},
};

TEST(UsbLogParser, GeneralLinesGiveTheirRecords) {
    for (const GeneralLine& c : kGeneralLines) {
        SCOPED_TRACE(c.line);
        std::vector<uint8_t> r = Parse(kGeneralHeader + c.line + "\r\n", LogFileKind::General);
        ASSERT_EQ(r.size(), 12u);
        EXPECT_EQ(Le32At(r, 0), c.enroll);
        EXPECT_EQ(r[4], 0);  // reserved
        EXPECT_EQ(r[5], c.attend);
        EXPECT_EQ(r[6], c.verify);
        EXPECT_EQ(r[7], c.second);
        EXPECT_EQ(Le32At(r, 8), c.word);
    }
}

TEST(UsbLogParser, SuperLinesGiveTheirRecords) {
    struct {
        const char* line;
        std::vector<uint8_t> record;
    } cases[] = {
        {"1,11,22,3,4,2024/05/06 07:08:09", {11, 0, 0, 0, 22, 0, 0, 0, 0, 3, 4, 9, 0xF1, 0x51, 0xE6, 0x20}},
        {"1,4294967295,2,300,21,2024", {0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0, 0, 44, 21, 0, 0xF1, 0x01, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(Parse(kSuperHeader + c.line + "\r\n", LogFileKind::Super), c.record);
    }
}

struct TextCase {
    const char* name;
    std::string text;
    std::vector<int32_t> enrolls;  // of the records it gives
};

const TextCase kTexts[] = {
    {"header only", kGeneralHeader, {0}},
    {"no CR LF at all", "No,flag,Enroll", {}},
    {"header ended by LF only", "No,flag,Enroll\n1,5\n", {}},
    {"header ended by CR only", "No,flag,Enroll\r1,5\r", {}},
    {"last line without CR LF", kGeneralHeader + "1,5\r\n2,6", {5, 6}},
    {"last line with CR LF", kGeneralHeader + "1,5\r\n2,6\r\n", {5, 6}},
    {"empty lines are records", kGeneralHeader + "\r\n\r\n3,7\r\n", {0, 0, 7}},
    {"lone CR and LF do not end a line", kGeneralHeader + "1,5\r2,6\n3,7\r\n4,8", {5, 8}},
    {"text ends at a NUL", kGeneralHeader + "1,5\r\n2,6" + std::string(1, '\0') + "9\r\n3,7\r\n", {5, 6}},
    {"NUL right after the header", kGeneralHeader + std::string(1, '\0') + "1,5\r\n", {0}},
    {"NUL inside the header", "No,flag" + std::string(1, '\0') + "\r\n1,5\r\n", {}},
    {"truncated in the header", kGeneralHeader.substr(0, 12), {}},
    {"truncated inside a number", kGeneralHeader + "1,5\r\n2,6\r\n3,12", {5, 6, 12}},
    {"marker in the line after a short header", "No\r\nflag 1,5\r\n2,6\r\n", {5, 6}},
    {"marker in capitals", "NO,FLAG\r\n1,5\r\n", {5}},
    {"plain file starting with o", "o,Flag\r\n1,5\r\n", {5}},
    {"marker at the 16th character", "No,abcdefghijklflag\r\n1,5\r\n", {5}},
    {"marker at the 17th character", "No,abcdefghijklmflag\r\n1,5\r\n", {}},
    {"marker of the other kind", kSuperHeader + "1,5\r\n", {}},
    {"plain file not starting with n or o", "Xo,flag\r\n1,5\r\n", {}},
};

TEST(UsbLogParser, LinesHeaderAndMarkerGiveTheRecordsTheyShould) {
    for (const TextCase& c : kTexts) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Enrolls(Parse(c.text, LogFileKind::General)), c.enrolls);
        // A scrambled copy gives the same, as long as its plain form starts
        // with n or o.
        char first = c.text.empty() ? '\0' : static_cast<char>(c.text[0] | 0x20);
        if (first == 'n' || first == 'o') {
            EXPECT_EQ(Enrolls(Parse(Scramble(c.text), LogFileKind::General)), c.enrolls);
        }
    }
}

TEST(UsbLogParser, EachKindNeedsItsOwnMarker) {
    const std::string both = "No,mani,flag\r\n1,2,3,4,5\r\n";
    EXPECT_EQ(Parse(both, LogFileKind::General).size(), 12u);
    EXPECT_EQ(Parse(both, LogFileKind::Super).size(), 16u);
    EXPECT_TRUE(Parse(kGeneralHeader + "1,2\r\n", LogFileKind::Super).empty());
    EXPECT_TRUE(Parse(kSuperHeader + "1,2\r\n", LogFileKind::General).empty());
}

TEST(UsbLogParser, ScrambledFileThatStartsLikeAPlainOneIsReadAsPlainAndGivesNothing) {
    for (char c : {'N', 'n', 'O', 'o'}) {
        SCOPED_TRACE(c);
        std::string plain = std::string(1, static_cast<char>(c ^ usbfile::kScrambleByte)) + "o,flag\r\n1,5\r\n";
        std::string scrambled = Scramble(plain);
        ASSERT_EQ(scrambled[0], c);
        EXPECT_TRUE(Parse(scrambled, LogFileKind::General).empty());
    }
}

TEST(UsbLogParser, OneEnormousLineIsOneRecord) {
    std::string line;
    for (int i = 0; i < 200000; ++i) line += "12345, ";
    line += std::string(100000, '9');
    EXPECT_EQ(Enrolls(Parse(kGeneralHeader + line, LogFileKind::General)), std::vector<int32_t>{12345});
}

// Noise, with CR LF pairs and a valid header now and then, never gives more
// records than CR LF pairs and never reaches outside its buffers (the
// sanitizer builds check the latter).
TEST(UsbLogParser, BinaryNoiseNeverGivesMoreRecordsThanLineEnds) {
    std::mt19937 random(20240506);
    for (int round = 0; round < 500; ++round) {
        std::string text = round % 2 ? kGeneralHeader.substr(0, random() % kGeneralHeader.size()) : "";
        size_t length = random() % 300;
        for (size_t i = 0; i < length; ++i) {
            uint32_t pick = random() % 8;
            text += pick == 0 ? '\r' : pick == 1 ? '\n' : static_cast<char>(random());
        }
        if (round % 3 == 0) text = Scramble(text);
        // The line ends that count are those of the text as read: descrambled
        // unless it starts with n or o.
        char first = text.empty() ? 'n' : static_cast<char>(text[0] | 0x20);
        const std::string read = first == 'n' || first == 'o' ? text : Scramble(text);
        for (LogFileKind kind : {LogFileKind::General, LogFileKind::Super}) {
            std::vector<uint8_t> records = Parse(text, kind);
            size_t size = usbfile::LogFileRecordSize(kind);
            ASSERT_EQ(records.size() % size, 0u);
            size_t pairs = 0;
            for (size_t i = 0; i + 1 < read.size(); ++i) pairs += read[i] == '\r' && read[i + 1] == '\n';
            ASSERT_LE(records.size() / size, pairs);
        }
    }
}

}  // namespace
}  // namespace qzr::test
