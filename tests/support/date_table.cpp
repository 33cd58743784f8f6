/*
 * Builds a repeatable list of inputs for the platform's two date conversions and boils each row's
 * outcome down to a 32-bit checksum. DateTableInputs draws the rows from one generator with a
 * fixed seed, field rows first and date rows after them. DateRowChecksum and DescribeDateRow each
 * run the conversion anew, one for a number to compare and one for a line to read. Because the
 * rows share one stream of draws, an added or dropped draw changes the rows that follow, and their
 * checksums with them.
 */
#include "support/date_table.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace qzr::test {
namespace {
// Exactly defined on every platform, unlike the standard distributions.
struct SplitMix {
    uint64_t state;
    uint64_t Next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // In [low, high].
    int Between(int low, int high) { return low + static_cast<int>(Next() % static_cast<uint64_t>(high - low + 1)); }
    template <size_t N>
    int OneOf(const int (&values)[N]) {
        return values[Next() % N];
    }
    // Half the time an edge value, else anything in [low, high].
    template <size_t N>
    int Field(const int (&edges)[N], int low, int high) {
        // Takes two draws either way, one for the choice and one for the value, so the edge list
        // can change without moving later draws.
        return Next() % 2 ? OneOf(edges) : Between(low, high);
    }
};

const int kYears[] = {-1,   0,    1,    29,   30,   49,   50,   99,   100,   101,   1582, 1752,
                      1899, 1900, 1970, 2000, 2024, 2100, 9998, 9999, 10000, 32767, 65535};
const int kMonths[] = {-13, -12, -1, 0, 1, 2, 3, 11, 12, 13, 24, 65535};
const int kDays[] = {-31, -1, 0, 1, 28, 29, 30, 31, 32, 65535};
const int kHours[] = {-24, -1, 0, 1, 23, 24, 25, 47, 48, 65535};
const int kMinutes[] = {-60, -1, 0, 1, 59, 60, 61, 1440, 65535};

constexpr double kFirstDay = -657434.0;  // 1 January 100
constexpr double kLastDay = 2958465.0;   // 31 December 9999

double RandomDate(SplitMix& r) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const double edges[] = {nan,          inf,           -inf,          0.0,           -0.0,
                            kFirstDay,    kFirstDay - 1, kFirstDay - 2, kLastDay,      kLastDay + 1,
                            kLastDay + 2, -0.5,          0.5,           1.0 - 1e-12,   -1.0 + 1e-12,
                            45292.5,      -1.25,         60.0,          2958465.99999, -657434.99999};
    // Two of the five values fall to the default, so its dates come up about twice as often as
    // each other kind.
    switch (r.Next() % 5) {
        case 0: return edges[r.Next() % (sizeof edges / sizeof edges[0])];
        case 1: {
            // A whole second of some day, nudged by a hair either way.
            double day = r.Between(static_cast<int>(kFirstDay) - 2, static_cast<int>(kLastDay) + 2);
            // 86400 is included: it lands exactly on a whole day again.
            double second = r.Between(0, 86400);
            // At most 1e-10 of a day, under 9 microseconds.
            double hair = (static_cast<double>(r.Between(-1000, 1000))) * 1e-13;
            // Time counts away from zero on dates before day 0, so 6:00 on day -1 is -1.25; adding
            // the fraction there would give -0.75.
            double sign = day < 0 ? -1.0 : 1.0;
            return day + sign * (second / 86400.0) + hair;
        }
        case 2: {
            // Half a second off, where rounding decides.
            double day = r.Between(-100000, 100000);
            double sign = day < 0 ? -1.0 : 1.0;
            return day + sign * ((r.Between(0, 86399) + 0.5) / 86400.0);
        }
        default: {
            // Any bit pattern of a date within the range and a little beyond.
            double unit = static_cast<double>(r.Next() >> 11) / 9007199254740992.0;
            // unit lies in [0, 1), so the dates run from three days before kFirstDay to three days
            // after kLastDay.
            return kFirstDay - 3.0 + unit * (kLastDay - kFirstDay + 6.0);
        }
    }
}

