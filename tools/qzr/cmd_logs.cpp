// logs, usb-logs and collect: the attendance and management logs, from a
// terminal or a USB disk, to the screen, a file or a database.
#include <ostream>

#include <fmt/format.h>

#include "collect_engine.h"
#include "collect_store.h"
#include "commands.h"
#include "errors.h"
#include "progress.h"
#include "qzrattend.h"

namespace qzr::cli {
namespace {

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
    if (target.ToFile()) console.out << fmt::format("wrote {} to {}\n", RecordsText(count), target.Path());
    return count;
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
                     RecordsText(written)),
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
    CollectRequest request;
    request.kind = options.kind;
    request.erase = options.erase;
    request.force = options.force;
    request.source = options.source.empty() ? session.Source() : options.source;
    if (hooks) {
        request.beforeCommit = hooks->beforeCommit;
        request.beforeErase = hooks->beforeErase;
    }
    CollectResult result;
    {
        StatusLine status(console.err, console.errIsTerminal,
                          fmt::format("collecting the {} from {}...", LogName(options.kind), session.Name()));
        result = Collect(session, store, request);
    }
    for (const std::string& warning : result.warnings) console.err << "warning: " << warning << "\n";
    console.out << fmt::format("{}: {} on the terminal, {} new, {} stored in all{}\n", session.Name(),
                               RecordsText(result.onTerminal), result.added, store.Count(options.kind),
                               result.erased ? ", log erased" : "");
}

}  // namespace qzr::cli
