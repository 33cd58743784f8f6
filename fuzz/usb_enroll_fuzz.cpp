// The USB enrollment file reader on arbitrary bytes, with a table allocator
// of its own: zeroed memory, and no room above a cap, so that a file that
// claims a huge user count ends in the reader's out-of-memory path and not
// in the fuzzer's. Besides staying inside the table, the reader must give
// one of its three results, count at most 13 entries per user, and leave a
// whole table only for a file that held every user block.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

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
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MemorySource source(data, size);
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
    }
    std::free(read.table);
    return 0;
}
