#include "log_walk.h"

#include <fmt/format.h>

#include "errors.h"
#include "ole_date.h"
#include "qzrattend.h"
#include "session.h"

namespace qzr::cli {

const char* LogName(LogKind kind) { return kind == LogKind::General ? "attendance log" : "management log"; }

std::vector<Column> LogColumns(LogKind kind) {
    if (kind == LogKind::General) return {{"enroll", 8}, {"verify", 0}, {"attend", 0}, {"time", 19}};
    return {{"manager", 8}, {"enroll", 8}, {"operation", 0}, {"verify", 0}, {"time", 19}};
}

Row LogRow(LogKind kind, const LogRecord& r) {
    if (kind == LogKind::General) return {int64_t{r.enroll}, int64_t{r.verify}, int64_t{r.attend}, IsoText(r.time)};
    return {int64_t{r.manager}, int64_t{r.enroll}, int64_t{r.operation}, int64_t{r.verify}, IsoText(r.time)};
}

int32_t LoadLog(int32_t slot, LogKind kind, bool onlyNew) {
    const int32_t readFlag = onlyNew ? 1 : 0;
    return kind == LogKind::General ? TQ_LoadGeneralLogData(slot, readFlag) : TQ_LoadSuperLogData(slot, readFlag);
}

void CheckLoad(int32_t result, LogKind kind, const std::string& terminalName) {
    if (result == QZR_E_NO_CONNECTION)
        Fail(result, fmt::format("{} keeps no {} the library can read", terminalName, LogName(kind)),
             "the terminal did not report the record format of that log");
    if (result != QZR_E_EMPTY) Check(result, fmt::format("downloading the {} from {}", LogName(kind), terminalName));
}

bool DownloadLog(int32_t slot, LogKind kind, bool onlyNew, const std::string& terminalName) {
    const int32_t result = LoadLog(slot, kind, onlyNew);
    CheckLoad(result, kind, terminalName);
    return result == QZR_OK;
}

void WalkLog(int32_t slot, LogKind kind, const std::function<void(const LogRecord&)>& each) {
    for (;;) {
        LogRecord r;
        const int32_t result = kind == LogKind::General
                                   ? TQ_GetGeneralLogData(slot, &r.enroll, &r.verify, &r.attend, &r.time)
                                   : TQ_GetSuperLogData(slot, &r.manager, &r.enroll, &r.operation, &r.verify, &r.time);
        if (result == QZR_E_NO_MORE) return;
        Check(result, fmt::format("reading the {}", LogName(kind)));
        each(r);
    }
}

LogKind LoadUsbLogFile(const std::string& path) {
    // The loads tell a file of the other kind by its header marker; so does
    // a file that is no log at all.
    int32_t result = TQ_USBLoadGeneralLogDataFromFile(kOfflineSlot, path.c_str());
    if (result == QZR_OK) return LogKind::General;
    if (result == QZR_E_NO_MEMORY) {
        result = TQ_USBLoadSuperLogDataFromFile(kOfflineSlot, path.c_str());
        if (result == QZR_OK) return LogKind::Super;
    }
    switch (result) {
        case QZR_E_ARGUMENT:
            Fail(result, fmt::format("cannot read {}", path),
                 "does the file exist, is it empty, or does another program hold it open?");
        case QZR_E_BAD_DATA: Fail(result, fmt::format("reading {} failed", path), "is the disk still there?");
        case QZR_E_NO_MEMORY:
            Fail(result, fmt::format("{} is not a USB log file", path),
                 "give a log file that a terminal wrote, plain or scrambled");
        default: Fail(result, fmt::format("loading {} failed", path));
    }
}

}  // namespace qzr::cli
