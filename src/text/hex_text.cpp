#include "text/hex_text.h"

#include <string>

namespace qzr {
namespace {
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

int32_t ParseHexText(const char* text, uint8_t* buffer, int32_t* capacity) {
    if (!text) return 0;
    int32_t stored = 0;
    for (size_t j = 0; text[j] != '\0';) {
        int high = HexValue(text[j]);
        if (high < 0) {
            ++j;
            continue;
        }
        if (capacity && stored >= *capacity) break;
        // The pair reads like strtoul: a lone digit before a non-digit
        // (the NUL included) counts by itself.
        int low = HexValue(text[j + 1]);
        buffer[stored++] = static_cast<uint8_t>(low < 0 ? high : high * 16 + low);
        j += text[j + 1] == '\0' ? 1 : 2;
    }
    if (capacity) *capacity = stored;
    return 1;
}

int32_t FormatHexText(TextResult* result, const uint8_t* bytes, int32_t length) {
    if (!result || length <= 0) return 0;
    static const char kDigits[] = "0123456789abcdef";
    std::u16string text;
    text.reserve(static_cast<size_t>(length) * 3);
    for (int32_t i = 0; i < length; ++i) {
        if (i) text.push_back(u' ');
        text.push_back(static_cast<char16_t>(kDigits[bytes[i] >> 4]));
        text.push_back(static_cast<char16_t>(kDigits[bytes[i] & 15]));
    }
    result->Store(text);
    return 1;
}

}  // namespace qzr
