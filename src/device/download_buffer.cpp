/*
 * Keeps the block and its owner mark in step: Free clears both and Alloc replaces both, so the
 * mark of an earlier fill stops matching.
 */
#include "device/download_buffer.h"

namespace qzr {

uint8_t* DownloadBuffer::Alloc(int32_t size, BufferKind kind) {
    if (size <= 0) return nullptr;
    Free();
    if (!platform::AllocZeroedBlock(static_cast<size_t>(size), block_)) return nullptr;
    mark_ = BufferMark{kind, nextGeneration_++};
    return block_.data;
}

void DownloadBuffer::Free() {
    if (block_.handle) platform::FreeBlock(block_);
    block_ = platform::MemBlock{};
    mark_ = BufferMark{};
}

}  // namespace qzr
