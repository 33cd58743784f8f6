/*
 * Converts a simulated terminal's state between JSON and memory, and implements the clock, log and
 * fault behaviour that works on that state. Loading starts from the constructor's defaults and
 * lays the document over them; whole numbers pass range checks and hex blocks pass length checks,
 * so a bad value throws and the caller gets no half-filled state. Saving uses the same member
 * names, and log entries travel as packed records that are decoded for JSON and packed again on
 * loading. Clock arithmetic goes through a count of seconds since 1970. Nothing here takes a lock,
 * so callers sharing a state between threads must serialise access to it.
 */
#include "sim/state.h"

#include <cstdint>
#include <cstdio>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "sim/records.h"

namespace qzr::sim {
using nlohmann::json;

namespace {
// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
    // The year is counted from March, so January and February belong to the year before and a leap
    // day comes last, where it shifts no other month. 2024-05-06 gives era 5, yoe 24, doy 66 and
    // doe 8832, and the result is 19849.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted first to round down; yoe then
    // stays within 0 to 399.
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    int64_t yoe = y - era * 400;
    int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// Undoes DaysFromCivil with the same March-based year and eras of 146097 days, which is the length
// of 400 Gregorian years.
void CivilFromDays(int64_t z, int& year, int& month, int& day) {
    z += 719468;
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t doe = z - era * 146097;
    // The corrections take out the leap days gathered so far before dividing by 365; without them
    // the last days of a leap cycle would land in the next year.
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t y = yoe + era * 400;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // mp counts months from March, 0 to 11. For doy 66 it is 332 / 153 = 2, which is May, and the
    // day becomes 66 - 61 + 1 = 6.
    int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(y + (month <= 2));
}

// The month must be 1 to 12, because it indexes the table unchecked. The century rule gives 1900 a
// February of 28 days and 2000 one of 29.
int DaysInMonth(int year, int month) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) return 29;
    return kDays[month - 1];
}

// The bytes of a recorded file that a state may hold. Real recordings are far
// smaller; the bound keeps a typing slip ("size": 1e9) from taking gigabytes.
constexpr int64_t kLargestRecordedFile = int64_t{16} << 20;
// Held as int64_t so that a parsed number is compared with the limits before it is narrowed.
constexpr int64_t kInt32Min = std::numeric_limits<int32_t>::min();
constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();
constexpr int64_t kUint32Max = std::numeric_limits<uint32_t>::max();

// Being noreturn, it lets Whole end on a call to it without a return value. A message reads like
// "readMark: 1.5 is not a whole number from 0 to 4294967295".
[[noreturn]] void Refuse(const std::string& where, const std::string& value, int64_t low, int64_t high) {
    throw std::runtime_error(where + ": " + value + " is not a whole number from " + std::to_string(low) + " to " +
                             std::to_string(high));
}

// A whole number within [low, high]. A fraction, a number out of range or
// anything else refuses the document, naming the member: a cast would wrap,
// or be undefined for a value such as 1e30.
int64_t Whole(const json& v, const std::string& where, int64_t low, int64_t high) {
    // The unsigned case goes first because is_number_integer is true for it too, and a value above
    // the int64_t range would turn negative if read as signed. This branch does not compare with
    // low, so it relies on callers passing a low of zero or less and a high that is not negative.
    if (v.is_number_unsigned()) {
        uint64_t n = v.get<uint64_t>();
        if (n > static_cast<uint64_t>(high)) Refuse(where, v.dump(), low, high);
        return static_cast<int64_t>(n);
    }
    // Negative numbers from parsed text arrive here, so both ends of the range matter.
    if (v.is_number_integer()) {
        int64_t n = v.get<int64_t>();
        if (n < low || n > high) Refuse(where, v.dump(), low, high);
        return n;
    }
    // Strings, booleans, null and floating-point numbers end here; even 2.0 is refused, since the
    // parser stores it as a float.
    Refuse(where, v.dump(), low, high);
}

