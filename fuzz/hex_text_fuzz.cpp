// The hex text parser on arbitrary text. The first two input bytes are the
// capacity (16-bit, so 0 and negative rooms come up often) and the buffer
// has exactly that room, on the heap where the sanitizer sees an overrun;
// the rest is the text, ended by a NUL. The capacity only cuts what a parse
// without one stores, and what FormatHexText makes of the bytes parses
// back to the same bytes.
//
// The same text also goes through the text results and the boundary's
// conversions: 8-bit text that is sound UTF-8 comes back byte for byte,
// anything else comes back as sound UTF-8 that converts to itself again;
// UTF-16 text (the input's bytes taken in pairs) without lone surrogates
// comes back unit for unit; what reaches the host's buffer is the text and
// its NUL.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "platform/platform.h"
#include "text/hex_text.h"
#include "text/text_result.h"

namespace {
void Check(bool ok) {
    if (!ok) __builtin_trap();
}

// Shortest forms only, no surrogates, nothing past U+10FFFF.
bool SoundUtf8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        size_t need = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 9;
        if (need == 9 || i + need >= s.size() + (need ? 0 : 1)) return false;
        uint32_t cp = need ? c & (0x3F >> need) : c;
        for (size_t j = 1; j <= need; ++j) {
            const auto d = static_cast<unsigned char>(s[i + j]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        static const uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
        if (cp < kLeast[need] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += need + 1;
    }
    return true;
}

bool LoneSurrogate(const std::u16string& w) {
    for (size_t i = 0; i < w.size(); ++i) {
        if (w[i] >= 0xD800 && w[i] <= 0xDBFF && i + 1 < w.size() && w[i + 1] >= 0xDC00 && w[i + 1] <= 0xDFFF)
            ++i;
        else if (w[i] >= 0xD800 && w[i] <= 0xDFFF)
            return true;
    }
    return false;
}

void Texts(const uint8_t* data, size_t size, const std::string& text) {
    qzr::TextResult result;
    result.StoreAnsi(text);
    const std::string back = result.ToAnsi();
    Check(SoundUtf8(back));
    if (SoundUtf8(text)) Check(back == text);
    qzr::TextResult again;
    again.StoreAnsi(back);
    Check(again.ToAnsi() == back);

    std::u16string wide;
    for (size_t i = 0; i + 1 < size; i += 2) wide.push_back(static_cast<char16_t>(data[i] | data[i + 1] << 8));
    qzr::TextResult w;
    w.Store(wide);
    const std::string narrow = w.ToAnsi();
    Check(SoundUtf8(narrow));
    if (!LoneSurrogate(wide) && wide.find(u'\0') == std::u16string::npos)
        Check(qzr::platform::AnsiToWide(narrow.data(), narrow.size()) == wide);

    std::unique_ptr<char[]> host(new char[back.size() + 1]);
    qzr::CopyToHost(result, host.get());
    Check(std::memcmp(host.get(), back.c_str(), back.size() + 1) == 0);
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
    Texts(data + 2, size - 2, std::string(text.get(), textLength));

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
        // What reaches the host's buffer is that text, within the 3N bytes
        // hosts give it.
        std::unique_ptr<char[]> host(new char[static_cast<size_t>(stored) * 3]);
        qzr::CopyToHost(formatted, host.get());
        Check(std::memcmp(host.get(), hex.c_str(), hex.size() + 1) == 0);
        std::unique_ptr<uint8_t[]> back(new uint8_t[static_cast<size_t>(stored)]);
        int32_t again = stored;
        Check(qzr::ParseHexText(hex.c_str(), back.get(), &again) == 1);
        Check(again == stored);
        Check(std::memcmp(back.get(), buffer.get(), static_cast<size_t>(stored)) == 0);
    }
    return 0;
}
