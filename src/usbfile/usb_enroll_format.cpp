/*
 * Turns the bytes of an enrollment file into table records, and a table record back into a user
 * header for the file. Reading takes the user count, gets one table for that many users, then
 * fills one record per user block in file order and counts entries on the way. The reader finds
 * blocks by their order, templates ascending and then backup 12, and uses the stored offsets just
 * as presence flags.
 */
#include "usbfile/usb_enroll_format.h"

#include <cstring>
#include <limits>

#include "device/wire.h"
#include "qzrattend_result.h"

namespace qzr::usbfile {
namespace {
using namespace enroll;

// 2147483647 / 25884 gives 82965 users, the most whose table size still fits an int32_t.
constexpr int32_t kMostUsers = std::numeric_limits<int32_t>::max() / static_cast<int32_t>(kUserRecordSize);

// One user block into `record`: false when the block fails.
bool ReadUserBlock(ByteSource& source, int32_t ordinal, uint8_t* record, int32_t& entries) {
    uint8_t header[kUserHeaderSize];
    if (source.Read(header, sizeof header) != sizeof header) return false;
    WireReader in(header, sizeof header);
    const int32_t enrollNumber = in.I32(kUhRecordHeader + kRecEnrollNumber);
    const uint16_t templateSize = in.U16(kUhTemplateSize);
    const uint16_t backup12Size = in.U16(kUhBackup12Size);
    // The size limits keep the reads below inside their slots. A non-zero enroll number also means
    // that a slot left zero can't match and be counted.
    if (in.U16(kUhMark) != kUserHeaderMark || in.U16(kUhBlockSize) == 0 || in.I32(kUhOrdinal) != ordinal ||
        enrollNumber == 0 || templateSize > kTemplateSize || backup12Size > kBackup12Size)
        return false;

    WireWriter out(record, kUserRecordSize);
    out.Bytes(0, header + kUhRecordHeader, kRecordHeaderSize);
    WireReader rec(record, kUserRecordSize);
    if (rec.I32(kRecValue10) != 0) ++entries;
    if (rec.I32(kRecValue11) != 0) ++entries;
    // The block size is not trusted: the presence fields say what follows.
    for (int32_t n = 0; n < kTemplateCount; ++n) {
        if (rec.U32(TemplatePresenceField(n)) == 0) continue;
        // A size below 816 fills the front of the slot and leaves the rest zero, as allocated.
        if (source.Read(record + TemplateSlot(n), templateSize) != templateSize) return false;
        WireReader slot(record + TemplateSlot(n), kTemplateSize);
        // The file counts templates from 1.
        if (slot.I32(kBlockEnrollNumber) == enrollNumber && slot.U16(kTemplateIndexWord) == n + 1) ++entries;
    }
    if (rec.U32(kRecBackup12Presence) != 0) {
        // A short backup-12 block is only left uncounted.
        bool whole = source.Read(record + kBackup12Slot, backup12Size) == backup12Size;
        WireReader slot(record + kBackup12Slot, kBackup12Size);
        if (whole && slot.I32(kBlockEnrollNumber) == enrollNumber) ++entries;
    }
    // Still true after a short backup-12 block; the data has ended there, so a further user would
    // fail at its header.
    return true;
}
}  // namespace

size_t MemorySource::Read(uint8_t* out, size_t length) {
    // at_ never passes size_, so the subtraction can't wrap.
    size_t n = length < size_ - at_ ? length : size_ - at_;
    if (n) std::memcpy(out, data_ + at_, n);
    at_ += n;
    return n;
}

EnrollFileRead ReadEnrollFile(ByteSource& source, TableAllocator& allocator) {
    EnrollFileRead read;
    uint8_t count[kUserCountSize];
    int32_t users = 0;
    // A count cut short leaves users at 0 and fails like a stored zero.
    if (source.Read(count, sizeof count) == sizeof count) users = WireReader(count, sizeof count).I32(0);
    if (users == 0) {
        read.result = QZR_E_BAD_DATA;
        return read;
    }
    read.userCount = users;
    // A count below 1, or one whose table no 32-bit size can hold, gets no room.
    if (users < 0 || users > kMostUsers) {
        read.result = QZR_E_NO_MEMORY;
        return read;
    }
    read.table = allocator.Allocate(users * static_cast<int32_t>(kUserRecordSize));
    if (!read.table) {
        read.result = QZR_E_NO_MEMORY;
        return read;
    }
    for (int32_t i = 1; i <= users; ++i) {
        // The first bad block ends the read, but the table stays in the result, and the caller has
        // to release it.
        if (!ReadUserBlock(source, i, read.table + RecordOffset(i), read.entryCount)) {
            read.result = QZR_E_BAD_DATA;
            break;
        }
    }
    return read;
}

uint16_t BuildUserHeader(const uint8_t* record, int32_t ordinal, uint8_t (&header)[kUserHeaderSize]) {
    std::memset(header, 0, sizeof header);
    WireReader rec(record, kUserRecordSize);
    WireWriter out(header, sizeof header);
    out.U16(kUhMark, kUserHeaderMark);
    out.I32(kUhOrdinal, ordinal);
    out.U16(kUhTemplateSize, kTemplateSize);
    out.U16(kUhBackup12Size, kBackup12Size);
    rec.Bytes(0, header + kUhRecordHeader, kRecordHeaderSize);
    // In the file a presence field holds the block's offset within the
    // user block.
    uint32_t offset = kUserHeaderSize;
    for (int32_t n = 0; n < kTemplateCount; ++n) {
        if (rec.U32(TemplatePresenceField(n)) == 0) continue;
        // With templates 0 and 3 and backup 12 present, the offsets are 232, 1048 and 1864, and
        // the block size is 19384.
        out.U32(kUhRecordHeader + TemplatePresenceField(n), offset);
        offset += kTemplateSize;
    }
    if (rec.U32(kRecBackup12Presence) != 0) {
        out.U32(kUhRecordHeader + kRecBackup12Presence, offset);
        offset += kBackup12Size;
    }
    // With every block present the size is 25912, which fits 16 bits.
    out.U16(kUhBlockSize, static_cast<uint16_t>(offset));
    return static_cast<uint16_t>(offset);
}

}  // namespace qzr::usbfile
