// Refuses download-buffer allocations on cue: every one, or those of at least
// a given size.
#pragma once

#include <cstddef>

#include "platform/platform.h"

namespace qzr::test {

class RefuseAllocations {
public:
    explicit RefuseAllocations(size_t fromSize = 0) : fromSize_(fromSize) {
        seam_.refuse = [](void* self, size_t size) { return size >= static_cast<RefuseAllocations*>(self)->fromSize_; };
        seam_.context = this;
        platform::SetAllocSeam(&seam_);
    }
    ~RefuseAllocations() { platform::SetAllocSeam(nullptr); }
    RefuseAllocations(const RefuseAllocations&) = delete;
    RefuseAllocations& operator=(const RefuseAllocations&) = delete;

private:
    size_t fromSize_;
    platform::AllocSeam seam_;
};

}  // namespace qzr::test
