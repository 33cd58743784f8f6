#include "sim/state.h"

#include <cstdio>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "sim/records.h"

namespace qzr::sim {
using nlohmann::json;

namespace {
// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
    y -= m <= 2;
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    int64_t yoe = y - era * 400;
    int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int& year, int& month, int& day) {
    z += 719468;
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t doe = z - era * 146097;
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t y = yoe + era * 400;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(y + (month <= 2));
}

int DaysInMonth(int year, int month) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) return 29;
    return kDays[month - 1];
}

const char* const kFaultKinds[] = {"refuse",     "unknown",   "delay",   "byteByByte",     "dropAfter", "corrupt",
                                   "corruptAck", "wrongUser", "badMark", "oversizedPhoto", "badProduct"};

ClockTime ParseTime(const std::string& text) {
    ClockTime t;
    t.second = 0;
    int n = std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &t.year, &t.month, &t.day, &t.hour, &t.minute, &t.second);
    if (n < 5 || !ValidTime(t)) throw std::runtime_error("not a date and time: " + text);
    return t;
}

std::string FormatTime(const ClockTime& t, bool seconds = true) {
    char buf[32];
    if (seconds)
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                      t.second);
    else
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d", t.year, t.month, t.day, t.hour, t.minute);
    return buf;
}

template <size_t N>
std::array<uint8_t, N> FixedHex(const json& j) {
    std::vector<uint8_t> bytes = FromHex(j.get<std::string>());
    if (bytes.size() > N) throw std::runtime_error("record too long");
    std::array<uint8_t, N> out{};
    std::copy(bytes.begin(), bytes.end(), out.begin());
    return out;
}

std::vector<uint8_t> PaddedHex(const json& j, size_t size) {
    std::vector<uint8_t> bytes = FromHex(j.get<std::string>());
    if (bytes.size() > size) throw std::runtime_error("block too long");
    bytes.resize(size);
    return bytes;
}

std::vector<uint8_t> LogBytes(const json& records, size_t recordSize, bool super) {
    std::vector<uint8_t> out;
    out.reserve(records.size() * recordSize);
    for (const json& r : records) {
        if (r.contains("raw")) {
            std::vector<uint8_t> raw = PaddedHex(r.at("raw"), recordSize);
            out.insert(out.end(), raw.begin(), raw.end());
            continue;
        }
        ClockTime t = ParseTime(r.at("time").get<std::string>());
        int32_t enroll = r.value("enrollNumber", 0);
        uint8_t verify = r.value("verifyCode", 1);
        if (super) {
            auto rec = SuperRecord(r.value("managerNumber", 0), enroll, r.value("operationCode", 1), verify, t);
            out.insert(out.end(), rec.begin(), rec.end());
        } else {
            auto rec = GeneralRecord(enroll, r.value("attendCode", 0), verify, t);
            out.insert(out.end(), rec.begin(), rec.end());
        }
    }
    return out;
}

