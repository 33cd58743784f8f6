// The one download buffer of a device object. Every kind of download shares
// it and the last one wins, so each fill leaves an owner mark: the kind that
// filled it and a generation. A walk keeps the mark of its own fill and, when
// the buffer no longer carries it, knows that it has been taken over.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

namespace qzr {

enum class BufferKind : uint8_t {
    None,
    GeneralLog,   // a downloaded or file-loaded attendance log
    SuperLog,     // a downloaded or file-loaded management log
    UserList,     // the downloaded user list
    RecFileList,  // the recorded-file list
    UsbEnrollTable,
};

struct BufferMark {
    BufferKind kind = BufferKind::None;
    uint64_t generation = 0;
};

class DownloadBuffer {
public:
    DownloadBuffer() = default;
    ~DownloadBuffer() { Free(); }
    DownloadBuffer(const DownloadBuffer&) = delete;
    DownloadBuffer& operator=(const DownloadBuffer&) = delete;

    // A fresh zero-filled block of `size` bytes for `kind`; earlier contents
    // are never kept, so nothing is copied. A size of 0 or less gives null
    // and keeps what is there. A failed allocation leaves no buffer.
    uint8_t* Alloc(int32_t size, BufferKind kind);
    void Free();

    bool Holds(const BufferMark& mark) const {
        return block_.data && mark.kind == mark_.kind && mark.generation == mark_.generation;
    }
    BufferMark mark() const { return mark_; }
    uint8_t* data() const { return block_.data; }
    size_t size() const { return block_.size; }
    void* handle() const { return block_.handle; }

private:
    platform::MemBlock block_;
    BufferMark mark_;
    uint64_t nextGeneration_ = 1;
};

}  // namespace qzr
