/*
 * Builds a terminal's fixed-layout records, parses clock and user info records, and converts text
 * between UTF-16, UTF-8 and hex. The record builders start from a zeroed buffer and write fields
 * at fixed offsets, so gaps and unused tails go out as zeros. The two parsers fill a local value
 * and assign it only once the record is accepted, which leaves the caller's value untouched on
 * failure. Both log record builders share one packed time word, with the second stored in a byte
 * of its own.
 */
#include "sim/records.h"

#include <stdexcept>

#include "device/wire.h"

namespace qzr::sim {

// From the low end: two zero bits, year less 1900 (10 bits), month (4), day (5), hour (5), minute
// (6). 2024-03-15 09:30 packs as 0x1F0 | 0x3000 | 0xF0000 | 0x1200000 | 0x78000000 = 0x792F31F0.
uint32_t PackLogTime(const ClockTime& t) {
    return (static_cast<uint32_t>(t.year - 1900) & 0x3FF) << 2 | (static_cast<uint32_t>(t.month) & 0xF) << 12 |
           (static_cast<uint32_t>(t.day) & 0x1F) << 16 | (static_cast<uint32_t>(t.hour) & 0x1F) << 21 |
           (static_cast<uint32_t>(t.minute) & 0x3F) << 26;
}

// Reverses PackLogTime and ignores the two low bits. Nothing is range-checked, so a foreign word
// can give month 0 or 15; the minute needs no mask because the shift leaves just six bits.
ClockTime UnpackLogTime(uint32_t word, uint8_t second) {
    ClockTime t;
    t.year = static_cast<int>((word >> 2) & 0x3FF) + 1900;
    t.month = static_cast<int>((word >> 12) & 0xF);
    t.day = static_cast<int>((word >> 16) & 0x1F);
    t.hour = static_cast<int>((word >> 21) & 0x1F);
    t.minute = static_cast<int>(word >> 26);
    t.second = second;
    return t;
}

// Unlike a log word, this one holds the full year in its low 12 bits, with no 1900 base.
// 2024-03-15 09:30 is 0x792F37E8 here, against 0x792F31F0 in a log record, so the two unpackers
// cannot be swapped.
ClockTime UnpackRequestTime(uint32_t word) {
    ClockTime t;
    t.year = static_cast<int>(word & 0xFFF);
    t.month = static_cast<int>((word >> 12) & 0xF);
    t.day = static_cast<int>((word >> 16) & 0x1F);
    t.hour = static_cast<int>((word >> 21) & 0x1F);
    t.minute = static_cast<int>(word >> 26);
    t.second = 0;
    return t;
}

// Byte 4 is not written and stays zero. The second sits at byte 7, just before the time word that
// has no room for it.
std::array<uint8_t, 12> GeneralRecord(int32_t enrollNumber, uint8_t attendCode, uint8_t verifyCode,
                                      const ClockTime& t) {
    std::array<uint8_t, 12> r{};
    WireWriter w(r.data(), r.size());
    w.I32(0, enrollNumber);
    w.U8(5, attendCode);
    w.U8(6, verifyCode);
    w.U8(7, static_cast<uint8_t>(t.second));
    w.U32(8, PackLogTime(t));
    return r;
}

// Holds two enroll numbers, the manager's first, which moves the later fields four bytes on from
// their places in GeneralRecord. Byte 8 stays zero.
std::array<uint8_t, 16> SuperRecord(int32_t managerNumber, int32_t enrollNumber, uint8_t operationCode,
                                    uint8_t verifyCode, const ClockTime& t) {
    std::array<uint8_t, 16> r{};
    WireWriter w(r.data(), r.size());
    w.I32(0, managerNumber);
    w.I32(4, enrollNumber);
    w.U8(9, operationCode);
    w.U8(10, verifyCode);
    w.U8(11, static_cast<uint8_t>(t.second));
    w.U32(12, PackLogTime(t));
    return r;
}

std::vector<uint8_t> DeviceInfoBlock(const TerminalState& s) {
    std::vector<uint8_t> b(kDeviceInfoSize);
    WireWriter w(b.data(), b.size());
    // Bytes the library does not read carry what a terminal would: its
    // number and the size of its user table.
    w.U32(0, static_cast<uint32_t>(s.machineNumber));
    w.U32(4, static_cast<uint32_t>(s.users.size()));
    w.U8(13, s.accessControl ? 1 : 0);
    w.U8(32, s.superLogFormat);
    w.U8(33, s.generalLogFormat);
    return b;
}

// The year is stored in full as 16 bits, and the weekday in byte 4 is worked out from the date.
std::vector<uint8_t> ClockRecord(const ClockTime& t) {
    std::vector<uint8_t> r(kClockSize);
    WireWriter w(r.data(), r.size());
    w.U16(0, static_cast<uint16_t>(t.year));
    w.U8(2, static_cast<uint8_t>(t.month));
    w.U8(3, static_cast<uint8_t>(t.day));
    w.U8(4, static_cast<uint8_t>(DayOfWeek(t)));
    w.U8(5, static_cast<uint8_t>(t.hour));
    w.U8(6, static_cast<uint8_t>(t.minute));
    w.U8(7, static_cast<uint8_t>(t.second));
    return r;
}

// The length is checked before any field is read. The weekday byte is skipped, so one that
// contradicts the date does not cause a refusal.
bool ParseClockRecord(const std::vector<uint8_t>& record, ClockTime& t) {
    WireReader r(record.data(), record.size());
    if (!r.Has(0, kClockSize)) return false;
    ClockTime c;
    c.year = r.U16(0);
    c.month = r.U8(2);
    c.day = r.U8(3);
    c.hour = r.U8(5);
    c.minute = r.U8(6);
    c.second = r.U8(7);
    if (!ValidTime(c)) return false;
    t = c;
    return true;
}

// The privilege fills the low bits, bit 8 marks a disabled user, bits 16 to 18 stand for backups
// 10 to 12 and bits 19 to 28 for backups 0 to 9. An enabled user with privilege 1 and backups 0
// and 10 gives 1 | 0x80000 | 0x10000 = 0x90001. Other backup numbers set no bit.
uint32_t UserListFlags(const User& u) {
    uint32_t flags = u.privilege | (u.enabled ? 0u : 1u << 8);
    for (const auto& entry : u.backups) {
        int n = entry.first;
        if (n >= 0 && n <= 9) flags |= 1u << (19 + n);
        if (n == 10) flags |= 1u << 16;
        if (n == 11) flags |= 1u << 17;
        if (n == 12) flags |= 1u << 18;
    }
    return flags;
}

namespace {
// Writes the low byte of each unit first and cuts at maxChars. No terminator is written: shorter
// text ends at the zeros already in the buffer, and text that fills the field has none.
void PutText(WireWriter& w, size_t offset, const std::u16string& text, size_t maxChars) {
    for (size_t i = 0; i < text.size() && i < maxChars; ++i) {
        w.U8(offset + 2 * i, static_cast<uint8_t>(text[i]));
        w.U8(offset + 2 * i + 1, static_cast<uint8_t>(text[i] >> 8));
    }
}

// Stops at a zero unit, at maxChars or at the end of the record, so it also reads a full field
// that has no terminator.
std::u16string TakeText(const WireReader& r, size_t offset, size_t maxChars) {
    std::u16string text;
    for (size_t i = 0; i < maxChars && r.Has(offset + 2 * i, 2); ++i) {
        char16_t c = static_cast<char16_t>(r.U8(offset + 2 * i) | r.U8(offset + 2 * i + 1) << 8);
        if (c == 0) break;
        text.push_back(c);
    }
    return text;
}
}  // namespace

std::vector<uint8_t> UserInfoRecord(int32_t enrollNumber, const UserInfo& info) {
    std::vector<uint8_t> r(kUserInfoSize);
    WireWriter w(r.data(), r.size());
    w.I32(0, enrollNumber);
    w.U16(8, 1);
    w.U8(10, info.option);
    // Stored inverted: a set flag goes out as 0, and ParseUserInfoRecord turns it back.
    w.U8(11, info.flag ? 0 : 1);
    if (info.year) {
        w.U16(64, static_cast<uint16_t>(info.year));
        w.U8(66, static_cast<uint8_t>(info.month));
        w.U8(67, static_cast<uint8_t>(info.day));
    }
    PutText(w, 68, info.text1, 16);
    PutText(w, 100, info.text3, 16);
    // This field starts at an odd offset; its 17 units take 34 bytes, 169 to 202, and leave the
    // last byte of the 204 unused.
    PutText(w, 169, info.text2, 17);
    return r;
}

bool ParseUserInfoRecord(const std::vector<uint8_t>& record, UserInfo& info) {
    WireReader r(record.data(), record.size());
    // The size test comes first, so the field reads after it stay inside the record.
    if (record.size() != kUserInfoSize || r.U16(8) != 1 || r.U8(10) > 1) return false;
    UserInfo u;
    u.option = r.U8(10);
    u.flag = r.U8(11) == 0;
    u.year = r.U16(64);
    u.month = r.U8(66);
    u.day = r.U8(67);
    if (u.year == 0) u.month = u.day = 0;
    u.text1 = TakeText(r, 68, 16);
    u.text3 = TakeText(r, 100, 16);
    u.text2 = TakeText(r, 169, 17);
    info = u;
    return true;
}

// A photo longer than 15008 bytes is cut, and the length field tells how many bytes were stored,
// not how many were given. The record keeps its full size, zero-filled after the photo.
std::vector<uint8_t> PhotoRecord(int32_t enrollNumber, const std::vector<uint8_t>& photo) {
    std::vector<uint8_t> r(kPhotoSize);
    WireWriter w(r.data(), r.size());
    size_t length = photo.size() < kPhotoData ? photo.size() : kPhotoData;
    w.I32(0, enrollNumber);
    w.U16(4, 1);
    w.U16(6, static_cast<uint16_t>(length));
    w.Bytes(8, photo.data(), length);
    return r;
}

// Each pair in the table gives a text's number and its offset. The slots are 32 bytes apart and
// take at most 31 bytes of text, so each ends in a zero; an absent text leaves its slot empty.
std::vector<uint8_t> ProductBlock(const Product& p) {
    static const std::pair<int, size_t> kTextAt[] = {{3, 8}, {4, 40}, {5, 72}, {6, 104}, {1, 136}, {7, 168}, {8, 200}};
    std::vector<uint8_t> b(kProductSize);
    WireWriter w(b.data(), b.size());
    w.U16(0, 1);
    w.I32(4, p.number);
    for (const auto& place : kTextAt) {
        auto t = p.texts.find(place.first);
        if (t == p.texts.end()) continue;
        w.Bytes(place.second, t->second.data(), t->second.size() < 31 ? t->second.size() : 31);
    }
    // The sum is taken while its own field, bytes 2 and 3, is still zero, so a check must leave
    // those bytes out. Only the low 16 bits are kept. It has to come after all other writes.
    uint32_t sum = 0;
    for (uint8_t byte : b) sum += byte;
    w.U16(2, static_cast<uint16_t>(sum));
    return b;
}

std::string Utf16ToUtf8(const std::u16string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        // A high half followed by a low half is one character: D83D DE00 gives 0x10000 + 0xF400 +
        // 0x200 = 0x1F600, and ++i skips the second unit. A half without its partner becomes
        // U+FFFD.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | c >> 18);
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::u16string Utf8ToUtf16(const std::string& text) {
    std::u16string out;
    for (size_t i = 0; i < text.size();) {
        uint8_t b = static_cast<uint8_t>(text[i]);
        uint32_t c;
        size_t extra;
        if (b < 0x80) {
            c = b;
            extra = 0;
        } else if ((b & 0xE0) == 0xC0) {
            c = b & 0x1F;
            extra = 1;
        } else if ((b & 0xF0) == 0xE0) {
            c = b & 0x0F;
            extra = 2;
        } else if ((b & 0xF8) == 0xF0) {
            c = b & 0x07;
            extra = 3;
        } else {
            throw std::runtime_error("text is not UTF-8");
        }
        // i + extra is the index of the sequence's last byte, so text cut off in mid-character is
        // refused before the loop reads past the end.
        if (i + extra >= text.size()) throw std::runtime_error("text is not UTF-8");
        for (size_t k = 1; k <= extra; ++k) {
            uint8_t cont = static_cast<uint8_t>(text[i + k]);
            if ((cont & 0xC0) != 0x80) throw std::runtime_error("text is not UTF-8");
            c = c << 6 | (cont & 0x3F);
        }
        i += extra + 1;
        if (c >= 0x10000) {
            // Splits what lies above 0x10000 into two halves of ten bits: 0x1F600 leaves 0xF600,
            // which gives D83D and DE00.
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

std::string ToHex(const uint8_t* data, size_t size) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        out += kDigits[data[i] >> 4];
        out += kDigits[data[i] & 0xF];
    }
    return out;
}

std::string ToHex(const std::vector<uint8_t>& data) { return ToHex(data.data(), data.size()); }

std::vector<uint8_t> FromHex(const std::string& text) {
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::vector<uint8_t> out;
    // Holds the first digit of a pair until the second arrives; -1 means none is waiting, as 0 is
    // a real digit. White space in that state throws, so "0a ff" is accepted and "0 a" is not.
    int high = -1;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            if (high >= 0) throw std::runtime_error("hex digits come in pairs");
            continue;
        }
        int d = digit(c);
        if (d < 0) throw std::runtime_error("not a hex digit");
        if (high < 0) {
            high = d;
        } else {
            out.push_back(static_cast<uint8_t>(high << 4 | d));
            high = -1;
        }
    }
    if (high >= 0) throw std::runtime_error("hex digits come in pairs");
    return out;
}

}  // namespace qzr::sim
