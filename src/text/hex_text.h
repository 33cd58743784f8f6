// The hex text form of binary records: two lowercase digits and a space per
// byte on the way out; digit pairs of either case, anything else skipped, on
// the way in.
#pragma once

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

}  // namespace qzr
