// The whole state of one simulated terminal, and its JSON form (see
// docs/protocol.md for the file format).
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

namespace qzr::sim {

struct ClockTime {
    int year = 2024, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    bool operator==(const ClockTime& o) const {
        return year == o.year && month == o.month && day == o.day && hour == o.hour && minute == o.minute &&
               second == o.second;
    }
};
bool ValidTime(const ClockTime& t);
// Seconds since 1970-01-01 00:00:00, and back.
int64_t ToSeconds(const ClockTime& t);
ClockTime FromSeconds(int64_t seconds);
int DayOfWeek(const ClockTime& t);  // 0 = Sunday

// Backups 0-9 and 12 hold the bytes after the block's header; 10 and 11 a
// value.
struct Backup {
    int32_t value = 0;
    std::vector<uint8_t> data;
};

struct UserInfo {
    uint8_t option = 0;
    bool flag = true;
    int year = 0, month = 0, day = 0;  // all 0: no date
    std::u16string text1, text2, text3;
};

struct User {
    int32_t enrollNumber = 0;
    uint8_t privilege = 0;
    bool enabled = true;
    std::map<int, Backup> backups;
    std::optional<UserInfo> info;
    std::optional<std::vector<uint8_t>> photo;
    std::optional<std::array<uint8_t, 4>> passTime;  // group, then three pass-time bytes
};

// One log: its records back to back as the terminal sends them. The bytes
// are shared with transfers under way, so a change makes a new copy.
struct LogBook {
    explicit LogBook(size_t size) : recordSize(size), records(std::make_shared<std::vector<uint8_t>>()) {}
    size_t recordSize;
    std::shared_ptr<const std::vector<uint8_t>> records;
    size_t readMark = 0;        // records before it have been read
    size_t lastUnreadSent = 0;  // what the last unread read handed out
    size_t Count() const { return records->size() / recordSize; }
    size_t Unread() const { return Count() > readMark ? Count() - readMark : 0; }
    void Append(const uint8_t* record);
    void Clear();
};

struct LogPhoto {
    int32_t enrollNumber = 0;
    ClockTime time;
    std::vector<uint8_t> photo;
};

struct RecordedFile {
    ClockTime time;  // to the minute
    std::string name;
    std::vector<uint8_t> data;
};

struct Product {
    int32_t number = 0;
    std::map<int, std::string> texts;  // by item number 1, 3 to 8
};

// A misbehaviour on cue (docs/protocol.md lists the kinds).
struct Fault {
    std::string kind;
    int command = 0;  // 0: any command
    int times = -1;   // -1: every time
    uint32_t error = 0;
    int32_t ms = 0;
    uint64_t bytes = 0;
    int chunk = -1;  // corrupt, corruptAck: which data chunk; -1 the answer
};

struct TerminalState {
    TerminalState();

    int32_t machineNumber = 1;
    uint32_t password = 0;
    bool accessControl = true;
    uint8_t superLogFormat = 1;
    uint8_t generalLogFormat = 1;
    bool enabled = true;
    bool powered = true;

    ClockTime clock;
    bool clockRunning = false;
    std::chrono::steady_clock::time_point clockSetAt = std::chrono::steady_clock::now();

    std::map<uint32_t, uint32_t> settings;  // by setting code
    std::map<int32_t, User> users;
    LogBook generalLog{12};
    LogBook superLog{16};
    std::vector<LogPhoto> logPhotos;
    std::array<uint8_t, 72> bellTable{};
    uint32_t doorStatus = 1;
    std::map<int32_t, std::array<uint8_t, 28>> passTimes;
    std::array<std::array<uint8_t, 3>, 5> groupPassTimes{};
    std::array<uint16_t, 10> groupMatch{};
    std::vector<RecordedFile> recordedFiles;
    std::array<uint8_t, 32> recordTime{};
    Product product;
    std::vector<Fault> faults;
    int32_t enrollSaves = 0;

    ClockTime Now() const;
    void SetClock(const ClockTime& t);
    // The first fault of `kind` for `command`, used up once; null if none.
    std::optional<Fault> TakeFault(const std::string& kind, int command);
};

// Throws std::exception on a document that does not describe a terminal.
TerminalState StateFromJson(const nlohmann::json& j);
nlohmann::json StateToJson(const TerminalState& s);
Fault FaultFromJson(const nlohmann::json& j);

// A plausible terminal: a few users with backups, logs, schedules, a
// recorded file and product data.
TerminalState SampleState();

}  // namespace qzr::sim
