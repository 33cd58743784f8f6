// logs, usb-logs and collect: the attendance and management logs, from a
// terminal or a USB disk, to the screen, a file or a database.
#include <ostream>

#include <fmt/format.h>

#include "collect_store.h"
#include "commands.h"
#include "errors.h"
#include "qzrattend.h"

namespace qzr::cli {
namespace {

void WriteLog(int32_t slot, LogKind kind, Console& console, const ListOptions& list) {
    OutputTarget target(console.out, list.output);
    auto writer = MakeWriter(list.format, target.Stream(), LogColumns(kind));
    int64_t count = 0;
    WalkLog(slot, kind, [&](const LogRecord& r) {
        writer->Write(LogRow(kind, r));
        ++count;
    });
    writer->Finish();
    target.Commit();
    if (target.ToFile()) console.out << fmt::format("wrote {} records to {}\n", count, target.Path());
}

// The terminal stays disabled while its log is collected and erased, so no
// punch lands between the download and the erase.
class DisabledTerminal {
public:
    DisabledTerminal(int32_t slot, const std::string& name) : slot_(slot) {
        Check(TQ_EnableDevice(slot_, 0), fmt::format("disabling {} for the collect", name));
    }
    ~DisabledTerminal() {
        // Enabling right after a timeout or a refused connection sends
        // nothing; a command that succeeds first makes it go out.
        TQ_GetDeviceStatus(slot_, 0, nullptr);
        TQ_EnableDevice(slot_, 1);
    }
    DisabledTerminal(const DisabledTerminal&) = delete;
    DisabledTerminal& operator=(const DisabledTerminal&) = delete;

private:
    int32_t slot_;
};

}  // namespace

void RunLogs(Session& session, Console& console, const LogOptions& options) {
    if (!DownloadLog(session.Slot(), options.kind, !options.all, session.Name())) {
        // Still a document, so that a script reading it needs no special case.
        OutputTarget target(console.out, options.list.output);
        MakeWriter(options.list.format, target.Stream(), LogColumns(options.kind))->Finish();
        target.Commit();
        return;
    }
    WriteLog(session.Slot(), options.kind, console, options.list);
}

void RunUsbLogs(Console& console, const std::string& path, const ListOptions& options) {
    const LogKind kind = LoadUsbLogFile(path);
    WriteLog(kOfflineSlot, kind, console, options);
}

void RunCollect(Session& session, Console& console, const CollectOptions& options, const Hooks* hooks) {
    // The store opens first: a database that cannot be written stops the
    // collect before the terminal is touched.
    CollectStore store(options.database);
    const int32_t slot = session.Slot();
    std::unique_ptr<DisabledTerminal> disabled;
    if (options.erase) disabled = std::make_unique<DisabledTerminal>(slot, session.Name());

    // readFlag 0: nothing is marked read, so an interrupted collect loses nothing.
    std::vector<LogRecord> records;
    if (DownloadLog(slot, options.kind, false, session.Name()))
        WalkLog(slot, options.kind, [&](const LogRecord& r) { records.push_back(r); });
    const int64_t added = store.Append(session.Source(), options.kind, records, hooks ? hooks->beforeCommit : nullptr);
    if (hooks && hooks->beforeErase) hooks->beforeErase();

    std::string erased;
    if (options.erase) {
        // Records whose time fails the library's check never reach the store;
        // erasing would lose them.
        int32_t onTerminal = 0;
        Check(TQ_GetDeviceStatus(slot, options.kind == LogKind::General ? 10 : 11, &onTerminal),
              fmt::format("counting the {} of {}", LogName(options.kind), session.Name()));
        const int64_t skipped = onTerminal - static_cast<int64_t>(records.size());
        if (skipped > 0 && !options.force)
            throw Failure(
                fmt::format("stored {} new records, but {} records of {} carry no valid time and are not "
                            "stored: the log was not erased (see them with `logs --all`, or add --force)",
                            added, skipped, session.Name()));
        const int32_t result =
            options.kind == LogKind::General ? TQ_EmptyGeneralLogData(slot) : TQ_EmptySuperLogData(slot);
        Check(result, fmt::format("stored {} new records, but erasing the {} of {}", added, LogName(options.kind),
                                  session.Name()));
        store.NextGeneration(session.Source(), options.kind);
        erased = ", log erased";
    }
    console.out << fmt::format("{}: {} records, {} new, {} stored in all{}\n", session.Name(), records.size(), added,
                               store.Count(options.kind), erased);
}

}  // namespace qzr::cli
