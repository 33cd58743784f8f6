// Download-buffer memory: calloc, whose large blocks come from fresh
// zero pages that cost nothing until they are touched.
#include <cstdlib>

#include "platform/platform.h"

namespace qzr::platform {

bool SystemAllocZeroedBlock(size_t size, MemBlock& out) {
    out = MemBlock{};
    if (size == 0) return false;
    void* p = std::calloc(size, 1);
    if (!p) return false;
    out.handle = p;
    out.data = static_cast<uint8_t*>(p);
    out.size = size;
    return true;
}

void FreeBlock(MemBlock& block) {
    std::free(block.handle);
    block = MemBlock{};
}

}  // namespace qzr::platform
