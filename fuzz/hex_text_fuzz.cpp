// The hex text parser on arbitrary text. The first two input bytes are the
// capacity (16-bit, so 0 and negative rooms come up often) and the buffer
// has exactly that room, on the heap where the sanitizer sees an overrun;
// the rest is the text, ended by a NUL. The capacity only cuts what a parse
// without one stores, and what FormatHexText makes of the bytes parses
// back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "text/hex_text.h"
#include "text/text_result.h"

namespace {
void Check(bool ok) {
    if (!ok) __builtin_trap();
}

std::unique_ptr<uint8_t[]> Room(size_t size) { return std::unique_ptr<uint8_t[]>(new uint8_t[size ? size : 1]); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const int32_t capacity = static_cast<int16_t>(data[0] | (data[1] << 8));
    std::unique_ptr<char[]> text(new char[size - 1]);
    std::memcpy(text.get(), data + 2, size - 2);
    text[size - 2] = '\0';
    const size_t textLength = std::strlen(text.get());

    // Without a capacity the caller vouches for the room; a byte takes at
    // least one character of the text.
    // With room for the whole text it stores the same, and says how much.
    std::unique_ptr<uint8_t[]> unbounded = Room(textLength);
    Check(qzr::ParseHexText(text.get(), unbounded.get(), nullptr) == 1);
    std::unique_ptr<uint8_t[]> all = Room(textLength);
    int32_t total = static_cast<int32_t>(textLength);
    Check(qzr::ParseHexText(text.get(), all.get(), &total) == 1);
    Check(total >= 0 && static_cast<size_t>(total) <= textLength);
    Check(std::memcmp(unbounded.get(), all.get(), static_cast<size_t>(total)) == 0);

    const size_t room = capacity > 0 ? static_cast<size_t>(capacity) : 0;
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[room]);
    int32_t stored = capacity;
    Check(qzr::ParseHexText(text.get(), buffer.get(), &stored) == 1);
    Check(stored >= 0 && static_cast<size_t>(stored) <= room);
    Check(stored == (total < static_cast<int32_t>(room) ? total : static_cast<int32_t>(room)));
    Check(std::memcmp(buffer.get(), all.get(), static_cast<size_t>(stored)) == 0);

    if (stored > 0) {
        qzr::TextResult formatted;
        Check(qzr::FormatHexText(&formatted, buffer.get(), stored) == 1);
        const std::string hex = formatted.ToAnsi();
        Check(hex.size() == static_cast<size_t>(stored) * 3 - 1);
        std::unique_ptr<uint8_t[]> back(new uint8_t[static_cast<size_t>(stored)]);
        int32_t again = stored;
        Check(qzr::ParseHexText(hex.c_str(), back.get(), &again) == 1);
        Check(again == stored);
        Check(std::memcmp(back.get(), buffer.get(), static_cast<size_t>(stored)) == 0);
    }
    return 0;
}
