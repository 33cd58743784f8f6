// The enrollment table built by sets: room for 10000 user records, in the
// order the users were added, and behind them an index by enrollNumber so
// that finding a user stays cheap however many there are. The index lives
// in the same zero-filled buffer, so a new table starts with an empty one.
#pragma once

#include <cstddef>
#include <cstdint>

#include "usbfile/usb_enroll_format.h"

namespace qzr::usbfile {

constexpr int32_t kMaxTableUsers = 10000;
constexpr size_t kTableRecordsSize = kMaxTableUsers * kUserRecordSize;
static_assert(kTableRecordsSize == 258840000, "10000 user records");
// Open addressing with linear probing; a slot holds a record number, 0 when
// free. A power of two well above 10000 keeps the probe runs short.
constexpr size_t kIndexSlots = 16384;
constexpr size_t kBuiltTableSize = kTableRecordsSize + kIndexSlots * 4;

class BuiltTable {
public:
    BuiltTable(uint8_t* data, size_t size) : data_(data), size_(size) {}

    // The record number of `enrollNumber` among the first `userCount`
    // records, or 0.
    int32_t Find(int32_t enrollNumber, int32_t userCount) const;
    // Enters record `record` under the enrollNumber that it holds.
    void Index(int32_t record);
    uint8_t* Record(int32_t record) const { return data_ + RecordOffset(record); }

private:
    size_t Slot(size_t i) const { return kTableRecordsSize + 4 * (i & (kIndexSlots - 1)); }
    uint8_t* data_;
    size_t size_;
};

}  // namespace qzr::usbfile
