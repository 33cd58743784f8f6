// logs erase: empties a log on the terminal, once it is sure that nothing
// is lost.
#include <istream>
#include <ostream>

#include <fmt/format.h>

#include "collect_store.h"
#include "commands.h"
#include "errors.h"
#include "qzrattend.h"

namespace qzr::cli {

// The question and the options are settled before the terminal is disabled, so it is not kept out
// of use while somebody thinks. With --force and a store the comparison still runs, but missing
// records no longer stop the erase; with --force alone there is no comparison.
void RunLogsErase(Session& session, Console& console, const EraseOptions& options) {
    const std::string what = fmt::format("the {} of {}", LogName(options.kind), session.Name());
    if (!options.yes) {
        if (!console.in || !console.inIsTerminal)
            throw UsageError(fmt::format("erasing {} needs --yes when there is nobody to ask", what));
        console.err << fmt::format("erase {}? this cannot be undone [y/N] ", what) << std::flush;
        std::string answer;
        // An empty line or the end of the input leaves the answer empty, which counts as no.
        std::getline(*console.in, answer);
        if (answer != "y" && answer != "Y" && answer != "yes") throw Failure("nothing erased");
    }
    if (options.store.empty() && !options.force)
        throw UsageError(fmt::format(
            "give --store DATABASE, the collect store, so that only a log it holds whole is erased, or --force to "
            "erase {} all the same",
            what));
    // No punch may land between the check and the erase.
    DisabledTerminal disabled(session, "for the erase");
    if (!options.store.empty()) {
        CollectStore store(options.store);
        // When DownloadLog answers false nothing is walked, and the store is asked about an empty
        // list.
        std::vector<LogRecord> records;
        if (DownloadLog(session.Slot(), options.kind, false, session.Name()))
            WalkLog(session.Slot(), options.kind, [&](const LogRecord& r) { records.push_back(r); });
        // This has to be the name the log was collected under, so a --source given to collect must
        // be given here too.
        const std::string& source = options.source.empty() ? session.Source() : options.source;
        const int64_t missing = store.Missing(source, options.kind, records);
        if (missing > 0 && !options.force)
            throw Failure(fmt::format(
                "{} holds {} records that {} lacks (under the name {}): nothing erased; run qzr collect first, or "
                "add --force",
                what, missing, options.store, source));
    }
    // The last point to stop: the download above may have used up the time, and the next call
    // cannot be undone.
    session.CheckDeadline("the erase", "nothing erased");
    const int32_t result = options.kind == LogKind::General ? TQ_EmptyGeneralLogData(session.Slot())
                                                            : TQ_EmptySuperLogData(session.Slot());
    Check(result, "erasing " + what);
    console.out << fmt::format("erased {}\n", what);
}

}  // namespace qzr::cli
