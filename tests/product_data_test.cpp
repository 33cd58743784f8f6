// The product data block: its checks, the item table and how the texts are
// cleaned, and that a device object reads the block only once.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "qzrattend.h"
#include "support/library_fixture.h"

namespace qzr::test {
namespace {
constexpr int32_t kCmdProductData = 195;
constexpr size_t kBlockSize = 296;

// A product data block as a terminal sends it.
class ProductBlock {
public:
    ProductBlock& Text(size_t offset, const std::string& text) {
        std::copy(text.begin(), text.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(offset));
        return *this;
    }
    ProductBlock& Number(int32_t number) {
        std::vector<uint8_t> le = Le32(static_cast<uint32_t>(number));
        std::copy(le.begin(), le.end(), bytes_.begin() + 4);
        return *this;
    }
    // With its tag and the checksum over all bytes, the checksum's own as 0.
    std::vector<uint8_t> Sealed(uint16_t tag = 1) const {
        std::vector<uint8_t> b = bytes_;
        b[0] = static_cast<uint8_t>(tag);
        b[1] = static_cast<uint8_t>(tag >> 8);
        uint32_t sum = 0;
        for (uint8_t v : b) sum += v;
        b[2] = static_cast<uint8_t>(sum);
        b[3] = static_cast<uint8_t>(sum >> 8);
        return b;
    }

private:
    std::vector<uint8_t> bytes_ = std::vector<uint8_t>(kBlockSize, 0);
};

class ProductDataTest : public LibraryTest {
protected:
    void Serve(const std::vector<uint8_t>& block) { terminal.Script(Op::Read, kCmdProductData, Answer::Data(block)); }
    size_t Reads() const { return terminal.CallsOf(Op::Read, kCmdProductData).size(); }
    // The item's text, or "<code>" when the export did not answer 1.
    std::string Item(int32_t slot, int32_t item) {
        std::string host(300, 'X');
        int32_t r = TQ_GetProductData(slot, item, &host[0]);
        if (r != 1) return host == std::string(300, 'X') ? "<" + std::to_string(r) + ">" : "<host written>";
        return host.c_str();
    }
};

TEST_F(ProductDataTest, ItemTable) {
    Serve(ProductBlock()
              .Number(1234567)
              .Text(8, "SN-0042")
              .Text(40, "\x80\xffMaker\xa0")
              .Text(72, "Fa\xe9r\tLtd")
              .Text(104, " \r\n")
              .Text(136, "  Terminal 7\t")
              .Text(168, "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345")  // fills its field: runs on into item 8
              .Text(200, "v2.1 ")
              .Sealed());
    struct Case {
        int32_t item;
        std::string text;
    };
    const Case cases[] = {
        {1, "Terminal 7"},
        {2, "1234567"},
        {3, "SN-0042"},
        {4, "Maker"},
        {5, "Fa r\tLtd"},
        {6, ""},
        {7, "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345v2.1"},
        {8, "v2.1"},
        {0, "<-5>"},
        {9, "<-5>"},
        {-1, "<-5>"},
    };
    int32_t slot = ConnectNet();
    for (const Case& c : cases) EXPECT_EQ(Item(slot, c.item), c.text) << "item " << c.item;
    EXPECT_EQ(Reads(), 1u);
}

TEST_F(ProductDataTest, NumberItem) {
    struct Case {
        int32_t number;
        std::string text;
    };
    const Case cases[] = {{0, ""}, {-5, "-5"}, {2147483647, "2147483647"}};
    for (const Case& c : cases) {
        Serve(ProductBlock().Number(c.number).Sealed());
        int32_t slot = ConnectNet();  // a new device object for each block
        EXPECT_EQ(Item(slot, 2), c.text) << c.number;
    }
}

TEST_F(ProductDataTest, TextStopsAtTheBlockEndAndAt255Characters) {
    Serve(ProductBlock().Text(200, std::string(kBlockSize - 200, 'z')).Sealed());
    EXPECT_EQ(Item(ConnectNet(), 8), std::string(kBlockSize - 200, 'z'));

    Serve(ProductBlock().Text(8, std::string(kBlockSize - 8, 'a')).Sealed());
    EXPECT_EQ(Item(ConnectNet(), 3), std::string(255, 'a'));
}

TEST_F(ProductDataTest, BadBlockIsNotKeptAndIsReadAgain) {
    std::vector<uint8_t> wrongSum = ProductBlock().Text(8, "SN").Sealed();
    wrongSum[2] ^= 1;
    struct Case {
        const char* name;
        Answer answer;
        std::string result;
    };
    const Case cases[] = {
        {"tag 2", Answer::Data(ProductBlock().Text(8, "SN").Sealed(2)), "<-4>"},
        {"wrong checksum", Answer::Data(wrongSum), "<-4>"},
        // The checksum word holds only the low 16 bits of such a sum.
        {"sum above 65535", Answer::Data(ProductBlock().Text(8, std::string(280, '\xff')).Sealed()), "<-4>"},
        {"transport code", Answer::Code(-3), "<-3>"},
        {"another transport code", Answer::Code(-20), "<-20>"},
    };
    Serve(ProductBlock().Text(8, "SN").Sealed());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t slot = ConnectNet();
        terminal.ScriptOnce(Op::Read, kCmdProductData, c.answer);
        EXPECT_EQ(Item(slot, 3), c.result);
        EXPECT_EQ(Item(slot, 3), "SN");
        EXPECT_EQ(Reads(), 2u);
    }
}

TEST_F(ProductDataTest, BlockIsReadOncePerDeviceObject) {
    Serve(ProductBlock().Text(8, "SN-1").Text(136, "Model").Sealed());
    int32_t slot = ConnectNet();

    // A bad item still reads and keeps the block.
    EXPECT_EQ(Item(slot, 9), "<-5>");
    std::vector<Call> reads = terminal.CallsOf(Op::Read, kCmdProductData);
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].param, 296u);
    EXPECT_EQ(reads[0].length, 296);
    EXPECT_EQ(reads[0].timeout, 0);

    EXPECT_EQ(Item(slot, 3), "SN-1");
    // A failure just before does not colour the answer.
    terminal.ScriptOnce(Op::Read, 242, Answer::Code(-3));
    EXPECT_EQ(TQ_GetRecordTime(slot, nullptr), -3);
    EXPECT_EQ(Item(slot, 1), "Model");

    // The slot keeps its device object, and the device its copy, across a
    // reconnect.
    TQ_DisConnect(slot);
    ASSERT_EQ(ConnectNet(), slot);
    EXPECT_EQ(Item(slot, 3), "SN-1");
    EXPECT_EQ(Reads(), 0u);

    // Another slot is another device object.
    int32_t other = ConnectNet();
    EXPECT_EQ(Item(other, 3), "SN-1");
    EXPECT_EQ(Reads(), 1u);
}

TEST_F(ProductDataTest, GuardAnswersBeforeAnyRead) {
    ConnectNet();
    EXPECT_EQ(TQ_GetProductData(1, 1, nullptr), -5);
    EXPECT_EQ(Item(5, 1), "<0>");
    EXPECT_TRUE(terminal.Calls().empty());
}

}  // namespace
}  // namespace qzr::test