json LogJson(const LogBook& log, bool super) {
    json records = json::array();
    const std::vector<uint8_t>& bytes = *log.records;
    for (size_t off = 0; off + log.recordSize <= bytes.size(); off += log.recordSize) {
        const uint8_t* p = bytes.data() + off;
        auto u32 = [&](size_t at) {
            return static_cast<uint32_t>(p[at]) | static_cast<uint32_t>(p[at + 1]) << 8 |
                   static_cast<uint32_t>(p[at + 2]) << 16 | static_cast<uint32_t>(p[at + 3]) << 24;
        };
        size_t timeAt = super ? 12 : 8;
        ClockTime t = UnpackLogTime(u32(timeAt), p[super ? 11 : 7]);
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

void LoadLog(LogBook& log, const json& j, bool super) {
    log.records =
        std::make_shared<std::vector<uint8_t>>(LogBytes(j.value("records", json::array()), log.recordSize, super));
    log.readMark = j.value("readMark", static_cast<size_t>(0));
    if (log.readMark > log.Count()) log.readMark = log.Count();
}
}  // namespace

bool ValidTime(const ClockTime& t) {
    return t.year >= 1900 && t.year <= 2923 && t.month >= 1 && t.month <= 12 && t.day >= 1 &&
           t.day <= DaysInMonth(t.year, t.month) && t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59 &&
           t.second >= 0 && t.second <= 59;
}

int64_t ToSeconds(const ClockTime& t) {
    return DaysFromCivil(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

ClockTime FromSeconds(int64_t seconds) {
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
    return static_cast<int>(((days % 7) + 11) % 7);
}

void LogBook::Append(const uint8_t* record) {
    auto grown = std::make_shared<std::vector<uint8_t>>(*records);
    grown->insert(grown->end(), record, record + recordSize);
    records = grown;
}

void LogBook::Clear() {
    records = std::make_shared<std::vector<uint8_t>>();
    readMark = 0;
    lastUnreadSent = 0;
}

TerminalState::TerminalState() {
    settings = {{9, 1}, {10, 0}, {23, 10}, {24, 1}, {11, 30}, {12, 80}, {22, 5}, {3, 3}, {28, 0}, {40, 0}};
    clock = ClockTime{2024, 5, 6, 7, 8, 9};
}

ClockTime TerminalState::Now() const {
    if (!clockRunning) return clock;
    auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - clockSetAt);
    return FromSeconds(ToSeconds(clock) + elapsed.count());
}

void TerminalState::SetClock(const ClockTime& t) {
    clock = t;
    clockSetAt = std::chrono::steady_clock::now();
}

std::optional<Fault> TerminalState::TakeFault(const std::string& kind, int command) {
    for (auto it = faults.begin(); it != faults.end(); ++it) {
        if (it->kind != kind || (it->command != 0 && it->command != command)) continue;
        Fault f = *it;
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
    f.command = j.value("command", 0);
    f.times = j.value("times", -1);
    f.error = j.value("error", 0u);
    f.ms = j.value("ms", 0);
    f.bytes = j.value("bytes", static_cast<uint64_t>(0));
    f.chunk = j.value("chunk", -1);
    return f;
}

TerminalState StateFromJson(const json& j) {
    TerminalState s;
    s.machineNumber = j.value("machineNumber", 1);
    s.password = j.value("password", 0u);
    s.accessControl = j.value("accessControl", true);
    s.superLogFormat = j.value("superLogFormat", 1);
    s.generalLogFormat = j.value("generalLogFormat", 1);
    s.enabled = j.value("enabled", true);
    s.powered = j.value("powered", true);
    if (j.contains("clock")) s.SetClock(ParseTime(j.at("clock").get<std::string>()));
    s.clockRunning = j.value("clockRunning", false);
    if (j.contains("settings"))
        for (const auto& [code, value] : j.at("settings").items())
            s.settings[static_cast<uint32_t>(std::stoul(code))] = value.get<uint32_t>();
    for (const json& ju : j.value("users", json::array())) {
        User u;
        u.enrollNumber = ju.at("enrollNumber").get<int32_t>();
        u.privilege = ju.value("privilege", 0);
        u.enabled = ju.value("enabled", true);
        if (ju.contains("backups")) {
            for (const auto& [key, value] : ju.at("backups").items()) {
                int n = std::stoi(key);
                Backup b;
                if (n >= 0 && n <= 9)
                    b.data = PaddedHex(value, kTemplateSize - kTemplateHeader);
                else if (n == 10 || n == 11)
                    b.value = value.get<int32_t>();
                else if (n == 12)
                    b.data = PaddedHex(value, kBlock12Size - kBlock12Header);
                else
                    throw std::runtime_error("no such backup: " + key);
                u.backups[n] = b;
            }
        }
        if (ju.contains("info")) {
            const json& ji = ju.at("info");
            UserInfo info;
            info.option = ji.value("option", 0);
            info.flag = ji.value("flag", true);
            std::string date = ji.value("date", "");
            if (!date.empty() && std::sscanf(date.c_str(), "%d-%d-%d", &info.year, &info.month, &info.day) != 3)
                throw std::runtime_error("not a date: " + date);
            info.text1 = Utf8ToUtf16(ji.value("text1", ""));
            info.text2 = Utf8ToUtf16(ji.value("text2", ""));
            info.text3 = Utf8ToUtf16(ji.value("text3", ""));
            u.info = info;
        }
        if (ju.contains("photo")) u.photo = FromHex(ju.at("photo").get<std::string>());
        if (u.photo && u.photo->size() > kPhotoData) throw std::runtime_error("photo too long");
        if (ju.contains("passTime")) u.passTime = FixedHex<4>(ju.at("passTime"));
        s.users[u.enrollNumber] = std::move(u);
    }
    if (j.contains("generalLog")) LoadLog(s.generalLog, j.at("generalLog"), false);
    if (j.contains("superLog")) LoadLog(s.superLog, j.at("superLog"), true);
    for (const json& jp : j.value("logPhotos", json::array())) {
        LogPhoto p;
        p.enrollNumber = jp.at("enrollNumber").get<int32_t>();
        p.time = ParseTime(jp.at("time").get<std::string>());
        p.photo = FromHex(jp.value("photo", ""));
        if (p.photo.size() > kPhotoData) throw std::runtime_error("photo too long");
        s.logPhotos.push_back(p);
    }
    if (j.contains("bellTable")) s.bellTable = FixedHex<kBellSize>(j.at("bellTable"));
    s.doorStatus = j.value("doorStatus", 1u);
    if (j.contains("passTimes"))
        for (const auto& [index, value] : j.at("passTimes").items())
            s.passTimes[std::stoi(index)] = FixedHex<kPassTimeSize>(value);
    if (j.contains("groupPassTimes")) {
        const json& g = j.at("groupPassTimes");
        for (size_t i = 0; i < g.size() && i < s.groupPassTimes.size(); ++i) s.groupPassTimes[i] = FixedHex<3>(g[i]);
    }
    if (j.contains("groupMatch")) {
        const json& g = j.at("groupMatch");
        for (size_t i = 0; i < g.size() && i < s.groupMatch.size(); ++i) s.groupMatch[i] = g[i].get<uint16_t>();
    }
    for (const json& jf : j.value("recordedFiles", json::array())) {
        RecordedFile f;
        f.time = ParseTime(jf.at("time").get<std::string>());
        f.time.second = 0;
        f.name = jf.value("name", FormatTime(f.time, false));
        if (jf.contains("data")) {
            f.data = FromHex(jf.at("data").get<std::string>());
        } else {
            // A long file needs no long state: its bytes count up from a seed.
            f.data.resize(jf.value("size", static_cast<size_t>(0)));
            uint8_t seed = jf.value("fill", 0);
            for (size_t i = 0; i < f.data.size(); ++i) f.data[i] = static_cast<uint8_t>(seed + i);
        }
        s.recordedFiles.push_back(f);
    }
    if (j.contains("recordTime")) s.recordTime = FixedHex<kRecordTimeSize>(j.at("recordTime"));
    if (j.contains("product")) {
        const json& jp = j.at("product");
        s.product.number = jp.value("number", 0);
        if (jp.contains("texts"))
            for (const auto& [item, text] : jp.at("texts").items())
                s.product.texts[std::stoi(item)] = text.get<std::string>();
    }
    for (const json& jf : j.value("faults", json::array())) s.faults.push_back(FaultFromJson(jf));
    s.enrollSaves = j.value("enrollSaves", 0);
    return s;
}

json StateToJson(const TerminalState& s) {
    json j;
    j["machineNumber"] = s.machineNumber;
    j["password"] = s.password;
    j["accessControl"] = s.accessControl;
    j["superLogFormat"] = s.superLogFormat;
    j["generalLogFormat"] = s.generalLogFormat;
    j["enabled"] = s.enabled;
    j["powered"] = s.powered;
    j["clock"] = FormatTime(s.Now());
    j["clockRunning"] = s.clockRunning;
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
            if (n == 10 || n == 11)
                backups[std::to_string(n)] = b.value;
            else
                backups[std::to_string(n)] = ToHex(b.data);
        }
        ju["backups"] = backups;
        if (u.info) {
            const UserInfo& i = *u.info;
            char date[16] = "";
            if (i.year) std::snprintf(date, sizeof date, "%04d-%02d-%02d", i.year, i.month, i.day);
            ju["info"] = {{"option", i.option},
                          {"flag", i.flag},
                          {"date", date},
                          {"text1", Utf16ToUtf8(i.text1)},
                          {"text2", Utf16ToUtf8(i.text2)},
                          {"text3", Utf16ToUtf8(i.text3)}};
        }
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
        json jf = {{"kind", f.kind}, {"command", f.command}, {"times", f.times}};
        if (f.error) jf["error"] = f.error;
        if (f.ms) jf["ms"] = f.ms;
        if (f.bytes) jf["bytes"] = f.bytes;
        if (f.chunk >= 0) jf["chunk"] = f.chunk;
        faults.push_back(jf);
    }
    j["faults"] = faults;
    j["enrollSaves"] = s.enrollSaves;
    return j;
}

TerminalState SampleState() {
    TerminalState s;
    for (int32_t n : {1, 2, 3}) {
        User u;
        u.enrollNumber = n;
        u.privilege = n == 1 ? 1 : 0;
        Backup t;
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
    for (int i = 0; i < 6; ++i) {
        ClockTime t{2024, 5, 6, 8 + i, 30, i};
        auto g = GeneralRecord(1 + i % 3, static_cast<uint8_t>(i % 2), 1, t);
        s.generalLog.Append(g.data());
    }
    s.generalLog.readMark = 2;
    auto su = SuperRecord(1, 2, 3, 1, ClockTime{2024, 5, 5, 17, 0, 0});
    s.superLog.Append(su.data());
    s.logPhotos.push_back(LogPhoto{1, ClockTime{2024, 5, 6, 8, 30, 0}, std::vector<uint8_t>(64, 0xAB)});
    for (size_t i = 0; i < s.bellTable.size(); ++i) s.bellTable[i] = static_cast<uint8_t>(i);
    s.passTimes[1].fill(0x11);
    s.groupPassTimes[0] = {1, 2, 3};
    s.groupMatch = {1, 12, 123, 0, 0, 0, 0, 0, 0, 0};
    RecordedFile f;
    f.time = ClockTime{2024, 5, 6, 7, 8, 0};
    f.name = "2024-05-06 07:08";
    f.data.resize(60000);
    for (size_t i = 0; i < f.data.size(); ++i) f.data[i] = static_cast<uint8_t>(i * 7);
    s.recordedFiles.push_back(f);
    for (size_t i = 0; i < s.recordTime.size(); ++i) s.recordTime[i] = static_cast<uint8_t>(0xA0 + i);
    s.product.number = 20240506;
    s.product.texts = {{1, "QZR-T100"},    {3, "Terminal"}, {4, "1.2.3"},       {5, "Fingerprint"},
                       {6, "Serial 0001"}, {7, "Build 42"}, {8, "Made to test"}};
    return s;
}

}  // namespace qzr::sim
