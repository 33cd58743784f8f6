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

std::string Records(int64_t n) { return fmt::format(n == 1 ? "{} record" : "{} records", n); }
std::string NewRecords(int64_t n) { return fmt::format(n == 1 ? "{} new record" : "{} new records", n); }

// Writes what the last load left in the slot's device object; no walk at all
// when nothing was loaded, so that the output is still a document.
void WriteLog(int32_t slot, LogKind kind, bool loaded, Console& console, OutputTarget& target,
              const ListOptions& list) {
    auto writer = MakeWriter(list.format, target.Stream(), LogColumns(kind));
    int64_t count = 0;
    if (loaded)
        WalkLog(slot, kind, [&](const LogRecord& r) {
            writer->Write(LogRow(kind, r));
            ++count;
        });
    writer->Finish();
    target.Commit();
    if (target.ToFile()) console.out << fmt::format("wrote {} to {}\n", Records(count), target.Path());
}

// The terminal stays disabled while its log is collected and erased, so no
// punch lands between the download and the erase. It is enabled again on
// every way out, over a new connection when the old one was lost.
class DisabledTerminal {
public:
    explicit DisabledTerminal(Session& session) : session_(session) {
        Check(TQ_EnableDevice(session_.Slot(), 0), fmt::format("disabling {} for the collect", session_.Name()));
    }
    ~DisabledTerminal() {
        // Enabling right after a timeout or a refused connection sends
        // nothing; a command that succeeds first makes it go out.
        if (TQ_GetDeviceStatus(session_.Slot(), 0, nullptr) == QZR_OK && TQ_EnableDevice(session_.Slot(), 1) == QZR_OK)
            return;
        try {
            session_.Reconnect();
            TQ_EnableDevice(session_.Slot(), 1);
        } catch (const Failure&) {
            // The failure that ended the collect is the one to report.
        }
    }
    DisabledTerminal(const DisabledTerminal&) = delete;
    DisabledTerminal& operator=(const DisabledTerminal&) = delete;

private:
    Session& session_;
};

}  // namespace

void RunLogs(Session& session, Console& console, const LogOptions& options) {
    // The output opens first: once the new records are marked read, there
    // must be somewhere to put them.
    OutputTarget target(console.out, options.list.output);
    const bool loaded = DownloadLog(session.Slot(), options.kind, !options.all, session.Name());
    WriteLog(session.Slot(), options.kind, loaded, console, target, options.list);
}

void RunUsbLogs(Console& console, const std::string& path, const ListOptions& options) {
    OutputTarget target(console.out, options.output);
    const LogKind kind = LoadUsbLogFile(path);
    WriteLog(kOfflineSlot, kind, true, console, target, options);
}

void RunCollect(Session& session, Console& console, const CollectOptions& options, const Hooks* hooks) {
    // The store opens first: a database that cannot be written stops the
    // collect before the terminal is touched.
    CollectStore store(options.database);
    const int32_t slot = session.Slot();
    std::unique_ptr<DisabledTerminal> disabled;
    if (options.erase) disabled = std::make_unique<DisabledTerminal>(session);

    // readFlag 0: nothing is marked read, so an interrupted collect loses nothing.
    std::vector<LogRecord> records;
    if (DownloadLog(slot, options.kind, false, session.Name()))
        WalkLog(slot, options.kind, [&](const LogRecord& r) { records.push_back(r); });
    const std::string& source = options.source.empty() ? session.Source() : options.source;
    const int64_t added = store.Append(source, options.kind, records, hooks ? hooks->beforeCommit : nullptr);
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
                fmt::format("stored {}, but {} on {} had no time the library can take (is the "
                            "terminal's clock right?): the log was not erased; add --force to erase it "
                            "all the same",
                            NewRecords(added), Records(skipped), session.Name()));
        const int32_t result =
            options.kind == LogKind::General ? TQ_EmptyGeneralLogData(slot) : TQ_EmptySuperLogData(slot);
        Check(result, fmt::format("stored {}, but erasing the {} of {}", NewRecords(added), LogName(options.kind),
                                  session.Name()));
        store.NextGeneration(source, options.kind);
        erased = ", log erased";
    }
    // A collect --erase that was killed while the terminal was disabled
    // leaves it so, and nobody can punch; the next collect enables it.
    if (!options.erase && TQ_EnableDevice(slot, 1) != QZR_OK)
        console.err << fmt::format("warning: could not make sure that {} is enabled\n", session.Name());
    console.out << fmt::format("{}: {} on the terminal, {} new, {} stored in all{}\n", session.Name(),
                               Records(static_cast<int64_t>(records.size())), added, store.Count(options.kind), erased);
}

}  // namespace qzr::cli
