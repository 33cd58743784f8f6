// The record decoders of the command families, through the exports, with a
// scripted terminal behind the transport that answers every call of the
// operation from the input: a result (mostly success, else one of the
// transport's failures), reply words, and the bytes of a read. The first
// input byte picks the family. Besides surviving, every export must answer
// with a documented code, and what a success hands out must be what the
// terminal's bytes say: the log records that pass the time check, with
// their fields; every (user, backup) pair of the user list; a backup's
// bytes or value; a user's option, flag, date and UTF-16 texts; a photo and
// its length, with nothing written past it; the product items; the
// recorded-file list; the clock.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "api/globals.h"
#include "device/wire.h"
#include "ops/enroll_records.h"
#include "platform/platform.h"
#include "qzrattend.h"
#include "support/fake_clock.h"
#include "support/fake_terminal.h"
#include "text/hex_text.h"

namespace {
using namespace qzr::test;
using qzr::WireReader;

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

bool Documented(int32_t r) {
    static const int32_t kCodes[] = {QZR_OK,         QZR_NOT_CONNECTED, QZR_E_DEVICE,        QZR_E_NO_CONNECTION,
                                     QZR_E_BAD_DATA, QZR_E_ARGUMENT,    QZR_E_WRITE_REFUSED, QZR_E_NO_MORE,
                                     QZR_E_EMPTY,    QZR_E_NO_MEMORY,   QZR_E_DEVICE_1,      QZR_E_DEVICE_2,
                                     QZR_E_DEVICE_6, QZR_E_DEVICE_9,    QZR_E_TIMEOUT,       QZR_E_LINK_LOST,
                                     QZR_E_CHECKSUM, QZR_E_UNKNOWN_CMD, QZR_E_PROTOCOL};
    return std::find(std::begin(kCodes), std::end(kCodes), r) != std::end(kCodes);
}

int32_t Must(int32_t r) {
    Check(Documented(r));
    return r;
}

// The input, read from the front; zeros once it runs out.
struct Input {
    const uint8_t* data = nullptr;
    size_t size = 0, at = 0;
    uint8_t U8() { return at < size ? data[at++] : 0; }
    uint16_t U16() { return static_cast<uint16_t>(U8() | (U8() << 8)); }
    uint32_t U32() { return static_cast<uint32_t>(U16() | (static_cast<uint32_t>(U16()) << 16)); }
};

// What every run shares: a terminal, its links and a clock that never sleeps.
struct Rig {
    FakeTerminal terminal;
    FakeLinkScope links{terminal};
    FakeClock clock;
    Input in;
    // The bytes each read command got, as the library saw them.
    std::map<int32_t, std::vector<uint8_t>> reads;
};

Rig& TheRig() {
    static Rig* rig = new Rig;
    return *rig;
}

// A count the terminal claims for status counter `index`: small ones, or
// ones that no buffer of its records can hold (the first such, and the
// extremes); never one that would have the fuzzer allocate gigabytes.
uint32_t Count(Input& in, uint32_t index) {
    const uint8_t how = in.U8();
    if (how % 8 != 7) return in.U16() % 600;
    // Records of the user list (index 1) take 8 bytes, of the general log
    // (8, 10) 12 and of the super log (9, 11) 16; ten more fit in the buffer.
    const uint32_t recordSize = index == 1 ? 8 : index == 8 || index == 10 ? 12 : 16;
    const uint32_t huge[] = {0xFFFFFFFFu, 0x80000000u, 0x7FFFFFFFu, 0x7FFFFFFFu / recordSize - 10 + 1};
    return huge[how / 8 % 4];
}

std::optional<Answer> Answering(const Call& call) {
    Rig& rig = TheRig();
    Input& in = rig.in;
    if (call.op == Op::Disconnect || call.op == Op::PowerOnAll) return Answer{};
    const uint8_t control = in.U8();
    if (control % 16 == 15) {
        static const int32_t kFailures[] = {QZR_E_TIMEOUT,     QZR_E_LINK_LOST, QZR_E_CHECKSUM,
                                            QZR_E_UNKNOWN_CMD, QZR_E_PROTOCOL,  QZR_E_WRITE_REFUSED};
        return Answer::Code(kFailures[control / 16 % 6]);
    }
    Answer a;
    a.reply1 = in.U16();
    a.reply2 = call.op == Op::Send && call.command == 180 ? Count(in, call.param) : in.U32();
    if (call.op == Op::Read) {
        const size_t n = std::min<size_t>(static_cast<size_t>(call.length), in.size - in.at);
        a.bytes.assign(in.data + in.at, in.data + in.at + n);
        in.at += n;
        std::vector<uint8_t>& seen = rig.reads[call.command];
        seen = a.bytes;
        seen.resize(static_cast<size_t>(call.length), 0);
    }
    return a;
}

// Days since 1899-12-30 of a civil date.
int64_t OleDays(int64_t y, int64_t m, int64_t d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468 + 25569;
}

int DaysIn(int y, int m) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : kDays[m - 1];
}

