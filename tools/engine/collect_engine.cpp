#include "collect_engine.h"

#include <memory>

#include <fmt/format.h>

#include "errors.h"
#include "ole_date.h"
#include "qzrattend.h"

namespace qzr::cli {
namespace {

int32_t CountLog(Link& link, LogKind kind) {
    int32_t count = 0;
    Check(TQ_GetDeviceStatus(link.Slot(), RecordCountIndex(kind), &count),
          fmt::format("counting the {} of {}", LogName(kind), link.Name()));
    return count;
}

// The records left after an erase that failed, over a new connection when
// the old one was lost; -1 when they cannot be counted.
int32_t CountAfterFailedErase(Link& link, LogKind kind) {
    int32_t count = 0;
    if (TQ_GetDeviceStatus(link.Slot(), RecordCountIndex(kind), &count) == QZR_OK) return count;
    try {
        link.Reconnect();
    } catch (const Failure&) {
        return -1;
    }
    return TQ_GetDeviceStatus(link.Slot(), RecordCountIndex(kind), &count) == QZR_OK ? count : -1;
}

// What a log held, all of it, in a word that stores keep as it is. An older
// qzr wrote down the last record's key alone.
constexpr const char* kDigestMark = "digest:";

std::string LogDigest(const std::vector<LogRecord>& records, size_t count) {
    // FNV-1a over the records' keys: the same on every build and host.
    uint64_t hash = UINT64_C(14695981039346656037);
    for (size_t i = 0; i < count; ++i) {
        for (const char c : RecordKey(records[i]) + "\n") {
            hash ^= static_cast<unsigned char>(c);
            hash *= UINT64_C(1099511628211);
        }
    }
    return fmt::format("{}{:016x}", kDigestMark, hash);
}

// Whether the log begins with what it held when the erase was written down.
bool StillHolds(const std::vector<LogRecord>& records, const PendingErase& pending) {
    const size_t held = static_cast<size_t>(pending.records);
    if (held == 0 || records.size() < held) return false;
    if (pending.last.rfind(kDigestMark, 0) == 0) return LogDigest(records, held) == pending.last;
    return RecordKey(records[held - 1]) == pending.last;
}

// An erase written down by an earlier collect that did not see it through.
void SettlePendingErase(Link& link, RecordStore& store, const CollectRequest& request,
                        const std::vector<LogRecord>& records, CollectResult& result) {
    const std::optional<PendingErase> pending = store.GetPendingErase(request.source, request.kind);
    if (!pending) return;
    // Not erased: the log still holds what it held, perhaps with more after
    // it (the terminal was enabled since, by a power cycle say). Every one
    // of the records counts: after an erase and a power cycle, the new
    // records could repeat the old last one (a clock set back), but hardly
    // the whole log before it.
    if (StillHolds(records, *pending)) {
        store.SetPendingErase(request.source, request.kind, std::nullopt);
        return;
    }
    store.NextGeneration(request.source, request.kind);
    if (!records.empty() && static_cast<int64_t>(records.size()) >= pending->records)
        result.warnings.push_back(fmt::format(
            "an earlier erase of the {} of {} was not seen through, and the log changed since: every record "
            "on it is stored as new",
            LogName(request.kind), link.Name()));
}

void Erase(Link& link, RecordStore& store, const CollectRequest& request, const std::vector<LogRecord>& records,
           int32_t before, CollectResult& result) {
    const int32_t onTerminal = CountLog(link, request.kind);
    // Records that were not stored are never erased.
    if (onTerminal > before)
        throw Failure(
            fmt::format("stored {}, but {} came in on {} during the collect (is it really disabled?): the log was not "
                        "erased; the next collect takes them",
                        NewRecordsText(result.added), RecordsText(onTerminal - before), link.Name()));
    const int64_t skipped = onTerminal - result.onTerminal;
    if (skipped > 0 && !request.force)
        throw Failure(fmt::format(
            "stored {}, but {} on {} had no time the library can take (is the terminal's clock right?): the "
            "log was not erased; add --force to erase it all the same",
            NewRecordsText(result.added), RecordsText(skipped), link.Name()));
    link.CheckDeadline("the erase", fmt::format("stored {}; the log was not erased", NewRecordsText(result.added)));
    store.SetPendingErase(request.source, request.kind,
                          PendingErase{result.onTerminal, LogDigest(records, records.size())});
    const int32_t code =
        request.kind == LogKind::General ? TQ_EmptyGeneralLogData(link.Slot()) : TQ_EmptySuperLogData(link.Slot());
    if (code == QZR_OK) {
        store.NextGeneration(request.source, request.kind);
        result.erased = true;
        return;
    }
    const std::string what = fmt::format("stored {}, but erasing the {} of {}", NewRecordsText(result.added),
                                         LogName(request.kind), link.Name());
    // An erase that ran but whose answer was lost looks like one that never
    // ran; the terminal is still disabled, so its count tells.
    const int32_t left = CountAfterFailedErase(link, request.kind);
    if (left == onTerminal && onTerminal > 0) {
        store.SetPendingErase(request.source, request.kind, std::nullopt);
        Fail(code, what, "the log is still there");
    }
    // Later records must not be taken for erased ones stored before: a new
    // generation counts them as new (and, if the erase did not run after
    // all, stores the old ones once more rather than lose any).
    store.NextGeneration(request.source, request.kind);
    if (left != 0)
        Fail(code, what,
             "whether the log was erased cannot be told, so the next collect stores every record on the "
             "terminal as new");
    result.warnings.push_back(
        fmt::format("the answer to the erase was lost, but {} holds no {} now", link.Name(), LogName(request.kind)));
    result.erased = true;
}

}  // namespace

std::string RecordKey(const LogRecord& r) {
    return fmt::format("{} {} {} {} {} {}", r.manager, r.enroll, r.operation, r.verify, r.attend, IsoText(r.time));
}

int32_t RecordCountIndex(LogKind kind) { return kind == LogKind::General ? 10 : 11; }

std::string RecordsText(int64_t n) { return fmt::format(n == 1 ? "{} record" : "{} records", n); }
std::string NewRecordsText(int64_t n) { return fmt::format(n == 1 ? "{} new record" : "{} new records", n); }

CollectResult Collect(Link& link, RecordStore& store, const CollectRequest& request) {
    CollectResult result;
    // The terminal stays disabled while its log is collected and erased, so
    // no punch lands between the download and the erase.
    std::shared_ptr<void> disabled;
    if (request.erase) disabled = link.Disable("for the collect");

    // Counted before the download too, so that records that came in during
    // the collect are told from records whose time the walk passed over.
    int32_t before = 0;
    if (request.erase) before = CountLog(link, request.kind);
    // readFlag 0: nothing is marked read, so an interrupted collect loses nothing.
    std::vector<LogRecord> records;
    link.CheckDeadline(fmt::format("the {} was downloaded", LogName(request.kind)));
    if (DownloadLog(link.Slot(), request.kind, false, link.Name()))
        WalkLog(link.Slot(), request.kind, [&](const LogRecord& r) { records.push_back(r); });
    result.onTerminal = static_cast<int64_t>(records.size());
    SettlePendingErase(link, store, request, records, result);
    result.added = store.Append(request.source, request.kind, records, request.beforeCommit);
    if (request.beforeErase) request.beforeErase();

    if (request.erase) {
        Erase(link, store, request, records, before, result);
        return result;
    }
    // A collect with an erase that was killed while the terminal was
    // disabled leaves it so, and nobody can punch; the next collect enables it.
    if (TQ_EnableDevice(link.Slot(), 1) != QZR_OK)
        result.warnings.push_back(fmt::format("could not make sure that {} is enabled", link.Name()));
    return result;
}

}  // namespace qzr::cli
