// One function per subcommand. Each throws a Failure to report, and returns
// normally on success.
#pragma once

#include <string>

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
void RunUsbUsers(Console& console, const std::string& path, const ListOptions& options);

}  // namespace qzr::cli
