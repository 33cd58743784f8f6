// The recorded-file list: how much of the download buffer reaches the host,
// the debug trace, the failure path, and what the list does to a user-list
// walk that had the buffer before it.
#include <algorithm>
#include <string>
#include <vector>

#include "api/slot_table.h"
#include "device/attend_device.h"
#include "platform/platform.h"
#include "qzrattend.h"
#include "support/fake_alloc.h"
#include "support/library_fixture.h"

namespace qzr::test {
namespace {
// A typical test connects, scripts the terminal's answer to command 240, calls
// TQ_GetAllRecFileName and then looks at the host's bytes, the captured debug lines and the
// device's download buffer. The host array starts as all 'X', so bytes the export wrote can be
// told from those it left, and the loops that check it refill it before each call. A script must
// be in place before the call that uses it. The last two tests also read the device's status,
// because the list shares its download buffer with the user-list walk.
constexpr int32_t kCmdFileList = 240;
constexpr int32_t kCmdStatusRead = 180;
constexpr int32_t kCmdUserList = 151;
constexpr size_t kListSize = 5000;

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Catches what the library writes to the debug output.
class DebugCapture {
public:
    // The sink keeps this object's address, so the destructor has to unhook it and copying is
    // deleted; otherwise later debug output would go to a dead object.
    DebugCapture() { platform::SetDebugSink(&DebugCapture::Sink, this); }
    ~DebugCapture() { platform::SetDebugSink(nullptr, nullptr); }
    DebugCapture(const DebugCapture&) = delete;
    DebugCapture& operator=(const DebugCapture&) = delete;
    std::vector<std::string> lines;

private:
    // A static function has no object of its own; the address registered with it comes back as
    // self.
    static void Sink(void* self, const char* text) { static_cast<DebugCapture*>(self)->lines.emplace_back(text); }
};

class RecFileListTest : public LibraryTest {
protected:
    // Larger than the host must provide, so that a write past 5001 bytes shows.
    std::vector<char> host = std::vector<char>(3 * kListSize + 2, 'X');
    DebugCapture debug;