// A member of `j` that may be left out, as Whole.
template <class T>
T Member(const json& j, const char* name, T fallback, int64_t low = std::numeric_limits<T>::min(),
         int64_t high = static_cast<int64_t>(std::numeric_limits<T>::max())) {
    // Only an absent member yields the fallback; one that is present as null goes on to Whole and
    // is refused. A 64-bit unsigned T has to pass its own high, as "bytes" and "size" do, because
    // the default cast to int64_t would come out negative.
    if (!j.contains(name)) return fallback;
    return static_cast<T>(Whole(j.at(name), name, low, high));
}

// An object key that is a number, in digits only ("1x" and "-1" are no keys).
int64_t Key(const std::string& key, const char* what, int64_t low, int64_t high) {
    // Ten digits are enough for 4294967295 and keep std::stoll well inside its range. Leading
    // zeros are accepted, so "07" and "7" name the same entry.
    bool digits = !key.empty() && key.size() <= 10;
    for (char c : key) digits = digits && c >= '0' && c <= '9';
    int64_t n = digits ? std::stoll(key) : -1;
    if (!digits || n < low || n > high) Refuse(std::string(what) + " key", "\"" + key + "\"", low, high);
    return n;
}

// FaultFromJson accepts just these spellings, so a new kind has to be added here before a document
// can use it.
const char* const kFaultKinds[] = {"refuse",     "unknown",   "delay",   "byteByByte",     "dropAfter",  "corrupt",
                                   "corruptAck", "wrongUser", "badMark", "oversizedPhoto", "badProduct", "loseAnswer"};

// Accepts a time with or without seconds and throws on anything else. Fields may be shorter than
// their width, so "2024-5-6 7:08" passes.
ClockTime ParseTime(const std::string& text) {
    ClockTime t;
    t.second = 0;
    // Widths keep every field within an int; nothing may follow.
    int end = 0, endSeconds = 0;
    // %n stores how many characters were read and is not counted in the result, so n is 5 without
    // seconds and 6 with them.
    int n = std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d%n:%2d%n", &t.year, &t.month, &t.day, &t.hour, &t.minute,
                        &end, &t.second, &endSeconds);
    // The position that belongs to the last complete field must equal the text length. "2024-05-06
    // 07:08:" gives n = 5 and end = 16 against a length of 17, so the dangling colon is refused.
    size_t used = static_cast<size_t>(n == 6 ? endSeconds : end);
    if (n < 5 || used != text.size() || !ValidTime(t)) throw std::runtime_error("not a date and time: " + text);
    return t;
}

// Both forms can be read back by ParseTime; the short one serves recorded files, whose time goes
// to the minute.
std::string FormatTime(const ClockTime& t, bool seconds = true) {
    char buf[32];
    if (seconds)
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                      t.second);
    else
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d", t.year, t.month, t.day, t.hour, t.minute);
    return buf;
}

// Short input leaves the remaining bytes zero, while input longer than N throws instead of being
// cut.
template <size_t N>
std::array<uint8_t, N> FixedHex(const json& j) {
    std::vector<uint8_t> bytes = FromHex(j.get<std::string>());
    if (bytes.size() > N) throw std::runtime_error("record too long");
    std::array<uint8_t, N> out{};
    std::copy(bytes.begin(), bytes.end(), out.begin());
    return out;
}

// The result has exactly `size` bytes: a shorter block is filled with zeros at its end, a longer
// one throws.
std::vector<uint8_t> PaddedHex(const json& j, size_t size) {
    std::vector<uint8_t> bytes = FromHex(j.get<std::string>());
    if (bytes.size() > size) throw std::runtime_error("block too long");
    bytes.resize(size);
    return bytes;
}

