// The two logs of a terminal through the public API: download one, then walk
// its records.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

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

// The library's load, unchecked: QZR_OK, QZR_E_EMPTY or a failure.
int32_t LoadLog(int32_t slot, LogKind kind, bool onlyNew);
// Throws for a load result that is neither QZR_OK nor QZR_E_EMPTY.
void CheckLoad(int32_t result, LogKind kind, const std::string& terminalName);
// Downloads into the slot's device object; false when the terminal had no
// records (or, with onlyNew, none it had not handed out before).
bool DownloadLog(int32_t slot, LogKind kind, bool onlyNew, const std::string& terminalName);
// Hands out every record that the last load left in the slot's device object.
void WalkLog(int32_t slot, LogKind kind, const std::function<void(const LogRecord&)>& each);

}  // namespace qzr::cli