    // Without a zero byte the search ends at host.size(), 15002, instead of running off the array,
    // so a missing terminator fails the length check.
    size_t HostLength() const { return static_cast<size_t>(std::find(host.begin(), host.end(), '\0') - host.begin()); }
    bool HostUntouchedFrom(size_t from) const {
        for (size_t i = from; i < host.size(); ++i)
            if (host[i] != 'X') return false;
        return true;
    }
};

TEST_F(RecFileListTest, HostGetsTheBufferUpToItsFirstZeroByte) {
    struct Case {
        const char* name;
        std::vector<uint8_t> sent;
        bool shortAnswer;
        std::string expected;
    };
    const std::string names = "20240506-0708.avi\r\n20240506-0709.avi";
    // The short answer "ABC" is followed by 4997 characters '0', 5000 in all: the fill is the
    // digit, not a zero byte, so the text does not end with the answer. The full buffer needs a
    // 5001st host byte for its terminator.
    const Case cases[] = {
        {"zero byte ends the text", Bytes(names + std::string(1, '\0') + "stale"), false, names},
        {"short answer keeps the fill", Bytes("ABC"), true, "ABC" + std::string(kListSize - 3, '0')},
        {"full buffer without a zero byte", std::vector<uint8_t>(kListSize, 'f'), false, std::string(kListSize, 'f')},
        {"empty list", {0}, false, ""},
    };
    int32_t slot = ConnectNet();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Answer a;
        a.bytes = c.sent;
        a.shortRead = c.shortAnswer;
        terminal.ScriptOnce(Op::Read, kCmdFileList, a);
        std::fill(host.begin(), host.end(), 'X');
        debug.lines.clear();

        ASSERT_EQ(TQ_GetAllRecFileName(slot, host.data()), 1);
        EXPECT_EQ(std::string(host.data()), c.expected);
        // The terminator takes one byte after the text: with 5000 characters it sits at index
        // 5000, and the check starts at 5001.
        EXPECT_TRUE(HostUntouchedFrom(c.expected.size() + 1));
        ASSERT_EQ(debug.lines.size(), 1u);
        EXPECT_EQ(debug.lines[0], c.expected);
    }
}

TEST_F(RecFileListTest, FailedReadLeavesAnEmptyTextAndAnswersMinusSix) {
    int32_t slot = ConnectNet();
    // The transport's own code does not come through to the host; all four become -6.
    for (int32_t transportCode : {-3, -6, -20, -1}) {
        SCOPED_TRACE(transportCode);
        terminal.ScriptOnce(Op::Read, kCmdFileList, Answer::Code(transportCode));
        std::fill(host.begin(), host.end(), 'X');

        EXPECT_EQ(TQ_GetAllRecFileName(slot, host.data()), -6);
        EXPECT_EQ(host[0], '\0');
        EXPECT_TRUE(HostUntouchedFrom(1));
        EXPECT_TRUE(debug.lines.empty());
        // The failed read also drops the download buffer, so nothing of the list stays behind in
        // the device.
        EXPECT_EQ(api::FindConnectedDevice(slot)->downloadBuffer.data(), nullptr);
    }
}

TEST_F(RecFileListTest, HostBufferIsCheckedFirstAndAlwaysWritten) {
    ConnectNet();
    EXPECT_EQ(TQ_GetAllRecFileName(1, nullptr), -5);
    // Slot 7 has no connection, yet the host's text is already ended when 0 comes back, so a host
    // that prints it without a look at the result prints nothing.
    EXPECT_EQ(TQ_GetAllRecFileName(7, host.data()), 0);
    EXPECT_EQ(host[0], '\0');
    EXPECT_TRUE(HostUntouchedFrom(1));
    EXPECT_TRUE(terminal.Calls().empty());
}

// Bytes that the boundary's 8-bit text cannot hold come back as replacement
// characters, which may be longer; the host still gets at most 5000 bytes.
TEST_F(RecFileListTest, TextThatGrowsInConversionStaysWithinTheBuffer) {
    const std::string replacement = "\xef\xbf\xbd";  // U+FFFD on a UTF-8 boundary
    struct Case {
        std::string sent;
        std::string utf8Host;  // what a UTF-8 boundary hands out
    };
    std::string manyReplacements;
    for (int i = 0; i < 1666; ++i) manyReplacements += replacement;
    // 5000 bytes of 0xFF would grow to 15000. Only 1666 whole replacements fit, 4998 bytes, as one
    // more would make 5001. In the second case 4999 letters leave one byte, too few for the
    // three-byte character, so it is dropped whole and not cut.
    const Case cases[] = {
        {std::string(kListSize, '\xff'), manyReplacements},
        {std::string(kListSize - 1, 'a') + "\xff", std::string(kListSize - 1, 'a')},
    };
    int32_t slot = ConnectNet();
    for (const Case& c : cases) {
        terminal.ScriptOnce(Op::Read, kCmdFileList, Answer::Data(Bytes(c.sent)));
        std::fill(host.begin(), host.end(), 'X');

        ASSERT_EQ(TQ_GetAllRecFileName(slot, host.data()), 1);
        EXPECT_GT(HostLength(), 0u);
        EXPECT_LE(HostLength(), kListSize);
        EXPECT_TRUE(HostUntouchedFrom(HostLength() + 1));
        // The exact text is known for a UTF-8 boundary only; any other is held just to the limits
        // above.
        if (platform::kBoundaryTextIsUtf8) {
            EXPECT_EQ(std::string(host.data()), c.utf8Host);
        }
    }
}

TEST_F(RecFileListTest, NoBufferAnswersMinusNine) {
    int32_t slot = ConnectNet();
    // This comes after ConnectNet so that the refusal meets the list's own buffer and not the
    // connection.
    RefuseAllocations refuse;
    CAttendDevice& d = *api::FindConnectedDevice(slot);
    // Values that a reset must change: the walk is given up even when the list gets no buffer and
    // sends nothing.
    d.status.userCount = 3;
    d.status.userPosition = 2;

    EXPECT_EQ(TQ_GetAllRecFileName(slot, host.data()), -9);
    EXPECT_EQ(host[0], '\0');
    EXPECT_TRUE(HostUntouchedFrom(1));
    EXPECT_TRUE(terminal.Calls().empty());
    EXPECT_EQ(d.status.userCount, 0);
    EXPECT_EQ(d.status.userPosition, 1);
}

// The list takes over the buffer of a user-list walk in progress: the walk's
// cursors are reset and its fill is gone, whether the read succeeds or not,
// so the walk answers -7 and leaves the list's buffer alone.
TEST_F(RecFileListTest, ListEndsAUserListWalk) {
    int32_t slot = ConnectNet();
    CAttendDevice& d = *api::FindConnectedDevice(slot);
    for (int32_t readResult : {1, -3}) {
        SCOPED_TRACE(readResult);
        std::vector<uint8_t> users;
        // Two entries of two words each, 16 bytes in all. The second word of the first has bits 19
        // and 20 set, 0x180000; that of the second has bit 19 alone.
        for (uint32_t word : {7u, 1u << 19 | 1u << 20, 8u, 1u << 19}) {
            for (uint8_t b : Le32(word)) users.push_back(b);
        }
        terminal.ScriptOnce(Op::Send, kCmdStatusRead, Answer::Reply2(2));
        terminal.ScriptOnce(Op::Read, kCmdUserList, Answer::Data(users));
        ASSERT_EQ(TQ_ReadAllUserID(slot), 1);
        int32_t number = 0, backup = -1;
        ASSERT_EQ(TQ_GetAllUserID(slot, &number, &backup, nullptr, nullptr), 1);
        // The cursor at 1 shows that the walk is still inside the first entry when the list
        // interrupts it.
        ASSERT_EQ(d.status.userBackupCursor, 1);
        BufferMark walk = d.status.userListMark;

        Answer list = Answer::Data(Bytes("a.avi"));
        list.result = readResult;
        terminal.ScriptOnce(Op::Read, kCmdFileList, list);
        TQ_GetAllRecFileName(slot, host.data());
        EXPECT_EQ(d.status.userCount, 0);
        EXPECT_EQ(d.status.userPosition, 1);
        EXPECT_EQ(d.status.userBackupCursor, 0);
        EXPECT_FALSE(d.downloadBuffer.Holds(walk));
        if (readResult == 1) {
            EXPECT_EQ(d.downloadBuffer.mark().kind, BufferKind::RecFileList);
            EXPECT_EQ(d.status.dataPointer, d.downloadBuffer.data());
        } else {
            EXPECT_EQ(d.downloadBuffer.data(), nullptr);
        }

        // Taken after the list, so that the check below can tell whether the refused walk step
        // replaced or freed the list's buffer.
        BufferMark after = d.downloadBuffer.mark();
        EXPECT_EQ(TQ_GetAllUserID(slot, &number, &backup, nullptr, nullptr), -7);
        if (readResult == 1) {
            EXPECT_TRUE(d.downloadBuffer.Holds(after));
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(d.downloadBuffer.data())), "a.avi");
        }
    }
}

}  // namespace
}  // namespace qzr::test
