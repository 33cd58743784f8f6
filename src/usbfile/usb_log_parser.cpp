#include "usbfile/usb_log_parser.h"

#include <cstring>

#include "device/wire.h"
#include "ops/log_record.h"

namespace qzr::usbfile {
namespace {
// The runs of digits of a line that count; later ones are ignored.
constexpr int kNumbersPerLine = 16;
constexpr size_t kSpareRecords = 10;

using Numbers = uint32_t[kNumbersPerLine];

uint8_t Lower(uint8_t c) { return c >= 'A' && c <= 'Z' ? static_cast<uint8_t>(c + ('a' - 'A')) : c; }

// The text ends at its first NUL.
size_t TextLength(const uint8_t* text, size_t length) {
    const void* nul = length ? std::memchr(text, 0, length) : nullptr;
    return nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - text) : length;
}

// The CR of the first CR LF in [p, end), or null. Only CR LF ends a line: a
// lone CR or LF is an ordinary character.
const uint8_t* FindCrLf(const uint8_t* p, const uint8_t* end) {
    while (p < end) {
        const auto* lf = static_cast<const uint8_t*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
        if (!lf) return nullptr;
        if (lf > p && lf[-1] == '\r') return lf - 1;
        p = lf + 1;
    }
    return nullptr;
}

bool HasMarker(const uint8_t* text, size_t textLength, LogFileKind kind) {
    const char* marker = kind == LogFileKind::Super ? "mani" : "flag";
    const size_t markerLength = 4;
    size_t window = textLength < kKindMarkerWindow ? textLength : kKindMarkerWindow;
    for (size_t at = 0; at + markerLength <= window; ++at) {
        size_t i = 0;
        while (i < markerLength && Lower(text[at + i]) == static_cast<uint8_t>(marker[i])) ++i;
        if (i == markerLength) return true;
    }
    return false;
}

// Collects the line's runs of digits into `n` and returns where the next line
// starts; `ended` tells whether a CR LF closed this one. A run too long for
// 32 bits keeps its low 32 bits, as unsigned arithmetic gives: terminals
// never write such runs, and the walk skips the nonsense records they make.
const uint8_t* ScanLine(const uint8_t* p, const uint8_t* end, Numbers& n, bool& ended) {
    int count = 0;
    while (p < end) {
        unsigned digit = static_cast<unsigned>(*p) - '0';
        if (digit < 10) {
            uint32_t v = digit;
            while (++p < end && (digit = static_cast<unsigned>(*p) - '0') < 10) v = v * 10u + digit;
            if (count < kNumbersPerLine) n[count++] = v;
            continue;
        }
        if (*p == '\r' && p + 1 < end && p[1] == '\n') {
            ended = true;
            return p + 2;
        }
        ++p;
    }
    ended = false;
    return end;
}

bool WriteRecord(WireWriter& out, size_t offset, LogFileKind kind, const Numbers& n) {
    if (kind == LogFileKind::General) {
        ops::GeneralLogRecord r;
        r.enrollNumber = static_cast<int32_t>(n[1]);
        r.verifyCode = static_cast<uint8_t>(n[2]);
        r.attendCode = static_cast<uint8_t>(n[3]);
        r.timeWord = ops::EncodeLogTime(n[4], n[5], n[6], n[7], n[8]);
        r.second = static_cast<uint8_t>(n[9]);
        return ops::WriteGeneralLogRecord(out, offset, r);
    }
    ops::SuperLogRecord r;
    r.managerNumber = static_cast<int32_t>(n[1]);
    r.enrollNumber = static_cast<int32_t>(n[2]);
    r.operationCode = static_cast<uint8_t>(n[3]);
    r.verifyCode = static_cast<uint8_t>(n[4]);
    r.timeWord = ops::EncodeLogTime(n[5], n[6], n[7], n[8], n[9]);
    r.second = static_cast<uint8_t>(n[10]);
    return ops::WriteSuperLogRecord(out, offset, r);
}
}  // namespace

size_t LogFileRecordSize(LogFileKind kind) {
    return static_cast<size_t>(kind == LogFileKind::Super ? ops::kSuperLogRecordSize : ops::kGeneralLogRecordSize);
}

size_t DescrambleAndCount(uint8_t* text, size_t length, LogFileKind kind) {
    if (length == 0) return 0;
    // One character tells a plain file from a scrambled one.
    uint8_t first = Lower(text[0]);
    if (first != 'n' && first != 'o')
        for (size_t i = 0; i < length; ++i) text[i] ^= kScrambleByte;

    size_t textLength = TextLength(text, length);
    if (!HasMarker(text, textLength, kind)) return 0;
    size_t pairs = 0;
    const uint8_t* end = text + textLength;
    for (const uint8_t* p = FindCrLf(text, end); p; p = FindCrLf(p + 2, end)) ++pairs;
    return pairs;
}

size_t ParseLogText(const uint8_t* text, size_t length, LogFileKind kind, uint8_t* records, size_t capacity) {
    const uint8_t* end = text + TextLength(text, length);
    const uint8_t* headerEnd = FindCrLf(text, end);
    if (!headerEnd) return 0;
    const size_t size = LogFileRecordSize(kind);
    WireWriter out(records, capacity);
    size_t written = 0;
    // The line after the header is a record even when it is empty; later
    // lines count while they start before the end of the text.
    const uint8_t* p = headerEnd + 2;
    do {
        Numbers n = {};
        bool ended = false;
        p = ScanLine(p, end, n, ended);
        if (!WriteRecord(out, written * size, kind, n)) break;
        ++written;
        if (!ended) break;
    } while (p < end);
    return written;
}

std::vector<uint8_t> ParseLogFile(const uint8_t* bytes, size_t length, LogFileKind kind) {
    std::vector<uint8_t> text(bytes, bytes + length);
    size_t count = DescrambleAndCount(text.data(), text.size(), kind);
    const size_t size = LogFileRecordSize(kind);
    if (count == 0 || count > SIZE_MAX / size - kSpareRecords) return {};
    std::vector<uint8_t> records((count + kSpareRecords) * size);
    size_t written = ParseLogText(text.data(), text.size(), kind, records.data(), records.size());
    records.resize(written * size);
    return records;
}

}  // namespace qzr::usbfile
