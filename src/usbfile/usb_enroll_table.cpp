/*
 * Maintains the hash index that lies behind the user records. Index puts a record number into the
 * first free slot from the hash of its enrollNumber, so the record must be filled in first. Find
 * walks the same slots; entries are never removed here, so a free slot proves the number absent.
 */
#include "usbfile/usb_enroll_table.h"

#include "device/wire.h"

namespace qzr::usbfile {
namespace {
// Spreads neighbouring numbers over the whole index.
size_t Hash(int32_t enrollNumber) {
    uint32_t h = static_cast<uint32_t>(enrollNumber);
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}
}  // namespace

int32_t BuiltTable::Find(int32_t enrollNumber, int32_t userCount) const {
    WireReader index(data_, size_);
    for (size_t i = Hash(enrollNumber), probes = 0; probes < kIndexSlots; ++i, ++probes) {
        int32_t record = index.I32(Slot(i));
        if (record == 0) return 0;
        // A record number beyond userCount is stepped over, not taken as free, because entries
        // further along the run may still match.
        if (record <= userCount && WireReader(Record(record), kUserRecordSize).I32(kRecEnrollNumber) == enrollNumber)
            return record;
    }
    return 0;
}

void BuiltTable::Index(int32_t record) {
    const int32_t enrollNumber = WireReader(Record(record), kUserRecordSize).I32(kRecEnrollNumber);
    WireWriter index(data_, size_);
    for (size_t i = Hash(enrollNumber), probes = 0; probes < kIndexSlots; ++i, ++probes) {
        if (WireReader(data_, size_).I32(Slot(i)) != 0) continue;
        index.I32(Slot(i), record);
        return;
    }
}

}  // namespace qzr::usbfile
