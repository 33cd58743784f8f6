/*
 * Fetches one log of a terminal and reads it record by record. DownloadLog loads a log into the
 * slot and turns failures into exceptions; WalkLog then steps through what that load left until
 * the library reports no more.
 */
#include "log_records.h"

#include <fmt/format.h>

#include "errors.h"
#include "qzrattend.h"

namespace qzr::cli {

const char* LogName(LogKind kind) { return kind == LogKind::General ? "attendance log" : "management log"; }

int32_t LoadLog(int32_t slot, LogKind kind, bool onlyNew) {
    const int32_t readFlag = onlyNew ? 1 : 0;
    return kind == LogKind::General ? TQ_LoadGeneralLogData(slot, readFlag) : TQ_LoadSuperLogData(slot, readFlag);
}

void CheckLoad(int32_t result, LogKind kind, const std::string& terminalName) {
    // Handled apart because Check would add the table's hint for this code, which asks whether the
    // terminal is on and would mislead here.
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
        // A fresh record each round, so the fields that belong to the other log and are not filled
        // here stay 0.
        LogRecord r;
        const int32_t result = kind == LogKind::General
                                   ? TQ_GetGeneralLogData(slot, &r.enroll, &r.verify, &r.attend, &r.time)
                                   : TQ_GetSuperLogData(slot, &r.manager, &r.enroll, &r.operation, &r.verify, &r.time);
        if (result == QZR_E_NO_MORE) return;
        Check(result, fmt::format("reading the {}", LogName(kind)));
        each(r);
    }
}

}  // namespace qzr::cli