// The date of a set of fields, or nothing when they form none.
std::optional<double> Ole(int y, int mo, int d, int h, int mi, int s) {
    if (y < 100 || y > 9999 || mo < 1 || mo > 12 || d < 1 || d > DaysIn(y, mo) || h < 0 || h > 23 || mi < 0 ||
        mi > 59 || s < 0 || s > 59)
        return std::nullopt;
    const double days = static_cast<double>(OleDays(y, mo, d));
    const double time = (h * 3600 + mi * 60 + s) / 86400.0;
    return days < 0 ? days - time : days + time;
}

bool SameDate(double a, double b) { return std::fabs(a - b) < 1e-6; }

// A day from 1 to 31 of any month: one past the month's end runs on into
// the next, as the calendar conversion has it.
std::optional<double> RolledDate(int y, int mo, int d, int h, int mi, int s) {
    if (d < 1 || d > 31) return std::nullopt;
    const std::optional<double> first = Ole(y, mo, 1, h, mi, s);
    if (!first) return std::nullopt;
    return *first + (*first < 0 ? -(d - 1) : d - 1);
}

// A log record's time word and second, as the walk must judge them: the
// fake clock stands at 2024-05-06, so nothing after 2024 passes, nor
// anything up to 1944.
std::optional<double> LogDate(uint32_t word, uint8_t second) {
    const int year = static_cast<int>(((word >> 2) & 0x3FF) + 1900);
    if (year <= 1944 || year > 2024) return std::nullopt;
    return RolledDate(year, (word >> 12) & 0xF, (word >> 16) & 0x1F, (word >> 21) & 0x1F, static_cast<int>(word >> 26),
                      second);
}

int32_t InOr0(int32_t v, int32_t low, int32_t high) { return v >= low && v <= high ? v : 0; }
int32_t VerifyOut(int32_t v) { return InOr0(v, 1, 12) || InOr0(v, 20, 22) ? v : 0; }

// One log kind: its record layout and commands.
struct LogLayout {
    bool super;
    size_t size, second, time;
    int32_t newRead, allRead;
};
constexpr LogLayout kGeneral{false, 12, 7, 8, 161, 164};
constexpr LogLayout kSuper{true, 16, 11, 12, 160, 163};

// Walks a downloaded log: every record that passes the time check comes
// out, in order, with its fields. After a failed load, whatever comes out
// is still only such records.
void Log(int32_t slot, Input& in, const LogLayout& k) {
    const int32_t readFlag = in.U8() & 1;
    const int32_t load = Must(k.super ? TQ_LoadSuperLogData(slot, readFlag) : TQ_LoadGeneralLogData(slot, readFlag));
    const std::vector<uint8_t>& bytes = TheRig().reads[readFlag ? k.newRead : k.allRead];
    WireReader log(bytes.data(), bytes.size());
    auto passes = [&](size_t at) { return LogDate(log.U32(at + k.time), log.U8(at + k.second)).has_value(); };
    size_t at = 0;
    for (;;) {
        int32_t manager = 0, enroll = 0, operation = 0, verify = 0, attend = 0;
        double date = 0;
        const int32_t r = Must(k.super ? TQ_GetSuperLogData(slot, &manager, &enroll, &operation, &verify, &date)
                                       : TQ_GetGeneralLogData(slot, &enroll, &verify, &attend, &date));
        while (at + k.size <= bytes.size() && !passes(at)) at += k.size;
        if (r != QZR_OK) {
            Check(r == QZR_E_NO_MORE && (load != QZR_OK || at + k.size > bytes.size()));
            return;
        }
        Check(at + k.size <= bytes.size());
        Check(SameDate(date, *LogDate(log.U32(at + k.time), log.U8(at + k.second))));
        if (k.super) {
            Check(manager == log.I32(at) && enroll == log.I32(at + 4));
            Check(operation == InOr0(log.U8(at + 9), 1, 41) && verify == VerifyOut(log.U8(at + 10)));
        } else {
            Check(enroll == log.I32(at) && verify == VerifyOut(log.U8(at + 6)) &&
                  attend == InOr0(log.U8(at + 5), 0, 6));
        }
        at += k.size;
    }
}

