// A text result: the text by which a device operation hands text to its
// export. The holder owns it; storing a new text releases the old one.
//
// Most texts are wide strings. Text that is ASCII (hex text, decimal
// numbers, plain user texts) reads the same in every code page, so it is
// kept in its 8-bit form, and hex text is kept as its bytes and written
// straight into the host's buffer: no wide step, and no copy of the text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/platform.h"

namespace qzr {

class TextResult {
public:
    TextResult() = default;
    ~TextResult() { Release(); }
    TextResult(const TextResult&) = delete;
    TextResult& operator=(const TextResult&) = delete;

    // Each Store throws std::bad_alloc, the old text released, when memory
    // is short: the guard then answers -9, never a success with an empty
    // text.
    void Store(const std::u16string& text);
    // Widens 8-bit text through the boundary's code page.
    void StoreAnsi(const std::string& text);
    // Text already in the boundary's 8-bit form that reads the same in
    // every code page: the characters 0 to 127 only.
    void StoreAscii(std::string text);
    // The hex text of `length` bytes (at least 1): returns where the caller
    // puts them, every one of them.
    uint8_t* StoreHexOf(size_t length);
    void Release();
    bool empty() const { return form_ == Form::None; }

    // The text in the 8-bit form of the exported boundary.
    std::string ToAnsi() const;
    // Turns a wide text into its 8-bit form, so that CopyTo cannot fail;
    // throws std::bad_alloc.
    void Narrow();
    // Copies the 8-bit form with its NUL into the host's buffer, which the
    // host sized. It cannot fail once Narrow() ran.
    void CopyTo(char* buffer) const;

private:
    enum class Form { None, Wide, Narrow, Hex };
    Form form_ = Form::None;
    platform::WideHandle handle_ = nullptr;
    std::string narrow_;
    std::unique_ptr<uint8_t[]> hex_;
    size_t hexLength_ = 0;
};

// Narrows `text` and copies it into the host's buffer.
void CopyToHost(TextResult& text, char* buffer);

}  // namespace qzr
