// The USB log file parser on arbitrary bytes, both kinds. Besides staying
// inside its buffers it must give exactly one record per line after the
// header (none without the kind's marker), in the record layout, and read
// a scrambled copy of a plain text as the text itself.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "usbfile/usb_log_parser.h"

namespace {
using qzr::usbfile::LogFileKind;

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

uint8_t Lower(uint8_t c) { return c >= 'A' && c <= 'Z' ? static_cast<uint8_t>(c + ('a' - 'A')) : c; }

bool StartsPlain(const std::vector<uint8_t>& text) {
    return !text.empty() && (Lower(text[0]) == 'n' || Lower(text[0]) == 'o');
}

std::vector<uint8_t> Scrambled(std::vector<uint8_t> text) {
    for (uint8_t& c : text) c ^= qzr::usbfile::kScrambleByte;
    return text;
}

// The records a text should give, worked out line by line from the text as
// a terminal means it: descrambled unless it starts plain, up to its first
// NUL. The header is the first line ended by CR LF; every line after it is
// a record, and so is the one right after it even when empty.
size_t ExpectedRecords(const std::vector<uint8_t>& bytes, LogFileKind kind) {
    std::vector<uint8_t> text = StartsPlain(bytes) || bytes.empty() ? bytes : Scrambled(bytes);
    size_t length = 0;
    while (length < text.size() && text[length] != 0) ++length;
    const char* marker = kind == LogFileKind::Super ? "mani" : "flag";
    bool marked = false;
    for (size_t at = 0; at + 4 <= length && at + 4 <= qzr::usbfile::kKindMarkerWindow && !marked; ++at) {
        marked = Lower(text[at]) == marker[0] && Lower(text[at + 1]) == marker[1] && Lower(text[at + 2]) == marker[2] &&
                 Lower(text[at + 3]) == marker[3];
    }
    if (!marked) return 0;
    size_t lineEnds = 0, lastEnd = 0;
    for (size_t i = 0; i + 1 < length; ++i) {
        if (text[i] == '\r' && text[i + 1] == '\n') {
            ++lineEnds;
            lastEnd = i + 2;
            ++i;
        }
    }
    if (lineEnds == 0) return 0;
    size_t lines = (lineEnds - 1) + (lastEnd < length ? 1 : 0);
    return lines == 0 ? 1 : lines;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> input(data, data + size);
    for (LogFileKind kind : {LogFileKind::General, LogFileKind::Super}) {
        const size_t recordSize = qzr::usbfile::LogFileRecordSize(kind);
        std::vector<uint8_t> records = qzr::usbfile::ParseLogFile(input.data(), input.size(), kind);
        Check(records.size() % recordSize == 0);
        Check(records.size() / recordSize == ExpectedRecords(input, kind));
        // Whatever the numbers, the reserved byte stays 0 and the time word
        // has bit 0 set and bit 1 clear.
        const size_t reserved = kind == LogFileKind::Super ? 8 : 4, timeWord = recordSize - 4;
        for (size_t at = 0; at < records.size(); at += recordSize)
            Check(records[at + reserved] == 0 && (records[at + timeWord] & 3) == 1);
        // Scrambling is undone only for a text that does not start plain,
        // and a scrambled plain text never starts plain.
        if (StartsPlain(input)) {
            std::vector<uint8_t> scrambled = Scrambled(input);
            Check(qzr::usbfile::ParseLogFile(scrambled.data(), scrambled.size(), kind) == records);
        }
    }
    return 0;
}