void UserList(int32_t slot) {
    if (Must(TQ_ReadAllUserID(slot)) != QZR_OK) {
        Check(Must(TQ_GetAllUserID(slot, nullptr, nullptr, nullptr, nullptr)) != QZR_OK);
        return;
    }
    const std::vector<uint8_t>& bytes = TheRig().reads[151];
    WireReader list(bytes.data(), bytes.size());
    for (size_t at = 0; at + 8 <= bytes.size(); at += 8) {
        const uint32_t flags = list.U32(at + 4);
        for (int32_t b = 0; b <= 12; ++b) {
            const bool present = b < 10 ? (flags >> (19 + b)) & 1 : (flags >> (16 + b - 10)) & 1;
            if (!present) continue;
            int32_t enroll = 0, backup = -1, privilege = -1, enabled = -1;
            Check(Must(TQ_GetAllUserID(slot, &enroll, &backup, &privilege, &enabled)) == QZR_OK);
            Check(enroll == list.I32(at) && backup == b && privilege == static_cast<int32_t>(flags & 0xFF));
            Check(enabled == ((flags & 0xFF00) == 0 ? 1 : 0));
        }
    }
    Check(Must(TQ_GetAllUserID(slot, nullptr, nullptr, nullptr, nullptr)) == QZR_E_NO_MORE);
}

using namespace qzr::enroll;

// What a backup read must give for the terminal's bytes: nothing when they
// fail their marks.
bool BackupSound(const std::vector<uint8_t>& bytes, int32_t enroll, int32_t backup) {
    WireReader in(bytes.data(), bytes.size());
    const uint16_t kind = backup < kTemplateCount ? kTemplateKind : kBackup12Kind;
    return in.I32(kBlockEnrollNumber) == enroll && in.U16(kBlockKindMark) == kind;
}

void Backup(int32_t slot, Input& in, bool asText) {
    const int32_t enroll = static_cast<int32_t>(in.U32());
    const int32_t backup = static_cast<int8_t>(in.U8()) % 14;
    std::vector<uint8_t> block(kBackup12Size, 0xEE);
    int32_t value = -1;
    std::vector<char> text(3 * kBackup12Size + 1, '\x7F');
    char* textOut = text.data();
    const int32_t r = asText ? Must(TQ_GetEnrollDataWithString(slot, enroll, backup, &textOut))
                             : Must(TQ_GetEnrollData(slot, enroll, backup, block.data(), &value));
    if (backup < 0 || backup > kBackup12) {
        Check(r == QZR_E_ARGUMENT);
        return;
    }
    if (r != QZR_OK) return;
    const std::vector<uint8_t>& bytes = TheRig().reads[145];
    const size_t size = static_cast<size_t>(RecordSize(backup));
    Check(bytes.size() == size);
    WireReader rec(bytes.data(), bytes.size());
    if (IsValue(backup)) {
        const int32_t expected =
            rec.I32(kValueEnrollNumber) == enroll && rec.U8(kValueValidMark) == 1 ? rec.I32(kValueField) : 0;
        if (asText)
            Check(std::string(text.data()) == std::to_string(expected));
        else
            Check(value == expected);
        return;
    }
    Check(BackupSound(bytes, enroll, backup));
    if (asText) {
        // All 17520 bytes, a template's with zeros after it.
        Check(std::strlen(text.data()) == 3 * kBackup12Size - 1);
        std::vector<uint8_t> back(kBackup12Size);
        int32_t capacity = kBackup12Size;
        qzr::ParseHexText(text.data(), back.data(), &capacity);
        Check(capacity == kBackup12Size && std::equal(bytes.begin(), bytes.end(), back.begin()));
        Check(std::all_of(back.begin() + static_cast<std::ptrdiff_t>(size), back.end(), [](uint8_t b) { return !b; }));
    } else {
        Check(std::equal(bytes.begin(), bytes.end(), block.begin()));
        Check(std::all_of(block.begin() + static_cast<std::ptrdiff_t>(size), block.end(),
                          [](uint8_t b) { return b == 0xEE; }));
    }
}

