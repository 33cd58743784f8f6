// The two logs through the public API: download one from a terminal, or load
// a log file that a terminal wrote to a USB disk, then walk its records.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "output.h"

namespace qzr::cli {

// The general log holds the attendance records, the super log the
// management records.
enum class LogKind { General, Super };

struct LogRecord {
    int32_t manager = 0;  // super log only
    int32_t enroll = 0;
    int32_t operation = 0;  // super log only
    int32_t verify = 0;
    int32_t attend = 0;  // general log only
    double time = 0.0;
};

const char* LogName(LogKind kind);  // "attendance log", "management log"
std::vector<Column> LogColumns(LogKind kind);
Row LogRow(LogKind kind, const LogRecord& record);

// The library's load, unchecked: QZR_OK, QZR_E_EMPTY or a failure.
int32_t LoadLog(int32_t slot, LogKind kind, bool onlyNew);
// Throws for a load result that is neither QZR_OK nor QZR_E_EMPTY.
void CheckLoad(int32_t result, LogKind kind, const std::string& terminalName);
// Downloads into the slot's device object; false when the terminal had no
// records (or, with onlyNew, none it had not handed out before).
bool DownloadLog(int32_t slot, LogKind kind, bool onlyNew, const std::string& terminalName);
// Hands out every record that the last load left in the slot's device object.
void WalkLog(int32_t slot, LogKind kind, const std::function<void(const LogRecord&)>& each);
// Loads a USB log file into the offline device and says which log it holds:
// the file's header tells, plain or scrambled.
LogKind LoadUsbLogFile(const std::string& path);
// A last line that holds fewer numbers than a whole record, as a file cut
// short ends: the bytes before it, and its own length (0: no such line).
struct CutTail {
    int64_t keep = 0;
    int64_t cut = 0;
};
CutTail FindCutTail(const std::string& path, LogKind kind);
// Loads the first `keep` bytes of a USB log file into the offline device,
// from a copy; false when that cannot be done.
bool LoadUsbLogFileUpTo(const std::string& path, LogKind kind, int64_t keep);

}  // namespace qzr::cli
