// The hex text form of binary records: two lowercase digits and a space per
// byte on the way out; digit pairs of either case, anything else skipped, on
// the way in.
#pragma once

#include <cstddef>
#include <cstdint>

#include "text/text_result.h"

namespace qzr {

// Parses `text` into `buffer`. `capacity`, when given, holds on entry the
// bytes that `buffer` has room for and on return the bytes stored. Returns 0
// for a null text (capacity untouched), else 1. The host's text is only
// read, never written.
int32_t ParseHexText(const char* text, uint8_t* buffer, int32_t* capacity);

// Stores the hex text of `length` bytes in `result`. Returns 0, changing
// nothing, for a null result or a length of 0 or less; throws
// std::bad_alloc when memory is short.
int32_t FormatHexText(TextResult* result, const uint8_t* bytes, int32_t length);

// The room that the hex text of `length` bytes takes with its NUL: 3 per
// byte (the last byte's space is the NUL), 1 for no bytes.
constexpr size_t HexTextSize(size_t length) { return length ? 3 * length : 1; }
// Writes that text and its NUL to `out`, which has HexTextSize(length)
// bytes of room.
void WriteHexText(const uint8_t* bytes, size_t length, char* out);
// The same without vector instructions, which WriteHexText uses where the
// processor has them; tests hold the two against each other.
void WriteHexTextPlain(const uint8_t* bytes, size_t length, char* out);

}  // namespace qzr