std::string Utf16Text(const WireReader& rec, size_t offset) {
    std::u16string wide;
    for (size_t at = offset; rec.Has(at, 2) && rec.U16(at) != 0; at += 2) wide.push_back(rec.U16(at));
    return qzr::platform::WideToAnsi(wide.data(), wide.size());
}

void UserInfo(int32_t slot, Input& in) {
    const int32_t enroll = static_cast<int32_t>(in.U32());
    int32_t option = -1, flag = -1;
    double date = -1;
    // Each text can run to the end of the 204-byte record, three bytes a unit.
    std::vector<char> t1(400, '\x7F'), t2(400, '\x7F'), t3(400, '\x7F');
    char *p1 = t1.data(), *p2 = t2.data(), *p3 = t3.data();
    int32_t reserved = 0;
    const int32_t r = Must(TQ_GetOneUserInfo(slot, enroll, &option, &flag, &date, &p1, &p2, &p3, &reserved));
    if (enroll == 0) Check(r == QZR_E_ARGUMENT);
    if (r != QZR_OK) return;
    const std::vector<uint8_t>& bytes = TheRig().reads[152];
    WireReader rec(bytes.data(), bytes.size());
    Check(rec.I32(0) == enroll && rec.U16(8) == 1 && rec.U8(10) <= 1);
    Check(option == rec.U8(10) && flag == (rec.U8(11) == 0 ? 1 : 0));
    Check(Utf16Text(rec, 68) == t1.data() && Utf16Text(rec, 169) == t2.data() && Utf16Text(rec, 100) == t3.data());
    const int year = rec.U16(64), month = rec.U8(66), day = rec.U8(67);
    const std::optional<double> expected = year > 1900 ? RolledDate(year, month, day, 0, 0, 0) : std::nullopt;
    Check(SameDate(date, expected ? *expected : 0.0));
}

void Photo(int32_t slot, Input& in, bool forLog) {
    constexpr size_t kCapacity = 15008;
    const int32_t enroll = static_cast<int32_t>(in.U16()) - 2;
    std::vector<uint8_t> photo(kCapacity, 0xEE);
    std::vector<char> text(3 * kCapacity + 1, '\x7F');
    char* textOut = text.data();
    int32_t length = -1;
    const int32_t r = forLog ? Must(TQ_GetPhotoDataforLogWithString(slot, enroll, 2024, 5, 6, 7, 8, 9, &textOut))
                             : Must(TQ_GetPhotoData(slot, enroll, photo.data(), &length));
    if (r != QZR_OK) return;
    const std::vector<uint8_t>& bytes = TheRig().reads[forLog ? 159 : 156];
    WireReader rec(bytes.data(), bytes.size());
    const uint16_t count = rec.U16(6);
    Check(rec.I32(0) == enroll && count <= kCapacity);
    if (forLog) {
        const size_t textLength = std::strlen(text.data());
        Check(textLength == (count ? 3u * count - 1 : 0));
        std::vector<uint8_t> back(count + 1u);
        int32_t parsed = count + 1;
        qzr::ParseHexText(text.data(), back.data(), &parsed);
        Check(parsed == count && std::equal(back.begin(), back.begin() + count, bytes.begin() + 8));
    } else {
        Check(length == count && std::equal(photo.begin(), photo.begin() + count, bytes.begin() + 8));
        Check(std::all_of(photo.begin() + count, photo.end(), [](uint8_t b) { return b == 0xEE; }));
    }
}

std::string Trimmed(const std::string& s) {
    const char* kSpace = " \t\n\v\f\r";
    const size_t first = s.find_first_not_of(kSpace);
    return first == std::string::npos ? std::string() : s.substr(first, s.find_last_not_of(kSpace) - first + 1);
}

