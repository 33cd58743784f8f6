// A text result: the wide string by which a device operation hands text to
// its export. The holder owns it; storing a new text releases the old one.
#pragma once

#include <string>

#include "platform/platform.h"

namespace qzr {

class TextResult {
public:
    TextResult() = default;
    ~TextResult() { Release(); }
    TextResult(const TextResult&) = delete;
    TextResult& operator=(const TextResult&) = delete;

    // Throws std::bad_alloc, the old text released, when memory is short:
    // the guard then answers -9, never a success with an empty text.
    void Store(const std::u16string& text);
    // Widens 8-bit text through the boundary's code page.
    void StoreAnsi(const std::string& text);
    void Release();
    bool empty() const { return handle_ == nullptr; }
    platform::WideHandle handle() const { return handle_; }
    // The text in the 8-bit form of the exported boundary.
    std::string ToAnsi() const;

private:
    platform::WideHandle handle_ = nullptr;
};

// Copies `text` with its NUL into the host's buffer; the host sized it.
void CopyToHost(const std::string& text, char* buffer);

}  // namespace qzr
