// The USB enrollment file reader on arbitrary bytes, with a table allocator
// of its own: zeroed memory, and no room above a cap, so that a file that
// claims a huge user count ends in the reader's out-of-memory path and not
// in the fuzzer's. Besides staying inside the table, the reader must give
// one of its three results, count at most 13 entries per user, and leave a
// whole table only for a file that held every user block. A table it read
// whole, written out as the library writes a file and read again, comes
// back the same, entry for entry.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "device/wire.h"
#include "ops/enroll_records.h"
#include "qzrattend_result.h"
#include "usbfile/usb_enroll_format.h"

namespace {
using namespace qzr::usbfile;

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

constexpr int32_t kMostTableBytes = 64 << 20;
// Ten templates, two values and backup 12.
constexpr int64_t kMostEntriesPerUser = qzr::enroll::kTemplateCount + 3;

class CappedAllocator final : public TableAllocator {
public:
    uint8_t* Allocate(int32_t size) override {
        ++calls;
        if (size < 1 || size > kMostTableBytes) return nullptr;
        return static_cast<uint8_t*>(std::calloc(static_cast<size_t>(size), 1));
    }
    int calls = 0;
};

// Counts the reads that found less than they asked for.
class CountingSource final : public ByteSource {
public:
    CountingSource(const uint8_t* data, size_t size) : inner_(data, size) {}
    size_t Read(uint8_t* out, size_t length) override {
        const size_t n = inner_.Read(out, length);
        if (n < length) ++shortReads;
        return n;
    }
    int shortReads = 0;

private:
    MemorySource inner_;
};

// The file that the library's writer makes of a table: the count, then
// each user's header and its present blocks at their full sizes.
std::vector<uint8_t> WriteTable(const uint8_t* table, int32_t users) {
    std::vector<uint8_t> file(kUserCountSize);
    qzr::WireWriter(file.data(), file.size()).I32(0, users);
    for (int32_t i = 1; i <= users; ++i) {
        const uint8_t* record = table + RecordOffset(i);
        qzr::WireReader rec(record, kUserRecordSize);
        uint8_t header[kUserHeaderSize];
        BuildUserHeader(record, i, header);
        file.insert(file.end(), header, header + sizeof header);
        for (int32_t n = 0; n < qzr::enroll::kTemplateCount; ++n)
            if (rec.U32(TemplatePresenceField(n)) != 0)
                file.insert(file.end(), record + TemplateSlot(n),
                            record + TemplateSlot(n) + qzr::enroll::kTemplateSize);
        if (rec.U32(kRecBackup12Presence) != 0)
            file.insert(file.end(), record + kBackup12Slot, record + kBackup12Slot + qzr::enroll::kBackup12Size);
    }
    return file;
}

// Two records hold the same user: the same bytes, but for the presence
// fields, which the file turns into offsets; only whether they are set counts.
bool SameRecord(const uint8_t* a, const uint8_t* b) {
    qzr::WireReader ra(a, kUserRecordSize), rb(b, kUserRecordSize);
    auto presence = [](size_t at) {
        return at == kRecBackup12Presence ||
               (at >= kRecTemplatePresence && at < TemplatePresenceField(qzr::enroll::kTemplateCount));
    };
    for (size_t at = 0; at < kRecordHeaderSize; at += 4) {
        if (presence(at)) {
            if ((ra.U32(at) != 0) != (rb.U32(at) != 0)) return false;
        } else if (std::memcmp(a + at, b + at, 4) != 0) {
            return false;
        }
    }
    return std::memcmp(a + kRecordHeaderSize, b + kRecordHeaderSize, kUserRecordSize - kRecordHeaderSize) == 0;
}

// Only users the file holds whole come back whole, so the round trip is
// kept to small tables.
constexpr int32_t kMostRoundTripUsers = 16;

void RoundTrip(const EnrollFileRead& read, bool cut) {
    const std::vector<uint8_t> file = WriteTable(read.table, read.userCount);
    MemorySource source(file.data(), file.size());
    CappedAllocator allocator;
    EnrollFileRead again = ReadEnrollFile(source, allocator);
    Check(again.result == QZR_OK && again.userCount == read.userCount);
    // A backup-12 block that the first file cut short is whole now, and
    // counts; nothing else may change.
    Check(again.entryCount == read.entryCount || (cut && again.entryCount == read.entryCount + 1));
    for (int32_t i = 1; i <= read.userCount; ++i)
        Check(SameRecord(read.table + RecordOffset(i), again.table + RecordOffset(i)));
    std::free(again.table);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CountingSource source(data, size);
    CappedAllocator allocator;
    EnrollFileRead read = ReadEnrollFile(source, allocator);

    const int32_t claimed = size >= kUserCountSize ? qzr::WireReader(data, size).I32(0) : 0;
    Check(read.result == QZR_OK || read.result == QZR_E_BAD_DATA || read.result == QZR_E_NO_MEMORY);
    Check(read.userCount == claimed);
    Check(allocator.calls <= 1);
    // No users, or a count no table can hold, is refused before any room is
    // asked for.
    if (claimed == 0) Check(read.result == QZR_E_BAD_DATA && !read.table);
    if (claimed < 0) Check(read.result == QZR_E_NO_MEMORY && !read.table && allocator.calls == 0);
    if (read.result == QZR_E_NO_MEMORY) Check(!read.table);
    if (read.result != QZR_E_NO_MEMORY && claimed != 0) Check(read.table != nullptr);
    Check(read.entryCount >= 0);
    Check(read.entryCount <= kMostEntriesPerUser * (claimed > 0 ? claimed : 0));
    if (read.result == QZR_OK) {
        // Every user block has at least its header, and its record holds
        // the user's number, which is never 0.
        Check(static_cast<int64_t>(size) >=
              static_cast<int64_t>(kUserCountSize) + static_cast<int64_t>(kUserHeaderSize) * claimed);
        for (int32_t record = 1; record <= claimed; ++record) {
            qzr::WireReader rec(read.table + RecordOffset(record), kUserRecordSize);
            Check(rec.I32(kRecEnrollNumber) != 0);
        }
        if (claimed <= kMostRoundTripUsers) RoundTrip(read, source.shortReads > 0);
    }
    std::free(read.table);
    return 0;
}