void Product(int32_t slot, Input& in) {
    static const size_t kOffsets[] = {0, 136, 0, 8, 40, 72, 104, 168, 200};
    for (int calls = 1 + in.U8() % 3; calls > 0; --calls) {
        const int32_t item = in.U8() % 10;
        std::vector<char> text(257, '\x7F');
        const int32_t r = Must(TQ_GetProductData(slot, item, text.data()));
        if (r != QZR_OK) continue;
        Check(item >= 1 && item <= 8);
        // The block held is the last one read; it passed its tag and sum.
        std::vector<uint8_t> block = TheRig().reads[195];
        WireReader b(block.data(), block.size());
        Check(block.size() == 296 && b.U16(0) == 1);
        uint32_t sum = 0;
        for (size_t i = 0; i < block.size(); ++i) sum += i == 2 || i == 3 ? 0 : block[i];
        Check(sum == b.U16(2));
        std::string expected;
        if (item == 2) {
            if (b.I32(4) != 0) expected = std::to_string(b.I32(4));
        } else {
            for (size_t i = kOffsets[item]; i < block.size() && expected.size() < 255 && block[i]; ++i)
                expected.push_back(block[i] >= 0x80 ? ' ' : static_cast<char>(block[i]));
            expected = Trimmed(expected);
        }
        Check(expected == text.data());
    }
}

void RecordedFiles(int32_t slot) {
    std::vector<char> text(5001, '\x7F');
    const int32_t r = Must(TQ_GetAllRecFileName(slot, text.data()));
    // Always written, and never past the host's 5001 bytes.
    Check(std::memchr(text.data(), 0, text.size()) != nullptr);
    if (r != QZR_OK) return;
    const std::vector<uint8_t>& bytes = TheRig().reads[240];
    // The list ends at its NUL or with the buffer.
    const std::string list(bytes.begin(), std::find(bytes.begin(), bytes.end(), 0));
    if (std::all_of(list.begin(), list.end(), [](char c) { return static_cast<uint8_t>(c) < 0x80; }))
        Check(list == text.data());
}

void Clock(int32_t slot) {
    double date = -1;
    if (Must(TQ_GetDeviceTime(slot, &date)) != QZR_OK) return;
    const std::vector<uint8_t>& bytes = TheRig().reads[178];
    WireReader c(bytes.data(), bytes.size());
    const int year = c.U16(0);
    const std::optional<double> expected = Ole(year, c.U8(2), c.U8(3), c.U8(5), c.U8(6), c.U8(7));
    if (year >= 1900 && expected) Check(SameDate(date, *expected));
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Rig& rig = TheRig();
    // A slot's device object outlives its connection and keeps what it read
    // once (the product data): every run starts on a freshly loaded library.
    qzr::api::LibraryDetach();
    qzr::api::LibraryAttach();
    rig.terminal.SetHandler(nullptr);
    rig.terminal.ClearCalls();
    rig.reads.clear();
    const int32_t slot = TQ_ConnectNet("192.0.2.10", 5005, 3000, 0, 0);
    Check(slot >= 1);
    rig.in = Input{data, size};
    rig.terminal.SetHandler(Answering);
    Input& in = rig.in;
    switch (in.U8() % 12) {
        case 0: Log(slot, in, kGeneral); break;
        case 1: Log(slot, in, kSuper); break;
        case 2: UserList(slot); break;
        case 3: Backup(slot, in, false); break;
        case 4: Backup(slot, in, true); break;
        case 5: UserInfo(slot, in); break;
        case 6: Photo(slot, in, false); break;
        case 7: Photo(slot, in, true); break;
        case 8: Product(slot, in); break;
        case 9: RecordedFiles(slot); break;
        case 10: Clock(slot); break;
        default: {
            int32_t value = 0;
            Must(TQ_GetDeviceStatus(slot, in.U8() % 26 - 1, &value));
            Must(TQ_GetDeviceInfo(slot, in.U8() % 42, &value));
        }
    }
    TQ_DisConnect(slot);
    rig.terminal.SetHandler(nullptr);
    qzr::api::LibraryDetach();
    return 0;
}
