// Download-buffer memory: a zero-initialised global memory block, locked
// while it is in use.
#include <windows.h>

#include "platform/platform.h"

namespace qzr::platform {

bool SystemAllocZeroedBlock(size_t size, MemBlock& out) {
    out = MemBlock{};
    if (size == 0) return false;
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    if (!h) return false;
    void* p = GlobalLock(h);
    if (!p) {
        GlobalFree(h);
        return false;
    }
    out.handle = h;
    out.data = static_cast<uint8_t*>(p);
    out.size = size;
    return true;
}

void FreeBlock(MemBlock& block) {
    if (block.handle) {
        GlobalUnlock(static_cast<HGLOBAL>(block.handle));
        GlobalFree(static_cast<HGLOBAL>(block.handle));
    }
    block = MemBlock{};
}

}  // namespace qzr::platform
