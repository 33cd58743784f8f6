// The USB enrollment file and the enrollment table that it is read into or
// written from. The file is a 32-bit user count and one block per user: a
// 232-byte user header, the present templates (backup order 0 to 9), then
// the backup-12 block when present. In the table every user has a record of
// fixed size with a slot for each block.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ops/enroll_records.h"

namespace qzr::usbfile {

// ---- A user record of the table -------------------------------------------
// The 204-byte record header, which is also the middle of the file's user
// header; offsets from its own start.
constexpr size_t kRecordHeaderSize = 204;
constexpr size_t kRecEnrollNumber = 0;
constexpr size_t kRecCreated = 4;  // 1 for a user the library creates
constexpr size_t kRecMarker = 8;   // 16-bit, 1 for a user the library creates
constexpr size_t kRecValue10 = 12;
constexpr size_t kRecValue11 = 16;
constexpr size_t kRecBackup12Presence = 20;
constexpr size_t kRecTemplatePresence = 24;  // ten 32-bit fields, template n at + 4n
constexpr size_t kRecUserText = 68;          // UTF-16
constexpr size_t kRecCreatedFlag = 132;      // 1 for a user the library creates
constexpr int32_t kUserTextUnitsStored = 6;
constexpr int32_t kUserTextUnitsHandedOut = 8;

constexpr size_t kTemplateSlot = kRecordHeaderSize;  // template n at + 816n
constexpr size_t kBackup12Slot = kTemplateSlot + enroll::kTemplateCount * enroll::kTemplateSize;
constexpr size_t kUserRecordSize = kBackup12Slot + enroll::kBackup12Size;
static_assert(kUserRecordSize == 25884, "a user record holds every slot");

inline size_t TemplatePresenceField(int32_t n) { return kRecTemplatePresence + 4 * static_cast<size_t>(n); }
inline size_t TemplateSlot(int32_t n) { return kTemplateSlot + enroll::kTemplateSize * static_cast<size_t>(n); }
inline size_t RecordOffset(int32_t record) { return static_cast<size_t>(record - 1) * kUserRecordSize; }

// ---- The file -------------------------------------------------------------
constexpr size_t kUserCountSize = 4;
constexpr size_t kUserHeaderSize = 232;
constexpr size_t kUhMark = 0;          // 16-bit, 1
constexpr size_t kUhBlockSize = 2;     // 16-bit, the whole user block
constexpr size_t kUhOrdinal = 4;       // 1-based position in the file
constexpr size_t kUhTemplateSize = 8;  // 16-bit, bytes per present template
constexpr size_t kUhBackup12Size = 10;
constexpr size_t kUhRecordHeader = 12;
constexpr uint16_t kUserHeaderMark = 1;

// ---- Reading --------------------------------------------------------------
// Where the reader takes the file's bytes from.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Up to `length` bytes into `out`; fewer only where the data ends.
    virtual size_t Read(uint8_t* out, size_t length) = 0;
};

class MemorySource final : public ByteSource {
public:
    MemorySource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    size_t Read(uint8_t* out, size_t length) override;

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// Gives zero-filled room for the table, or null.
class TableAllocator {
public:
    virtual ~TableAllocator() = default;
    virtual uint8_t* Allocate(int32_t size) = 0;
};

struct EnrollFileRead {
    // 1; -4 for a missing or zero user count or a user block that fails;
    // -9 when the table got no room.
    int32_t result = 1;
    int32_t userCount = 0;   // as the file claims it, once read
    int32_t entryCount = 0;  // enrollment entries found
    uint8_t* table = nullptr;
};

// Reads a whole file, user block by user block, straight into a table of
// userCount records. Touches nothing but the source, the allocator and the
// table it was given, so it serves tests and fuzzers as it is.
EnrollFileRead ReadEnrollFile(ByteSource& source, TableAllocator& allocator);

// ---- Writing --------------------------------------------------------------
// The user header of a table record for the file: the record header with
// its presence fields turned into offsets within the user block. Returns the
// block's size.
uint16_t BuildUserHeader(const uint8_t* record, int32_t ordinal, uint8_t (&header)[kUserHeaderSize]);

}  // namespace qzr::usbfile
