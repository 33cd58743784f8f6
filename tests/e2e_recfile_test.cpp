// Recorded files, the record-time block and product data, end to end over
// every link.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e_support/e2e_fixture.h"
#include "qzrattend.h"

namespace qzr::e2e {
namespace {

// Reads recorded files, the 32-byte record-time block and the product texts, and compares them
// with what the terminal holds. A file is named by its date and minute and fetched in blocks of
// 51200 bytes, counted from 0. The product texts are kept after the first good read, so the order
// of fault, reads and change in the last test matters.
class RecFile : public E2eTest {};

TEST_P(RecFile, FilesAreListedMeasuredAndFetchedBlockByBlock) {
    int t = NewTerminal();
    int32_t slot = Connect(t);
    ASSERT_GE(slot, 1);
    std::vector<char> list(5001);
    EXPECT_EQ(TQ_GetAllRecFileName(slot, list.data()), 1);
    EXPECT_STREQ(list.data(), "2024-05-06 07:08 60000\r\n");
    int32_t size = 0;
    EXPECT_EQ(TQ_GetRecFileSize(slot, 2024, 5, 6, 7, 8, &size), 1);
    EXPECT_EQ(size, 60000);
    std::vector<uint8_t> block(51200);
    int32_t got = 0;
    EXPECT_EQ(TQ_GetRecFileData(slot, 0, 2024, 5, 6, 7, 8, block.data(), &got), 1);
    EXPECT_EQ(got, 51200);
    EXPECT_EQ(block[51199], static_cast<uint8_t>(51199 * 7));
    // The last block: what is left of the file, then zeros.
    EXPECT_EQ(TQ_GetRecFileData(slot, 1, 2024, 5, 6, 7, 8, block.data(), &got), 1);
    EXPECT_EQ(block[0], static_cast<uint8_t>(51200 * 7));
    // Byte n of the file is n * 7 cut to eight bits. Block 1 starts at 51200, so the file's last
    // byte, 59999, lands at 8799.
    EXPECT_EQ(block[8799], static_cast<uint8_t>(59999 * 7));
    // The buffer is reused: block 0 left 160 here (8800 * 7 mod 256), so the 0 shows that the tail
    // was overwritten.
    EXPECT_EQ(block[8800], 0);
    // Block 2 would start at 102400, past the end, and is refused instead of coming back empty.
    EXPECT_EQ(TQ_GetRecFileData(slot, 2, 2024, 5, 6, 7, 8, block.data(), &got), QZR_E_WRITE_REFUSED);
    EXPECT_EQ(TQ_GetRecFileSize(slot, 2024, 5, 6, 7, 9, &size), QZR_E_WRITE_REFUSED);
}

TEST_P(RecFile, RecordTimeBlock) {
    int t = NewTerminal();
    int32_t slot = Connect(t);
    ASSERT_GE(slot, 1);
    uint8_t block[32];
    EXPECT_EQ(TQ_GetRecordTime(slot, block), 1);
    EXPECT_EQ(block[31], 0xBF);
    for (uint8_t& b : block) b = 0x42;
    EXPECT_EQ(TQ_SetRecordTime(slot, block), 1);
    EXPECT_EQ(Get(t, "/recordTime").substr(0, 5), "\"4242");
    EXPECT_EQ(TQ_SetRecordTimeWithString(slot, "01 02"), 1);
    std::vector<char> text(200);
    char* out = text.data();
    EXPECT_EQ(TQ_GetRecordTimeWithString(slot, &out), 1);
    // The text gave only two bytes; the third reads 00, not the 42 written before, so a short text
    // does not keep old bytes.
    EXPECT_EQ(std::string(text.data(), 9), "01 02 00 ");
}

TEST_P(RecFile, ProductDataIsReadOnceAndServedItemByItem) {
    int t = NewTerminal();
    int32_t slot = Connect(t);
    ASSERT_GE(slot, 1);
    const char* expected[] = {"QZR-T100",    "20240506",    "Terminal", "1.2.3",
                              "Fingerprint", "Serial 0001", "Build 42", "Made to test"};
    Fault(t, R"({"kind":"badProduct","times":1})");
    char text[256];
    EXPECT_EQ(TQ_GetProductData(slot, 1, text), QZR_E_BAD_DATA);
    // The damaged answer was not kept: the first call here asks again and succeeds, as the fault
    // was set for one time.
    for (int item = 1; item <= 8; ++item) {
        EXPECT_EQ(TQ_GetProductData(slot, item, text), 1) << item;
        EXPECT_STREQ(text, expected[item - 1]) << item;
    }
    // Held by the device object: the terminal is not asked again.
    Set(t, "/product/number", "0");
    EXPECT_EQ(TQ_GetProductData(slot, 2, text), 1);
    EXPECT_STREQ(text, "20240506");
}

INSTANTIATE_TEST_SUITE_P(Links, RecFile, ::testing::Values(Via::Tcp, Via::Serial, Via::Usb), ViaName);

}  // namespace
}  // namespace qzr::e2e