// Packs the JSON entries back to back in document order. Each must add exactly recordSize bytes,
// since LogBook finds and counts records by dividing by that size.
std::vector<uint8_t> LogBytes(const json& records, size_t recordSize, bool super) {
    std::vector<uint8_t> out;
    out.reserve(records.size() * recordSize);
    for (const json& r : records) {
        // A raw entry wins over any decoded members beside it, which are ignored.
        if (r.contains("raw")) {
            std::vector<uint8_t> raw = PaddedHex(r.at("raw"), recordSize);
            out.insert(out.end(), raw.begin(), raw.end());
            continue;
        }
        // The time has no fallback: a decoded entry without one throws.
        ClockTime t = ParseTime(r.at("time").get<std::string>());
        int32_t enroll = Member<int32_t>(r, "enrollNumber", 0);
        uint8_t verify = Member<uint8_t>(r, "verifyCode", 1);
        if (super) {
            auto rec = SuperRecord(Member<int32_t>(r, "managerNumber", 0), enroll,
                                   Member<uint8_t>(r, "operationCode", 1), verify, t);
            out.insert(out.end(), rec.begin(), rec.end());
        } else {
            auto rec = GeneralRecord(enroll, Member<uint8_t>(r, "attendCode", 0), verify, t);
            out.insert(out.end(), rec.begin(), rec.end());
        }
    }
    return out;
}

// The counterpart of LogBytes. It stores the read mark but not lastUnreadSent, so that count
// starts at 0 again after loading.
json LogJson(const LogBook& log, bool super) {
    json records = json::array();
    const std::vector<uint8_t>& bytes = *log.records;
    // The bound stops before an incomplete record at the end, so p never reads past the buffer.
    for (size_t off = 0; off + log.recordSize <= bytes.size(); off += log.recordSize) {
        const uint8_t* p = bytes.data() + off;
        // Joins four bytes with the lowest first, whatever the host's byte order or alignment: 01
        // 02 00 00 becomes 513.
        auto u32 = [&](size_t at) {
            return static_cast<uint32_t>(p[at]) | static_cast<uint32_t>(p[at + 1]) << 8 |
                   static_cast<uint32_t>(p[at + 2]) << 16 | static_cast<uint32_t>(p[at + 3]) << 24;
        };
        // A super record begins with a four-byte manager number, so every later field sits four
        // bytes further on than in a general record.
        size_t timeAt = super ? 12 : 8;
        ClockTime t = UnpackLogTime(u32(timeAt), p[super ? 11 : 7]);
        // A record whose time is invalid, or whose byte at 4 (8 in a super record) is not zero,
        // cannot be expressed by the decoded members. Writing it raw lets it load again with the
        // same bytes.
        if (!ValidTime(t) || (p[super ? 8 : 4] != 0)) {
            records.push_back({{"raw", ToHex(p, log.recordSize)}});
            continue;
        }
        json r;
        if (super) {
            r["managerNumber"] = static_cast<int32_t>(u32(0));
            r["enrollNumber"] = static_cast<int32_t>(u32(4));
            r["operationCode"] = p[9];
            r["verifyCode"] = p[10];
        } else {
            r["enrollNumber"] = static_cast<int32_t>(u32(0));
            r["attendCode"] = p[5];
            r["verifyCode"] = p[6];
        }
        r["time"] = FormatTime(t);
        records.push_back(r);
    }
    return {{"readMark", log.readMark}, {"records", records}};
}

// Replaces the records first, because the read mark is then limited by their new count: a mark of
// 10 over 6 records becomes 6.
void LoadLog(LogBook& log, const json& j, bool super) {
    log.records =
        std::make_shared<std::vector<uint8_t>>(LogBytes(j.value("records", json::array()), log.recordSize, super));
    // A mark beyond the records counts them all.
    log.readMark = Member<uint32_t>(j, "readMark", 0);
    if (log.readMark > log.Count()) log.readMark = log.Count();
}
}  // namespace

// The month test must come before DaysInMonth, which would otherwise index outside its table; &&
// stops at the first failure.
bool ValidTime(const ClockTime& t) {
    return t.year >= 1900 && t.year <= 2923 && t.month >= 1 && t.month <= 12 && t.day >= 1 &&
           t.day <= DaysInMonth(t.year, t.month) && t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59 &&
           t.second >= 0 && t.second <= 59;
}

