// A table of calendar field sets and OLE Automation dates, made the same way
// on every platform, and a checksum per row of what the date conversion
// makes of it. The Linux build's checksums are the reference
// (tests/data/date_table.bin, written by qzr_write_date_table); every build
// must give the same ones, bit for bit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace qzr::test {

struct DateRow {
    bool isFields = false;
    platform::DateFields fields;  // when isFields
    double date = 0.0;            // otherwise
};

constexpr size_t kDateTableFieldSets = 100000;
constexpr size_t kDateTableDates = 20000;

// Field sets first, then dates; odd values on purpose (rolls of every unit,
// two-digit years, the ends of the range, fractions a hair off a second).
std::vector<DateRow> DateTableInputs();
// The row's input and the conversion's result, hashed.
uint32_t DateRowChecksum(const DateRow& row);
// What the conversion makes of the row, for a reader.
std::string DescribeDateRow(const DateRow& row);

}  // namespace qzr::test
