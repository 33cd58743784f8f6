// The two logs as the tool shows them, and log files that a terminal wrote
// to a USB disk.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "log_records.h"
#include "output.h"

namespace qzr::cli {

std::vector<Column> LogColumns(LogKind kind);
Row LogRow(LogKind kind, const LogRecord& record);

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
