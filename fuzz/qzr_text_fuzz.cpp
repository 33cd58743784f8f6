// qzr's ISO dates and terminal addresses on arbitrary text. A date that
// parses is a real date and time whose own ISO text parses back to it; the
// ISO text of any date the input's first bytes make parses to exactly that
// date, with or without its seconds, with a T or a space. An address that
// parses has a host and a port from 1 to 65535, and written out again as
// host:port (or [host]:port) it parses back to the same.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ole_date.h"
#include "session.h"

namespace {
using namespace qzr::cli;

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

bool Same(const DateTime& a, const DateTime& b) {
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour && a.minute == b.minute &&
           a.second == b.second;
}

void Dates(const uint8_t* data, size_t size, const std::string& text) {
    if (const auto t = ParseIso(text)) {
        Check(ToOleDate(*t).has_value());
        const auto again = ParseIso(IsoText(*t));
        Check(again && Same(*again, *t));
    }
    if (size < 8) return;
    DateTime d;
    d.year = 100 + (data[0] | data[1] << 8) % 9900;
    d.month = 1 + data[2] % 12;
    d.day = 1 + data[3] % 31;
    d.hour = data[4] % 24;
    d.minute = data[5] % 60;
    d.second = data[6] % 60;
    if (!ToOleDate(d)) return;  // the 31st of a short month
    std::string iso = IsoText(d);
    if (data[7] & 1) iso[10] = ' ';
    if (data[7] & 2) {
        iso.resize(16);
        d.second = 0;
    }
    const auto parsed = ParseIso(iso);
    Check(parsed && Same(*parsed, d));
}

bool PlainHost(const std::string& host) {
    return host.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.:-%") ==
           std::string::npos;
}

void Addresses(const std::string& text) {
    NetAddress a;
    if (!ParseNetAddress(text, a)) return;
    Check(!a.host.empty() && a.port >= 1 && a.port <= 65535);
    if (!PlainHost(a.host)) return;
    const bool v6 = a.host.find(':') != std::string::npos;
    const std::string written = (v6 ? "[" + a.host + "]" : a.host) + ":" + std::to_string(a.port);
    NetAddress b;
    Check(ParseNetAddress(written, b) && b.host == a.host && b.port == a.port);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    Dates(data, size, text);
    Addresses(text);
    return 0;
}