// FNV-1a: xor first, then multiply, modulo 2^32. Callers pass h on from value to value, so the
// order of mixing counts too.
void Mix(uint32_t& h, const void* data, size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) h = (h ^ bytes[i]) * 16777619u;
}
void MixWord(uint32_t& h, uint64_t value) {
    unsigned char le[8];
    // Shifts rather than a memory copy, so the low byte comes first on any machine.
    for (int i = 0; i < 8; ++i) le[i] = static_cast<unsigned char>(value >> (8 * i));
    Mix(h, le, sizeof le);
}
// The exact bits, which keep -0.0 apart from 0.0.
uint64_t Bits(double d) {
    uint64_t b;
    std::memcpy(&b, &d, sizeof b);
    return b;
}
void MixFields(uint32_t& h, const platform::DateFields& f, bool withDayOfWeek) {
    // A negative field is sign-extended by the cast, so -1 mixes in as eight 0xFF bytes.
    for (int v : {f.year, f.month, f.day, f.hour, f.minute, f.second}) MixWord(h, static_cast<uint64_t>(v));
    if (withDayOfWeek) MixWord(h, static_cast<uint64_t>(f.dayOfWeek));
}
}  // namespace

std::vector<DateRow> DateTableInputs() {
    SplitMix r{20240506};
    std::vector<DateRow> rows;
    rows.reserve(kDateTableFieldSets + kDateTableDates);
    for (size_t i = 0; i < kDateTableFieldSets; ++i) {
        DateRow row;
        row.isFields = true;
        // One statement for each field keeps the draws in a fixed order; as arguments of one call
        // their order would be up to the compiler.
        row.fields.year = r.Field(kYears, 0, 10001);
        row.fields.month = r.Field(kMonths, -13, 14);
        row.fields.day = r.Field(kDays, -32, 33);
        row.fields.hour = r.Field(kHours, -25, 49);
        row.fields.minute = r.Field(kMinutes, -61, 121);
        row.fields.second = r.Field(kMinutes, -61, 121);
        rows.push_back(row);
    }
    for (size_t i = 0; i < kDateTableDates; ++i) {
        DateRow row;
        row.date = RandomDate(r);
        rows.push_back(row);
    }
    return rows;
}

uint32_t DateRowChecksum(const DateRow& row) {
    uint32_t h = 2166136261u;
    if (row.isFields) {
        MixFields(h, row.fields, false);
        double date = 0.0;
        bool ok = platform::FieldsToDate(row.fields, date);
        MixWord(h, ok);
        // After a failure only the flag counts, not what the conversion left in its output.
        if (ok) MixWord(h, Bits(date));
    } else {
        MixWord(h, Bits(row.date));
        platform::DateFields out;
        bool ok = platform::DateToFields(row.date, out);
        MixWord(h, ok);
        if (ok) MixFields(h, out, true);
    }
    return h;
}

std::string DescribeDateRow(const DateRow& row) {
    char text[200];
    if (row.isFields) {
        const platform::DateFields& f = row.fields;
        double date = 0.0;
        bool ok = platform::FieldsToDate(f, date);
        // 17 significant digits are enough to read the same double back.
        std::snprintf(text, sizeof text, "fields %d-%d-%d %d:%d:%d -> %s %.17g (%016" PRIx64 ")", f.year, f.month,
                      f.day, f.hour, f.minute, f.second, ok ? "date" : "no date", date, Bits(date));
    } else {
        platform::DateFields f;
        bool ok = platform::DateToFields(row.date, f);
        std::snprintf(text, sizeof text, "date %.17g (%016" PRIx64 ") -> %s %d-%d-%d %d:%d:%d weekday %d", row.date,
                      Bits(row.date), ok ? "fields" : "no fields", f.year, f.month, f.day, f.hour, f.minute, f.second,
                      f.dayOfWeek);
    }
    return text;
}

}  // namespace qzr::test
