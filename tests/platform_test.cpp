// The services of the platform layer that the portable code relies on.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/net.h"
#include "platform/platform.h"
#include "platform/serial.h"
#include "support/temp_dir.h"

namespace qzr {
namespace {
namespace fs = std::filesystem;

// Checks the platform layer's files, text conversion, sockets and serial lines through its own
// functions. The file tests work in a temporary folder that the fixture owns, and close each
// handle before they open the same file again. The text tests convert in both directions,
// including input that is not well formed. The last test sends the same six bytes through a TCP
// connection and then a pseudo-terminal, and puts both through one shared template of read checks.
class PlatformFiles : public ::testing::Test {
protected:
    std::string Path(const char* name) const { return folder.File(name); }
    test::TempDir folder;
    // Members are initialised in the order they are declared, so `folder` has to stay above this
    // reference into it.
    const fs::path& dir = folder.path();
};

TEST_F(PlatformFiles, AFileOpenedWithoutSharingCannotBeOpenedTwice) {
    std::string path = Path("log.txt");
    // The unnamed stream is destroyed at the end of this statement, which writes the text and
    // closes the file before the exclusive open below.
    std::ofstream(path, std::ios::binary) << "flag\r\n";
    platform::FileHandle first = platform::OpenForRead(path.c_str());
    ASSERT_NE(first, platform::kNoFile);
    EXPECT_EQ(platform::OpenForRead(path.c_str()), platform::kNoFile);
    EXPECT_EQ(platform::CreateForWrite(path.c_str()), platform::kNoFile);
    EXPECT_EQ(platform::FileSize(first), 6);
    char text[8] = {};
    // Eight bytes are asked for and six come back. The array starts as zeros, so the two left over
    // end the string for the comparison below.
    EXPECT_EQ(platform::ReadFile(first, text, sizeof text), 6);
    EXPECT_STREQ(text, "flag\r\n");
    platform::CloseFile(first);
    // The lock lasts only as long as the handle: after the close the same path opens again.
    platform::FileHandle again = platform::OpenForRead(path.c_str());
    EXPECT_NE(again, platform::kNoFile);
    platform::CloseFile(again);
}

TEST_F(PlatformFiles, WriteRenameAndLookUp) {
    std::string temp = Path("table.tmp"), target = Path("QZRUser.dat");
    platform::FileHandle out = platform::CreateForWrite(temp.c_str());
    ASSERT_NE(out, platform::kNoFile);
    EXPECT_EQ(platform::WriteFile(out, "abc", 3), 3);
    EXPECT_TRUE(platform::FlushFile(out));
    platform::CloseFile(out);
    EXPECT_TRUE(platform::RenameOver(temp.c_str(), target.c_str()));
    EXPECT_EQ(platform::FindFirstEntry(target.c_str()), platform::EntryKind::File);
    // The rename moves the file, so the temporary name must be gone as well as the target present.
    EXPECT_EQ(platform::FindFirstEntry(temp.c_str()), platform::EntryKind::None);
    EXPECT_EQ(platform::FindFirstEntry(dir.string().c_str()), platform::EntryKind::Directory);
    EXPECT_EQ(platform::FindFirstEntry(nullptr), platform::EntryKind::None);
    EXPECT_TRUE(platform::RemoveFile(target.c_str()));
    EXPECT_EQ(platform::OpenForRead(target.c_str()), platform::kNoFile);
}

TEST(PlatformText, TextResultsOwnTheirLength) {
    // The length is passed on its own because the text holds a zero character; a length found by
    // searching for the terminator would be 2, not 4.
    platform::WideHandle h = platform::AllocWide(u"ab\0c", 4);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(platform::WideLength(h), 4u);
    EXPECT_EQ(std::u16string(platform::WideData(h), 4), std::u16string(u"ab\0c", 4));
    platform::FreeWide(h);
}

TEST(PlatformText, Utf8BoundaryReplacesWhatItCannotRead) {
    // The expected values below hold only where the boundary text is UTF-8.
    if (!platform::kBoundaryTextIsUtf8) GTEST_SKIP() << "the boundary uses the thread's code page";
    // A malformed sequence becomes a single U+FFFD as a whole: one for the two bytes C0 AF, and
    // one for the three bytes ED A0 80.
    const std::pair<std::string, std::u16string> cases[] = {
        {"plain", u"plain"},         {"\xC3\xA9t\xC3\xA9", u"\u00E9t\u00E9"}, {"\xF0\x9F\x98\x80", u"\U0001F600"},
        {"a\xFFz", u"a\uFFFDz"},      // not a lead byte
        {"a\xC3", u"a\uFFFD"},        // cut short at the end
        {"\xC0\xAF", u"\uFFFD"},      // overlong
        {"\xED\xA0\x80", u"\uFFFD"},  // a surrogate's encoding
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(platform::AnsiToWide(in.data(), in.size()), out) << in;
    }
    // Half a surrogate pair has no UTF-8 form, so it comes out as EF BF BD, the encoding of
    // U+FFFD.
    std::u16string lone = u"x\xD800y";
    EXPECT_EQ(platform::WideToAnsi(lone.data(), lone.size()), "x\xEF\xBF\xBDy");
    // Two UTF-16 units here, which must join into one four-byte sequence.
    std::u16string emoji = u"\U0001F600";
    EXPECT_EQ(platform::WideToAnsi(emoji.data(), emoji.size()), "\xF0\x9F\x98\x80");
}

// Bytes that wait to be read are not taken once the time is up, on a socket
// and on a serial line alike; with time left they are. Six bytes go in one
// piece: once the first three have been read with time, the rest is there.
template <class Read>
void ReadsNothingLate(Read read) {
    using platform::IoResult;
    uint8_t got[6] = {};
    size_t n = 0, first = 0;
    while (first < 3 && read(got + first, 3 - first, 5000, &n) == IoResult::Ok) first += n;
    // A read may return fewer bytes than asked for, hence the loop. It never asks for more than is
    // missing from three, so the other three stay waiting.
    ASSERT_EQ(first, 3u);
    // Both 0 and -1 mean that the time is up; a negative time must not be taken as waiting for
    // ever.
    for (int32_t late : {0, -1}) {
        // Starts at 99 so that the 0 checked below has to come from the read itself.
        n = 99;
        EXPECT_EQ(read(got + 3, 3, late, &n), IoResult::Timeout) << late;
        EXPECT_EQ(n, 0u);
    }
    ASSERT_EQ(read(got + 3, 3, 5000, &n), IoResult::Ok);
    // The complete sequence shows that the two late reads took no byte away.
    EXPECT_EQ(std::vector<uint8_t>(got, got + 3 + n), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
}

TEST(PlatformIo, NothingIsReadOnceTheTimeIsUp) {
    using platform::IoResult;
    const uint8_t sent[] = {1, 2, 3, 4, 5, 6};
    uint16_t port = 0;
    // Port 0 lets the system choose a free port, which comes back in `port` for the client to use.
    platform::SocketHandle listener = platform::TcpListen("127.0.0.1", 0, &port);
    ASSERT_NE(listener, platform::kNoSocket);
    // One thread can do both ends, because a listening socket completes the connection before it
    // is accepted.
    platform::SocketHandle client = platform::TcpConnect("127.0.0.1", port, 5000);
    ASSERT_NE(client, platform::kNoSocket);
    IoResult accepted = IoResult::Failed;
    platform::SocketHandle server = platform::TcpAccept(listener, 5000, &accepted);
    ASSERT_NE(server, platform::kNoSocket);
    ASSERT_EQ(platform::SocketSendAll(client, sent, sizeof sent, 5000), IoResult::Ok);
    ReadsNothingLate([&](uint8_t* data, size_t capacity, int32_t timeoutMs, size_t* received) {
        return platform::SocketReceive(server, data, capacity, timeoutMs, received);
    });
    for (platform::SocketHandle s : {server, client, listener}) platform::SocketClose(s);

    platform::PseudoTerminal pty;
    // Without pseudo-terminals the test ends here and stands on its socket half alone.
    if (!platform::OpenPseudoTerminal(pty)) return;  // no pseudo-terminals here
    platform::SerialHandle line = platform::SerialOpen(pty.path.c_str(), 115200);
    ASSERT_NE(line, platform::kNoSerial);
    // What is written to the master side arrives as input on the line opened by its path.
    ASSERT_EQ(platform::SerialWrite(pty.master, sent, sizeof sent, 5000), IoResult::Ok);
    ReadsNothingLate([&](uint8_t* data, size_t capacity, int32_t timeoutMs, size_t* received) {
        return platform::SerialRead(line, data, capacity, timeoutMs, received);
    });
    platform::SerialClose(line);
    platform::ClosePseudoTerminal(pty);
}

}  // namespace
}  // namespace qzr
