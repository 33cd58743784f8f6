// logs, usb-logs and collect: the attendance and management logs, from a
// terminal or a USB disk, to the screen, a file or a database.
#include <ostream>

#include <fmt/format.h>

#include "collect_store.h"
#include "commands.h"
#include "errors.h"
#include "progress.h"
#include "qzrattend.h"

namespace qzr::cli {
namespace {

std::string Records(int64_t n) { return fmt::format(n == 1 ? "{} record" : "{} records", n); }
std::string NewRecords(int64_t n) { return fmt::format(n == 1 ? "{} new record" : "{} new records", n); }

// Writes what the last load left in the slot's device object and returns
// how many records that was. Without `loaded` nothing is walked; with
// `onlyIfAny` an empty walk writes nothing at all, else the output is still
// a document.
int64_t WriteLog(int32_t slot, LogKind kind, bool loaded, bool onlyIfAny, Console& console, OutputTarget& target,
                 const ListOptions& list) {
    std::unique_ptr<RowWriter> writer;
    int64_t count = 0;
    if (loaded)
        WalkLog(slot, kind, [&](const LogRecord& r) {
            if (!writer) writer = MakeWriter(list.format, target.Stream(), LogColumns(kind));
            writer->Write(LogRow(kind, r));
            ++count;
        });
    if (!writer && onlyIfAny) return 0;
    if (!writer) writer = MakeWriter(list.format, target.Stream(), LogColumns(kind));
    writer->Finish();
    target.Commit();
    if (target.ToFile()) console.out << fmt::format("wrote {} to {}\n", Records(count), target.Path());
    return count;
}

int32_t StatusIndex(LogKind kind) { return kind == LogKind::General ? 10 : 11; }

int32_t CountLog(Session& session, LogKind kind) {
    int32_t count = 0;
    Check(TQ_GetDeviceStatus(session.Slot(), StatusIndex(kind), &count),
          fmt::format("counting the {} of {}", LogName(kind), session.Name()));
    return count;
}

// The records left after an erase that failed, over a new connection when
// the old one was lost; -1 when they cannot be counted.
int32_t CountAfterFailedErase(Session& session, LogKind kind) {
    int32_t count = 0;
    if (TQ_GetDeviceStatus(session.Slot(), StatusIndex(kind), &count) == QZR_OK) return count;
    try {
        session.Reconnect();
    } catch (const Failure&) {
        return -1;
    }
    return TQ_GetDeviceStatus(session.Slot(), StatusIndex(kind), &count) == QZR_OK ? count : -1;
}

}  // namespace

void RunLogs(Session& session, Console& console, const LogOptions& options) {
    // The output opens first: once the new records are marked read, there
    // must be somewhere to put them.
    OutputTarget target(console.out, options.list.output);
    int32_t result;
    {
        StatusLine status(console.err, console.errIsTerminal,
                          fmt::format("downloading the {} from {}...", LogName(options.kind), session.Name()));
        result = LoadLog(session.Slot(), options.kind, !options.all);
    }
    if (result == QZR_OK || result == QZR_E_EMPTY || result == QZR_E_NO_CONNECTION) {
        CheckLoad(result, options.kind, session.Name());
        WriteLog(session.Slot(), options.kind, result == QZR_OK, false, console, target, options.list);
        return;
    }
    // A load that fails once the records came (marking them read, whose
    // answer may be lost after the terminal did it) still holds them: they
    // are written, or the next run may find them read and never show them.
    const int64_t written = WriteLog(session.Slot(), options.kind, true, true, console, target, options.list);
    if (written == 0) CheckLoad(result, options.kind, session.Name());
    Fail(result,
         fmt::format("downloading the {} from {} failed after {} came", LogName(options.kind), session.Name(),
                     Records(written)),
         fmt::format("they are written {}, but the terminal may count them read: `qzr logs --all` lists "
                     "every record it holds",
                     target.ToFile() ? "to " + target.Path() : std::string("to standard output")));
}

void RunUsbLogs(Console& console, const std::string& path, const ListOptions& options) {
    OutputTarget target(console.out, options.output);
    const LogKind kind = LoadUsbLogFile(path);
    // The library takes a line cut short for a record, which its time check
    // then passes over, or lets through with the fields that are missing
    // as zeros: the file is read without it.
    const CutTail tail = FindCutTail(path, kind);
    const bool left = tail.cut > 0 && LoadUsbLogFileUpTo(path, kind, tail.keep);
    WriteLog(kOfflineSlot, kind, true, false, console, target, options);
    if (tail.cut > 0)
        throw Failure(
            fmt::format("{} ends in a line cut short ({} bytes without a whole record): {}; was the file "
                        "copied whole?",
                        path, tail.cut, left ? "the records before it are written" : "its last record may be wrong"));
}

void RunCollect(Session& session, Console& console, const CollectOptions& options, const Hooks* hooks) {
    // The store opens first: a database that cannot be written stops the
    // collect before the terminal is touched.
    CollectStore store(options.database);
    std::unique_ptr<DisabledTerminal> disabled;
    // The terminal stays disabled while its log is collected and erased, so
    // no punch lands between the download and the erase.
    if (options.erase) disabled = std::make_unique<DisabledTerminal>(session, "for the collect");

    // Counted before the download too, so that records that came in during
    // the collect are told from records whose time the walk passed over.
    int32_t before = 0;
    if (options.erase) before = CountLog(session, options.kind);
    // readFlag 0: nothing is marked read, so an interrupted collect loses nothing.
    std::vector<LogRecord> records;
    session.CheckDeadline(fmt::format("the {} was downloaded", LogName(options.kind)));
    {
        StatusLine status(console.err, console.errIsTerminal,
                          fmt::format("downloading the {} from {}...", LogName(options.kind), session.Name()));
        if (DownloadLog(session.Slot(), options.kind, false, session.Name()))
            WalkLog(session.Slot(), options.kind, [&](const LogRecord& r) { records.push_back(r); });
    }
    const std::string& source = options.source.empty() ? session.Source() : options.source;
    const int64_t added = store.Append(source, options.kind, records, hooks ? hooks->beforeCommit : nullptr);
    if (hooks && hooks->beforeErase) hooks->beforeErase();

    std::string erased;
    if (options.erase) {
        const int32_t onTerminal = CountLog(session, options.kind);
        // Records that were not stored are never erased.
        if (onTerminal > before)
            throw Failure(fmt::format(
                "stored {}, but {} came in on {} during the collect (is it really disabled?): the log was not "
                "erased; the next collect takes them",
                NewRecords(added), Records(onTerminal - before), session.Name()));
        const int64_t skipped = onTerminal - static_cast<int64_t>(records.size());
        if (skipped > 0 && !options.force)
            throw Failure(
                fmt::format("stored {}, but {} on {} had no time the library can take (is the "
                            "terminal's clock right?): the log was not erased; add --force to erase it "
                            "all the same",
                            NewRecords(added), Records(skipped), session.Name()));
        session.CheckDeadline("the erase", fmt::format("stored {}; the log was not erased", NewRecords(added)));
        const int32_t result = options.kind == LogKind::General ? TQ_EmptyGeneralLogData(session.Slot())
                                                                : TQ_EmptySuperLogData(session.Slot());
        if (result != QZR_OK) {
            const std::string what = fmt::format("stored {}, but erasing the {} of {}", NewRecords(added),
                                                 LogName(options.kind), session.Name());
            // An erase that ran but whose answer was lost looks like one that
            // never ran; the terminal is still disabled, so its count tells.
            const int32_t left = CountAfterFailedErase(session, options.kind);
            if (left == onTerminal && onTerminal > 0) Fail(result, what, "the log is still there");
            // Later records must not be taken for erased ones stored before:
            // a new generation counts them as new (and, if the erase did not
            // run after all, stores the old ones once more rather than lose any).
            store.NextGeneration(source, options.kind);
            if (left != 0)
                Fail(result, what,
                     "whether the log was erased cannot be told, so the next collect stores every record on the "
                     "terminal as new");
            console.err << fmt::format("warning: the answer to the erase was lost, but {} holds no {} now\n",
                                       session.Name(), LogName(options.kind));
        } else {
            store.NextGeneration(source, options.kind);
        }
        erased = ", log erased";
    }
    // A collect --erase that was killed while the terminal was disabled
    // leaves it so, and nobody can punch; the next collect enables it.
    if (!options.erase && TQ_EnableDevice(session.Slot(), 1) != QZR_OK)
        console.err << fmt::format("warning: could not make sure that {} is enabled\n", session.Name());
    console.out << fmt::format("{}: {} on the terminal, {} new, {} stored in all{}\n", session.Name(),
                               Records(static_cast<int64_t>(records.size())), added, store.Count(options.kind), erased);
}

}  // namespace qzr::cli
