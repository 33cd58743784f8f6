#include "text/hex_text.h"

#include <array>
#include <cstring>

// x86 processors with byte shuffles (nearly all since 2006) write hex text
// with vector instructions, picked at run time; others use the table.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define QZR_HEX_VECTOR 1
#include <immintrin.h>
#else
#define QZR_HEX_VECTOR 0
#endif

namespace qzr {
namespace {
constexpr char kDigits[] = "0123456789abcdef";

// Each byte's two digits and a space, ready to be stored in one move.
constexpr std::array<std::array<char, 4>, 256> MakeHexGroups() {
    std::array<std::array<char, 4>, 256> groups{};
    for (int b = 0; b < 256; ++b) groups[b] = {kDigits[b >> 4], kDigits[b & 15], ' ', '\0'};
    return groups;
}
constexpr auto kHexGroups = MakeHexGroups();

// A character's digit value, -1 for anything that is not a hex digit.
constexpr std::array<int8_t, 256> MakeHexValues() {
    std::array<int8_t, 256> values{};
    for (int c = 0; c < 256; ++c) {
        values[c] = c >= '0' && c <= '9'   ? static_cast<int8_t>(c - '0')
                    : c >= 'a' && c <= 'f' ? static_cast<int8_t>(c - 'a' + 10)
                    : c >= 'A' && c <= 'F' ? static_cast<int8_t>(c - 'A' + 10)
                                           : int8_t{-1};
    }
    return values;
}
constexpr auto kHexValues = MakeHexValues();

int HexValue(char c) { return kHexValues[static_cast<unsigned char>(c)]; }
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

namespace {
// The groups of bytes[from] up to, not including, bytes[to], each with its
// space. Four bytes a store: the fourth is overwritten by the next group,
// so `out` needs one byte of room beyond the last group.
void WriteGroups(const uint8_t* bytes, size_t from, size_t to, char* out) {
    for (size_t i = from; i < to; ++i) std::memcpy(out + 3 * i, kHexGroups[bytes[i]].data(), 4);
}

// The last group: its two digits, and the NUL in place of its space.
void WriteLast(const uint8_t* bytes, size_t length, char* out) {
    char* last = out + 3 * (length - 1);
    std::memcpy(last, kHexGroups[bytes[length - 1]].data(), 2);
    last[2] = '\0';
}

#if QZR_HEX_VECTOR
// Sixteen bytes at a time into 48 characters, for the large enrollment
// blocks: the digits come from one table lookup per nibble, and the groups
// are spread out with their spaces by byte shuffles. Returns how many
// groups it wrote, always fewer than `count`.
__attribute__((target("ssse3"))) size_t WriteGroupsVector(const uint8_t* bytes, size_t count, char* out) {
    const __m128i digits =
        _mm_setr_epi8('0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b', 'c', 'd', 'e', 'f');
    const __m128i nibble = _mm_set1_epi8(15);
    // Where each output character comes from in the pairs of digits; -1
    // leaves a zero that the space mask fills.
    const __m128i from0 = _mm_setr_epi8(0, 1, -1, 2, 3, -1, 4, 5, -1, 6, 7, -1, 8, 9, -1, 10);
    const __m128i from1Low = _mm_setr_epi8(11, -1, 12, 13, -1, 14, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i from1High = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, 0, 1, -1, 2, 3, -1, 4, 5);
    const __m128i from2 = _mm_setr_epi8(-1, 6, 7, -1, 8, 9, -1, 10, 11, -1, 12, 13, -1, 14, 15, -1);
    const __m128i spaces0 = _mm_setr_epi8(0, 0, ' ', 0, 0, ' ', 0, 0, ' ', 0, 0, ' ', 0, 0, ' ', 0);
    const __m128i spaces1 = _mm_setr_epi8(0, ' ', 0, 0, ' ', 0, 0, ' ', 0, 0, ' ', 0, 0, ' ', 0, 0);
    const __m128i spaces2 = _mm_setr_epi8(' ', 0, 0, ' ', 0, 0, ' ', 0, 0, ' ', 0, 0, ' ', 0, 0, ' ');
    size_t i = 0;
    for (; i + 16 < count; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        const __m128i high = _mm_shuffle_epi8(digits, _mm_and_si128(_mm_srli_epi16(x, 4), nibble));
        const __m128i low = _mm_shuffle_epi8(digits, _mm_and_si128(x, nibble));
        const __m128i pairs0 = _mm_unpacklo_epi8(high, low), pairs1 = _mm_unpackhi_epi8(high, low);
        __m128i* to = reinterpret_cast<__m128i*>(out + 3 * i);
        _mm_storeu_si128(to, _mm_or_si128(_mm_shuffle_epi8(pairs0, from0), spaces0));
        _mm_storeu_si128(
            to + 1, _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(pairs0, from1Low), _mm_shuffle_epi8(pairs1, from1High)),
                                 spaces1));
        _mm_storeu_si128(to + 2, _mm_or_si128(_mm_shuffle_epi8(pairs1, from2), spaces2));
    }
    return i;
}

bool HasVectorShuffles() {
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}
#endif
}  // namespace

void WriteHexTextPlain(const uint8_t* bytes, size_t length, char* out) {
    if (length == 0) {
        *out = '\0';
        return;
    }
    WriteGroups(bytes, 0, length - 1, out);
    WriteLast(bytes, length, out);
}

void WriteHexText(const uint8_t* bytes, size_t length, char* out) {
#if QZR_HEX_VECTOR
    if (length > 16 && HasVectorShuffles()) {
        // The last group is always left to the plain code, which ends the
        // text within its room.
        size_t done = WriteGroupsVector(bytes, length - 1, out);
        WriteGroups(bytes, done, length - 1, out);
        WriteLast(bytes, length, out);
        return;
    }
#endif
    WriteHexTextPlain(bytes, length, out);
}

int32_t FormatHexText(TextResult* result, const uint8_t* bytes, int32_t length) {
    if (!result || length <= 0) return 0;
    std::memcpy(result->StoreHexOf(static_cast<size_t>(length)), bytes, static_cast<size_t>(length));
    return 1;
}

}  // namespace qzr
