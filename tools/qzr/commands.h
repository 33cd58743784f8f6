// One function per subcommand. Each throws a Failure to report, and returns
// normally on success.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli.h"
#include "log_walk.h"
#include "output.h"
#include "session.h"

namespace qzr::cli {

struct ListOptions {
    Format format = Format::Table;
    std::string output;  // empty: standard output
};

struct LogOptions {
    LogKind kind = LogKind::General;
    bool all = false;  // else only the new records, which the terminal then marks read
    ListOptions list;
};

struct CollectOptions {
    std::string database;
    LogKind kind = LogKind::General;
    bool erase = false;
    bool force = false;  // erase even when some records carried no valid time
    std::string source;  // what the store files the records under; empty: the terminal's address
};

struct EraseOptions {
    LogKind kind = LogKind::General;
    bool yes = false;    // no question asked
    bool force = false;  // erase without the store's word
    std::string store;   // the collect store that must hold every record
    std::string source;  // its name for the terminal
};

// What `user set` changes; what is not given stays.
struct UserChange {
    int32_t enroll = 0;
    std::optional<std::string> name, text2, text3;
    std::optional<int32_t> option;
    std::optional<bool> flag;
    std::optional<double> date;
    std::optional<int32_t> privilege;
    std::optional<bool> enabled;
    std::vector<std::pair<int32_t, int32_t>> values;  // backup 10 or 11, value
};

void RunInfo(Session& session, Console& console, Format format);
void RunTimeGet(Session& session, Console& console);
void RunTimeSet(Session& session, Console& console, const std::string& when);
void RunTimeSync(Session& session, Console& console);
void RunLogs(Session& session, Console& console, const LogOptions& options);
void RunUsbLogs(Console& console, const std::string& path, const ListOptions& options);
void RunCollect(Session& session, Console& console, const CollectOptions& options, const Hooks* hooks);
void RunUsers(Session& session, Console& console, const ListOptions& options);
void RunBackup(Session& session, Console& console, const std::string& path);
void RunRestore(Session& session, Console& console, const std::string& path);
void RunLogsErase(Session& session, Console& console, const EraseOptions& options);
void RunUserShow(Session& session, Console& console, int32_t enroll, Format format);
void RunUserSet(Session& session, Console& console, const UserChange& change);
void RunUserDelete(Session& session, Console& console, int32_t enroll);
void RunPhotoGet(Session& session, Console& console, int32_t enroll, const std::string& output);
void RunPhotoSet(Session& session, Console& console, int32_t enroll, const std::string& input);
void RunPhotoDelete(Session& session, Console& console, int32_t enroll);
void RunEnable(Session& session, Console& console, bool enable);
void RunPowerOff(Session& session, Console& console);
void RunSettingsGet(Session& session, Console& console, const std::vector<std::string>& names, Format format);
void RunSettingsSet(Session& session, Console& console, const std::string& name, const std::string& value);
void RunDoorStatus(Session& session, Console& console);
void RunDoorSet(Session& session, Console& console, int32_t state);
void RunBellGet(Session& session, Console& console, const std::string& output);
void RunBellSet(Session& session, Console& console, const std::string& input);
void RunPassTimesGet(Session& session, Console& console, const std::string& output);
void RunPassTimesSet(Session& session, Console& console, const std::string& input);
void RunGroupsGet(Session& session, Console& console, const std::string& output);
void RunGroupsSet(Session& session, Console& console, const std::string& input);
void RunUsbUsers(Console& console, const std::string& path, const ListOptions& options);

}  // namespace qzr::cli
