// Hex text both ways, and the text that crosses to the host.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "text/hex_text.h"

namespace qzr {
namespace {

std::string Format(const std::vector<uint8_t>& bytes) {
    TextResult text;
    EXPECT_EQ(FormatHexText(&text, bytes.data(), static_cast<int32_t>(bytes.size())), 1);
    return text.ToAnsi();
}

TEST(HexText, Format) {
    EXPECT_EQ(Format({0x00, 0x0F, 0xA0}), "00 0f a0");
    EXPECT_EQ(Format({0xFF}), "ff");
    std::vector<uint8_t> bell(72, 0x5A);
    EXPECT_EQ(Format(bell).size(), 215u);  // a 216-byte host buffer holds it
}

// Whichever way the processor writes hex text, it is the one form, and it
// stays within the room hosts give it: lengths around the 16-byte steps,
// and a template's and backup 12's sizes.
TEST(HexText, FormatIsTheSameAtEveryLengthAndStaysInItsRoom) {
    std::vector<uint8_t> bytes(17520);
    uint32_t seed = 12345;
    for (auto& b : bytes) b = static_cast<uint8_t>((seed = seed * 1103515245 + 12345) >> 16);
    std::vector<size_t> lengths = {816, 17520};
    for (size_t n = 0; n <= 70; ++n) lengths.push_back(n);
    for (size_t n : lengths) {
        SCOPED_TRACE(n);
        std::string expected;
        char group[4];
        for (size_t i = 0; i < n; ++i) {
            std::snprintf(group, sizeof group, i ? " %02x" : "%02x", bytes[i]);
            expected += group;
        }
        for (auto write : {WriteHexText, WriteHexTextPlain}) {
            std::vector<char> out(HexTextSize(n) + 4, '#');
            write(bytes.data(), n, out.data());
            EXPECT_EQ(std::string(out.data()), expected);
            EXPECT_EQ(std::string(out.end() - 4, out.end()), "####");
        }
    }
}

TEST(HexText, FormatRefusesNothingToFormat) {
    TextResult text;
    text.StoreAnsi("old");
    const uint8_t byte = 1;
    EXPECT_EQ(FormatHexText(&text, &byte, 0), 0);
    EXPECT_EQ(FormatHexText(&text, &byte, -1), 0);
    EXPECT_EQ(text.ToAnsi(), "old");
    EXPECT_EQ(FormatHexText(nullptr, &byte, 1), 0);
    // A new text replaces, and releases, the old one.
    EXPECT_EQ(FormatHexText(&text, &byte, 1), 1);
    EXPECT_EQ(text.ToAnsi(), "01");
}

constexpr int32_t kNone = INT32_MIN;

struct ParseCase {
    const char* text;
    int32_t capacity;  // kNone: no capacity given
    std::vector<uint8_t> bytes;
};

TEST(HexText, Parse) {
    const ParseCase cases[] = {
        {"01 AB ff", 16, {0x01, 0xAB, 0xFF}},
        {"0102ff", 16, {0x01, 0x02, 0xFF}},
        {"1 2 3", 16, {0x01, 0x02, 0x03}},
        {"abc", 16, {0xAB, 0x0C}},
        {"g7", 16, {0x07}},
        {"0x1f", 16, {0x00, 0x1F}},
        {"a ", 16, {0x0A}},
        {"01 02 03 04", 3, {0x01, 0x02, 0x03}},
        {"", 16, {}},
        {"xyz? -- !", 16, {}},
        {"01 02 03", kNone, {0x01, 0x02, 0x03}},
        {"01 02", 0, {}},
        {"01 02", -7, {}},  // a negative room stores nothing, never runs past the buffer
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<uint8_t> buffer(16, 0xEE);
        int32_t capacity = c.capacity;
        EXPECT_EQ(ParseHexText(c.text, buffer.data(), c.capacity == kNone ? nullptr : &capacity), 1);
        if (c.capacity != kNone) {
            EXPECT_EQ(capacity, static_cast<int32_t>(c.bytes.size()));
        }
        EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + c.bytes.size()), c.bytes);
        EXPECT_EQ(buffer[c.bytes.size()], 0xEE);
    }
}

