// Every build converts every row of the date table as the Linux build did.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "support/date_table.h"

namespace qzr::test {
namespace {

std::vector<uint32_t> Reference() {
    std::ifstream in(QZR_TEST_DATA_DIR "/date_table.bin", std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<uint32_t> sums;
    // Each checksum is four bytes, lowest first. The top byte is widened to unsigned before its
    // shift, since a value of 128 or more would reach the sign bit of an int.
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4)
        sums.push_back(bytes[i] | bytes[i + 1] << 8 | bytes[i + 2] << 16 | static_cast<uint32_t>(bytes[i + 3]) << 24);
    return sums;
}

TEST(DateTable, EveryRowConvertsAsOnLinux) {
    const std::vector<DateRow> rows = DateTableInputs();
    const std::vector<uint32_t> reference = Reference();
    // A file that cannot be opened gives an empty vector, which stops the test here instead of
    // comparing nothing.
    ASSERT_EQ(reference.size(), kDateTableFieldSets + kDateTableDates);
    ASSERT_EQ(rows.size(), reference.size());
    size_t differ = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (DateRowChecksum(rows[i]) == reference[i]) continue;
        // Rows past the twentieth are still counted, just no longer described.
        if (++differ <= 20) ADD_FAILURE() << "row " << i << ": " << DescribeDateRow(rows[i]);
    }
    EXPECT_EQ(differ, 0u) << "rows that convert otherwise than on Linux";
}

}  // namespace
}  // namespace qzr::test