// Applies no time zone and no validity check. 2024-05-06 07:08:09 is 19849 * 86400 + 25689 =
// 1714979289.
int64_t ToSeconds(const ClockTime& t) {
    return DaysFromCivil(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

ClockTime FromSeconds(int64_t seconds) {
    // Rounds down for times before 1970 so that rest stays within 0 to 86399. For -1 second, days
    // is -1 and rest 86399, which is 1969-12-31 23:59:59.
    int64_t days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
    int64_t rest = seconds - days * 86400;
    ClockTime t;
    CivilFromDays(days, t.year, t.month, t.day);
    t.hour = static_cast<int>(rest / 3600);
    t.minute = static_cast<int>(rest / 60 % 60);
    t.second = static_cast<int>(rest % 60);
    return t;
}

int DayOfWeek(const ClockTime& t) {
    int64_t days = DaysFromCivil(t.year, t.month, t.day);  // 1970-01-01 was a Thursday
    // 11 is 4 for the Thursday plus 7 to keep the sum positive when the remainder is negative. Day
    // 19849 leaves 4, and 15 % 7 = 1, a Monday.
    return static_cast<int>(((days % 7) + 11) % 7);
}

// `record` must point to recordSize readable bytes. The whole log is copied for each append, so
// the cost grows with its length; holders of the old pointer keep their bytes unchanged.
void LogBook::Append(const uint8_t* record) {
    auto grown = std::make_shared<std::vector<uint8_t>>(*records);
    grown->insert(grown->end(), record, record + recordSize);
    records = grown;
}

// Installs a new empty buffer so that transfers keep the old one, and resets both counters because
// they refer to records that are gone.
void LogBook::Clear() {
    records = std::make_shared<std::vector<uint8_t>>();
    readMark = 0;
    lastUnreadSent = 0;
}

// These settings remain for codes a document does not mention, as StateFromJson overwrites single
// entries. With clockRunning off by default, the fixed clock makes a fresh state report the same
// time on every run.
TerminalState::TerminalState() {
    settings = {{9, 1}, {10, 0}, {23, 10}, {24, 1}, {11, 30}, {12, 80}, {22, 5}, {3, 3}, {28, 0}, {40, 0}};
    clock = ClockTime{2024, 5, 6, 7, 8, 9};
}

// The stored clock is never advanced; the time elapsed since clockSetAt is added on each call.
// Going through seconds carries into the date: 23:59:58 plus 5 seconds is 00:00:03 on the next
// day. The steady clock ignores changes to the host's own time.
ClockTime TerminalState::Now() const {
    if (!clockRunning) return clock;
    auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - clockSetAt);
    return FromSeconds(ToSeconds(clock) + elapsed.count());
}

// Both members must change together, or Now would add time that passed before the new setting.
void TerminalState::SetClock(const ClockTime& t) {
    clock = t;
    clockSetAt = std::chrono::steady_clock::now();
}

std::optional<Fault> TerminalState::TakeFault(const std::string& kind, int command) {
    for (auto it = faults.begin(); it != faults.end(); ++it) {
        // Command 0 in the fault matches whatever command is asked for. The first match wins, so a
        // specific fault has to be listed before a general one of the same kind.
        if (it->kind != kind || (it->command != 0 && it->command != command)) continue;
        // Copied before the erase below, which invalidates the iterator. The copy still carries
        // the count from before this use.
        Fault f = *it;
        // A count of 2 matches twice and the second use removes the fault; -1 is not counted down,
        // so it stays.
        if (it->times > 0 && --it->times == 0) faults.erase(it);
        return f;
    }
    return std::nullopt;
}

Fault FaultFromJson(const json& j) {
    Fault f;
    f.kind = j.at("kind").get<std::string>();
    bool known = false;
    for (const char* k : kFaultKinds) known = known || f.kind == k;
    if (!known) throw std::runtime_error("no such fault: " + f.kind);
    f.command = Member<int>(j, "command", 0, 0, 255);
    f.times = Member<int>(j, "times", -1, -1);
    // TakeFault counts down positive values only, so a 0 let through would act as "every time".
    if (f.times == 0) throw std::runtime_error("times: 0 is no number of times (leave it out for every time)");
    f.error = Member<uint32_t>(j, "error", 0);
    f.ms = Member<int32_t>(j, "ms", 0, 0);
    // The upper limit is given here because the uint64_t maximum does not fit the int64_t range
    // that Whole works with.
    f.bytes = Member<uint64_t>(j, "bytes", 0, 0, std::numeric_limits<int64_t>::max());
    f.chunk = Member<int>(j, "chunk", -1, -1);
    return f;
}

// Members with names it does not look up are ignored, and missing ones mostly keep a default.
// Entries of lists such as users need their identifying members, since at() throws without them.
TerminalState StateFromJson(const json& j) {
    TerminalState s;
    // A terminal answers to a 16-bit address.
    s.machineNumber = Member<int32_t>(j, "machineNumber", 1, 0, 65535);
    s.password = Member<uint32_t>(j, "password", 0);
    s.accessControl = j.value("accessControl", true);
    s.superLogFormat = Member<uint8_t>(j, "superLogFormat", 1);
    s.generalLogFormat = Member<uint8_t>(j, "generalLogFormat", 1);
    s.enabled = j.value("enabled", true);
    s.powered = j.value("powered", true);
    // SetClock also restarts the elapsed time, so a running clock counts from the moment of
    // loading.
    if (j.contains("clock")) s.SetClock(ParseTime(j.at("clock").get<std::string>()));
    s.clockRunning = j.value("clockRunning", false);
    if (j.contains("settings"))
        for (const auto& [code, value] : j.at("settings").items())
            s.settings[static_cast<uint32_t>(Key(code, "settings", 0, kUint32Max))] =
                static_cast<uint32_t>(Whole(value, "settings/" + code, 0, kUint32Max));
    for (const json& ju : j.value("users", json::array())) {
        User u;
        u.enrollNumber = static_cast<int32_t>(Whole(ju.at("enrollNumber"), "enrollNumber", kInt32Min, kInt32Max));
        u.privilege = Member<uint8_t>(ju, "privilege", 0);
        u.enabled = ju.value("enabled", true);
        if (ju.contains("backups")) {
            for (const auto& [key, value] : ju.at("backups").items()) {
                // The key decides how the value is read: hex bytes for 0 to 9 and 12, a plain
                // number for 10 and 11. Hex is filled to the full block length, so a short string
                // still gives a block of the right size.
                int n = static_cast<int>(Key(key, "backups", 0, 12));
                Backup b;
                if (n >= 0 && n <= 9)
                    b.data = PaddedHex(value, kTemplateSize - kTemplateHeader);
                else if (n == 10 || n == 11)
                    b.value = static_cast<int32_t>(Whole(value, "backups/" + key, kInt32Min, kInt32Max));
                else
                    b.data = PaddedHex(value, kBlock12Size - kBlock12Header);
                u.backups[n] = b;
            }
        }
        if (ju.contains("info")) {
            const json& ji = ju.at("info");
            UserInfo info;
            info.option = Member<uint8_t>(ji, "option", 0);
            info.flag = ji.value("flag", true);
            std::string date = ji.value("date", "");
            // An empty date leaves year, month and day at 0, the form StateToJson writes for a
            // user without one.
            if (!date.empty()) {
                int end = 0;
                ClockTime day;
                // The hour, minute and second keep their default of 0, so ValidTime judges the
                // date alone; the length check refuses trailing text.
                if (std::sscanf(date.c_str(), "%4d-%2d-%2d%n", &day.year, &day.month, &day.day, &end) != 3 ||
                    static_cast<size_t>(end) != date.size() || !ValidTime(day))
                    throw std::runtime_error("not a date: " + date);
                info.year = day.year;
                info.month = day.month;
                info.day = day.day;
            }
            info.text1 = Utf8ToUtf16(ji.value("text1", ""));
            info.text2 = Utf8ToUtf16(ji.value("text2", ""));
            info.text3 = Utf8ToUtf16(ji.value("text3", ""));
            u.info = info;
        }
        if (ju.contains("photo")) u.photo = FromHex(ju.at("photo").get<std::string>());
        if (u.photo && u.photo->size() > kPhotoData) throw std::runtime_error("photo too long");
        if (ju.contains("passTime")) u.passTime = FixedHex<4>(ju.at("passTime"));
        // Keyed by enroll number, so a later user with the same number replaces the earlier one
        // completely.
        s.users[u.enrollNumber] = std::move(u);
    }
    if (j.contains("generalLog")) LoadLog(s.generalLog, j.at("generalLog"), false);
    if (j.contains("superLog")) LoadLog(s.superLog, j.at("superLog"), true);
    for (const json& jp : j.value("logPhotos", json::array())) {
        LogPhoto p;
        p.enrollNumber = static_cast<int32_t>(Whole(jp.at("enrollNumber"), "enrollNumber", kInt32Min, kInt32Max));
        p.time = ParseTime(jp.at("time").get<std::string>());
        p.photo = FromHex(jp.value("photo", ""));
        if (p.photo.size() > kPhotoData) throw std::runtime_error("photo too long");
        s.logPhotos.push_back(p);
    }
    if (j.contains("bellTable")) s.bellTable = FixedHex<kBellSize>(j.at("bellTable"));
    s.doorStatus = Member<uint32_t>(j, "doorStatus", 1);
    if (j.contains("passTimes"))
        for (const auto& [index, value] : j.at("passTimes").items())
            s.passTimes[static_cast<int32_t>(Key(index, "passTimes", 1, 50))] = FixedHex<kPassTimeSize>(value);
    if (j.contains("groupPassTimes")) {
        const json& g = j.at("groupPassTimes");
        // The size is checked before the loop because the array has a fixed length. A shorter list
        // leaves the remaining groups at zero.
        if (g.size() > s.groupPassTimes.size()) throw std::runtime_error("groupPassTimes: more than 5");
        for (size_t i = 0; i < g.size(); ++i) s.groupPassTimes[i] = FixedHex<3>(g[i]);
    }
    if (j.contains("groupMatch")) {
        const json& g = j.at("groupMatch");
        if (g.size() > s.groupMatch.size()) throw std::runtime_error("groupMatch: more than 10");
        for (size_t i = 0; i < g.size(); ++i)
            s.groupMatch[i] = static_cast<uint16_t>(Whole(g[i], "groupMatch", 0, 65535));
    }
    for (const json& jf : j.value("recordedFiles", json::array())) {
        RecordedFile f;
        f.time = ParseTime(jf.at("time").get<std::string>());
        // Cleared because recorded files are saved without seconds; a reload then yields the same
        // time.
        f.time.second = 0;
        f.name = jf.value("name", FormatTime(f.time, false));
        if (jf.contains("data")) {
            const std::string& hex = jf.at("data").get_ref<const std::string&>();
            // Two hex digits make a byte, so the limit is tested on the text before any decoding
            // allocates memory.
            if (static_cast<int64_t>(hex.size() / 2) > kLargestRecordedFile)
                throw std::runtime_error("data: a recorded file holds at most " + std::to_string(kLargestRecordedFile) +
                                         " bytes");
            f.data = FromHex(hex);
        } else {
            // A long file needs no long state: its bytes count up from a seed.
            f.data.resize(Member<size_t>(jf, "size", 0, 0, kLargestRecordedFile));
            uint8_t seed = Member<uint8_t>(jf, "fill", 0);
            // The cast wraps at 256: a fill of 250 gives 250 to 255, then 0, 1 and so on. Saving
            // writes these bytes out in full as "data".
            for (size_t i = 0; i < f.data.size(); ++i) f.data[i] = static_cast<uint8_t>(seed + i);
        }
        s.recordedFiles.push_back(f);
    }
    if (j.contains("recordTime")) s.recordTime = FixedHex<kRecordTimeSize>(j.at("recordTime"));
    if (j.contains("product")) {
        const json& jp = j.at("product");
        s.product.number = Member<int32_t>(jp, "number", 0);
        if (jp.contains("texts"))
            for (const auto& [item, text] : jp.at("texts").items())
                s.product.texts[static_cast<int>(Key(item, "texts", 1, 8))] = text.get<std::string>();
    }
    // Document order is kept, and it decides which fault TakeFault finds first.
    for (const json& jf : j.value("faults", json::array())) s.faults.push_back(FaultFromJson(jf));
    s.enrollSaves = Member<int32_t>(j, "enrollSaves", 0, 0);
    return s;
}

// Writes a document StateFromJson can read back. Map keys become decimal strings, because JSON
// object keys cannot be numbers.
json StateToJson(const TerminalState& s) {
    json j;
    j["machineNumber"] = s.machineNumber;
    j["password"] = s.password;
    j["accessControl"] = s.accessControl;
    j["superLogFormat"] = s.superLogFormat;
    j["generalLogFormat"] = s.generalLogFormat;
    j["enabled"] = s.enabled;
    j["powered"] = s.powered;
    // Saves the current time and not the stored one, so a running clock continues after loading
    // from where it stood at the save.
    j["clock"] = FormatTime(s.Now());
    j["clockRunning"] = s.clockRunning;
    // Starting from an object makes an empty map come out as {}; a default json value would be
    // null.
    json settings = json::object();
    for (const auto& [code, value] : s.settings) settings[std::to_string(code)] = value;
    j["settings"] = settings;
    json users = json::array();
    for (const auto& [number, u] : s.users) {
        json ju;
        ju["enrollNumber"] = number;
        ju["privilege"] = u.privilege;
        ju["enabled"] = u.enabled;
        json backups = json::object();
        for (const auto& [n, b] : u.backups) {
            // Has to split the numbers exactly as StateFromJson does, or a saved backup would be
            // refused on loading.
            if (n == 10 || n == 11)
                backups[std::to_string(n)] = b.value;
            else
                backups[std::to_string(n)] = ToHex(b.data);
        }
        ju["backups"] = backups;
        if (u.info) {
            const UserInfo& i = *u.info;
            char date[16] = "";
            // Year 0 stands for no date and leaves the text empty, which loads as no date again.
            if (i.year) std::snprintf(date, sizeof date, "%04d-%02d-%02d", i.year, i.month, i.day);
            ju["info"] = {{"option", i.option},
                          {"flag", i.flag},
                          {"date", date},
                          {"text1", Utf16ToUtf8(i.text1)},
                          {"text2", Utf16ToUtf8(i.text2)},
                          {"text3", Utf16ToUtf8(i.text3)}};
        }
        // Optional parts are left out when absent, so that loading can tell "none" from an empty
        // value.
        if (u.photo) ju["photo"] = ToHex(*u.photo);
        if (u.passTime) ju["passTime"] = ToHex(u.passTime->data(), u.passTime->size());
        users.push_back(ju);
    }
    j["users"] = users;
    j["generalLog"] = LogJson(s.generalLog, false);
    j["superLog"] = LogJson(s.superLog, true);
    json photos = json::array();
    for (const LogPhoto& p : s.logPhotos)
        photos.push_back({{"enrollNumber", p.enrollNumber}, {"time", FormatTime(p.time)}, {"photo", ToHex(p.photo)}});
    j["logPhotos"] = photos;
    j["bellTable"] = ToHex(s.bellTable.data(), s.bellTable.size());
    j["doorStatus"] = s.doorStatus;
    json passTimes = json::object();
    for (const auto& [index, record] : s.passTimes)
        passTimes[std::to_string(index)] = ToHex(record.data(), record.size());
    j["passTimes"] = passTimes;
    json groups = json::array();
    for (const auto& g : s.groupPassTimes) groups.push_back(ToHex(g.data(), g.size()));
    j["groupPassTimes"] = groups;
    j["groupMatch"] = s.groupMatch;
    json files = json::array();
    for (const RecordedFile& f : s.recordedFiles)
        files.push_back({{"time", FormatTime(f.time, false)}, {"name", f.name}, {"data", ToHex(f.data)}});
    j["recordedFiles"] = files;
    j["recordTime"] = ToHex(s.recordTime.data(), s.recordTime.size());
    json texts = json::object();
    for (const auto& [item, text] : s.product.texts) texts[std::to_string(item)] = text;
    j["product"] = {{"number", s.product.number}, {"texts", texts}};
    json faults = json::array();
    for (const Fault& f : s.faults) {
        // times is the count still left, so a partly used fault resumes there after a reload.
        json jf = {{"kind", f.kind}, {"command", f.command}, {"times", f.times}};
        if (f.error) jf["error"] = f.error;
        if (f.ms) jf["ms"] = f.ms;
        if (f.bytes) jf["bytes"] = f.bytes;
        // Chunk 0 is a real choice, so the test is for -1 and not for zero as with the members
        // above.
        if (f.chunk >= 0) jf["chunk"] = f.chunk;
        faults.push_back(jf);
    }
    j["faults"] = faults;
    j["enrollSaves"] = s.enrollSaves;
    return j;
}

// Built from constants alone, so each call yields the same state and tests can expect exact
// values.
TerminalState SampleState() {
    TerminalState s;
    for (int32_t n : {1, 2, 3}) {
        User u;
        u.enrollNumber = n;
        u.privilege = n == 1 ? 1 : 0;
        Backup t;
        // Each user's block has its own fill byte, 0x11, 0x12 or 0x13, so a mix-up between users
        // shows in the data.
        t.data.assign(kTemplateSize - kTemplateHeader, static_cast<uint8_t>(0x10 + n));
        u.backups[0] = t;
        Backup v;
        v.value = 1000 + n;
        u.backups[10] = v;
        u.info = UserInfo{0,   true, 1980 + n, n, 10 + n, u"User " + std::u16string(1, static_cast<char16_t>('0' + n)),
                          u"", u""};
        u.passTime = std::array<uint8_t, 4>{1, 1, 0, 0};
        s.users[n] = u;
    }
    s.users[3].enabled = false;
    // Six records by users 1, 2, 3, 1, 2, 3, from 08:30:00 to 13:30:05, with attend codes
    // alternating between 0 and 1.
    for (int i = 0; i < 6; ++i) {
        ClockTime t{2024, 5, 6, 8 + i, 30, i};
        auto g = GeneralRecord(1 + i % 3, static_cast<uint8_t>(i % 2), 1, t);
        s.generalLog.Append(g.data());
    }
    // Leaves 6 - 2 = 4 records unread, so reads of all and of unread records give different
    // results.
    s.generalLog.readMark = 2;
    auto su = SuperRecord(1, 2, 3, 1, ClockTime{2024, 5, 5, 17, 0, 0});
    s.superLog.Append(su.data());
    // Has the user and time of the first general log record, so the two can be matched.
    s.logPhotos.push_back(LogPhoto{1, ClockTime{2024, 5, 6, 8, 30, 0}, std::vector<uint8_t>(64, 0xAB)});
    for (size_t i = 0; i < s.bellTable.size(); ++i) s.bellTable[i] = static_cast<uint8_t>(i);
    s.passTimes[1].fill(0x11);
    s.groupPassTimes[0] = {1, 2, 3};
    s.groupMatch = {1, 12, 123, 0, 0, 0, 0, 0, 0, 0};
    RecordedFile f;
    f.time = ClockTime{2024, 5, 6, 7, 8, 0};
    f.name = "2024-05-06 07:08";
    f.data.resize(60000);
    // The pattern repeats every 256 bytes and holds each byte value once per round; index 37 gives
    // 259, stored as 3.
    for (size_t i = 0; i < f.data.size(); ++i) f.data[i] = static_cast<uint8_t>(i * 7);
    s.recordedFiles.push_back(f);
    for (size_t i = 0; i < s.recordTime.size(); ++i) s.recordTime[i] = static_cast<uint8_t>(0xA0 + i);
    s.product.number = 20240506;
    s.product.texts = {{1, "QZR-T100"},    {3, "Terminal"}, {4, "1.2.3"},       {5, "Fingerprint"},
                       {6, "Serial 0001"}, {7, "Build 42"}, {8, "Made to test"}};
    return s;
}

}  // namespace qzr::sim