TEST(HexText, ParseReadsTheHostsTextWithoutWritingIt) {
    // A literal lives in read-only memory: writing to it would crash.
    static const char* const kLiteral = "01 AB ff";
    uint8_t buffer[3];
    int32_t capacity = 3;
    EXPECT_EQ(ParseHexText(kLiteral, buffer, &capacity), 1);
    EXPECT_STREQ(kLiteral, "01 AB ff");
    EXPECT_EQ(buffer[1], 0xAB);
}

TEST(HexText, ParseOfNullTextLeavesTheCapacity) {
    uint8_t buffer[4];
    int32_t capacity = 4;
    EXPECT_EQ(ParseHexText(nullptr, buffer, &capacity), 0);
    EXPECT_EQ(capacity, 4);
}

TEST(HexText, RoundTrip) {
    std::vector<uint8_t> bytes(256);
    for (int i = 0; i < 256; ++i) bytes[i] = static_cast<uint8_t>(i);
    std::string text = Format(bytes);
    std::vector<uint8_t> back(256);
    int32_t capacity = 256;
    ParseHexText(text.c_str(), back.data(), &capacity);
    EXPECT_EQ(capacity, 256);
    EXPECT_EQ(back, bytes);
}

TEST(BoundaryText, WidensAndNarrowsAsciiUnchanged) {
    std::u16string wide = platform::AnsiToWide("Dialog 12", 9);
    EXPECT_EQ(wide, u"Dialog 12");
    EXPECT_EQ(platform::WideToAnsi(wide.data(), wide.size()), "Dialog 12");
    TextResult text;
    text.Store(u"");
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text.ToAnsi(), "");
}

// Every form a text result takes reaches the host's buffer as its 8-bit
// text and one NUL, and writes nothing beyond; hex text of N bytes takes
// exactly the 3N bytes that hosts size for it.
TEST(BoundaryText, EachFormCopiesItsTextAndNulOnly) {
    const std::u16string wide = u"Zo\u00eb 7";
    const std::string wideAnsi = platform::WideToAnsi(wide.data(), wide.size());
    std::string bell = "5a";
    for (int i = 1; i < 72; ++i) bell += " 5a";
    const struct {
        const char* form;
        std::function<void(TextResult&)> store;
        std::string text;
    } cases[] = {
        {"wide", [&](TextResult& t) { t.Store(wide); }, wideAnsi},
        {"ansi", [](TextResult& t) { t.StoreAnsi("Dialog 12"); }, "Dialog 12"},
        {"ascii", [](TextResult& t) { t.StoreAscii("-1024"); }, "-1024"},
        {"ascii empty", [](TextResult& t) { t.StoreAscii(""); }, ""},
        {"hex of 1", [](TextResult& t) { t.StoreHexOf(1)[0] = 0xA0; }, "a0"},
        {"hex of 2", [](TextResult& t) { std::memcpy(t.StoreHexOf(2), "\x0f\xff", 2); }, "0f ff"},
        {"hex of 72", [](TextResult& t) { std::memset(t.StoreHexOf(72), 0x5A, 72); }, bell},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        TextResult text;
        c.store(text);
        const std::string& expected = c.text;
        EXPECT_EQ(text.ToAnsi(), expected);
        std::vector<char> host(expected.size() + 8, '#');
        CopyToHost(text, host.data());
        EXPECT_EQ(std::string(host.data()), expected);
        EXPECT_EQ(std::string(host.begin() + static_cast<long>(expected.size()) + 1, host.end()), "#######");
        // Copying again gives the same: the text stays until it is released.
        CopyToHost(text, host.data());
        EXPECT_EQ(std::string(host.data()), expected);
    }
}

// A text that memory cannot be had for is refused in every form, the old
// text released, so that the export answers -9 and writes nothing.
TEST(BoundaryText, EachFormAsksForItsMemory) {
    platform::AllocSeam refuse;
    refuse.refuseText = [](void*, size_t) { return true; };
    const std::function<void(TextResult&)> stores[] = {
        [](TextResult& t) { t.Store(u"x"); },
        [](TextResult& t) { t.StoreAnsi("x"); },
        [](TextResult& t) { t.StoreAscii("x"); },
        [](TextResult& t) { t.StoreHexOf(3); },
    };
    for (const auto& store : stores) {
        TextResult text;
        text.StoreAscii("old");
        platform::SetAllocSeam(&refuse);
        EXPECT_THROW(store(text), std::bad_alloc);
        platform::SetAllocSeam(nullptr);
        EXPECT_TRUE(text.empty());
    }
}

}  // namespace
}  // namespace qzr
