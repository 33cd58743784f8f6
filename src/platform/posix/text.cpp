// UTF-8 is the 8-bit text here; text results are heap UTF-16 strings that
// carry their length in front, as automation strings do.
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/platform.h"

namespace qzr::platform {
namespace {
struct WideHeader {
    size_t length;
};
constexpr char16_t kReplacement = 0xFFFD;

// A handle is the address of the header, and the characters start straight after it. FreeWide
// therefore takes the handle, not the pointer that WideData gives.
char16_t* Chars(WideHandle h) { return reinterpret_cast<char16_t*>(static_cast<WideHeader*>(h) + 1); }
}  // namespace

WideHandle SystemAllocWide(const char16_t* text, size_t length) {
    // Keeps the size sum below from wrapping round; the 1 taken off is the room for the
    // terminator.
    if (length > (SIZE_MAX - sizeof(WideHeader)) / sizeof(char16_t) - 1) return nullptr;
    void* p = std::malloc(sizeof(WideHeader) + (length + 1) * sizeof(char16_t));
    if (!p) return nullptr;
    static_cast<WideHeader*>(p)->length = length;
    char16_t* chars = Chars(p);
    // An empty string copies nothing, so text may be null when length is 0.
    if (length) std::memcpy(chars, text, length * sizeof(char16_t));
    // The terminator is not part of the stored length, so the text may hold zeros of its own and
    // still be read as a plain C string.
    chars[length] = 0;
    return p;
}

void FreeWide(WideHandle handle) { std::free(handle); }

// A null handle reads as an empty string here and as length 0 in WideLength.
const char16_t* WideData(WideHandle handle) { return handle ? Chars(handle) : u""; }

size_t WideLength(WideHandle handle) { return handle ? static_cast<WideHeader*>(handle)->length : 0; }

std::u16string AnsiToWide(const char* text, size_t length) {
    std::u16string out;
    // Enough for any input: no sequence gives more UTF-16 units than it has bytes, the longest
    // being 4 bytes for 2 units.
    out.reserve(length);
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    size_t i = 0;
    while (i < length) {
        unsigned char c = s[i];
        uint32_t cp;
        size_t need;
        if (c < 0x80) {
            out.push_back(c);
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            need = 1;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            need = 2;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            need = 3;
        } else {
            // A stray continuation byte, or a lead byte of 0xF8 and up, costs one replacement and
            // one byte.
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        size_t j = 1;
        // Each continuation byte adds six bits: E2 82 AC starts as 0x02, becomes 0x82, then
        // 0x20AC, the euro sign. The loop stops at the end of the text or at a byte that does not
        // continue the sequence, leaving j at the number of bytes used.
        for (; j <= need && i + j < length && (s[i + j] & 0xC0) == 0x80; ++j) cp = (cp << 6) | (s[i + j] & 0x3F);
        // A longer form than the value needs is refused, as C0 80 is, which would decode to 0.
        bool overlong = (need == 1 && cp < 0x80) || (need == 2 && cp < 0x800) || (need == 3 && cp < 0x10000);
        // j <= need means the sequence was cut short. E2 82 41 gives one replacement for the first
        // two bytes, and 41 is then read afresh as "A".
        if (j <= need || overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(kReplacement);
            i += j;  // skip the lead byte and the continuation bytes seen
            continue;
        }
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600: the top ten bits, 0x3D, give D83D and the low ten, 0x200,
            // give DE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += j;
    }
    return out;
}

std::string WideToAnsi(const char16_t* text, size_t length) {
    std::string out;
    // Only a first guess, exact for ASCII; a unit can take up to three bytes, and the string grows
    // as needed.
    out.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        uint32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // The reverse of the split in AnsiToWide: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
            // 0x1F600. The second unit is used up here, hence the extra step of i.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = kReplacement;  // a lone surrogate has no UTF-8 form
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

}  // namespace qzr::platform
