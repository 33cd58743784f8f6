/*
 * Prints stored records as JSON lines and keeps polling until a signal, the limit or a store error
 * ends it. Each pass reads what lies after the cursor and moves the cursor to the last record
 * printed. The signal handler only sets a flag, tested between passes, so a batch already read is
 * still printed.
 */
#include <signal.h>

#include <atomic>
#include <ostream>
#include <thread>

#include "service.h"
#include "store.h"

namespace qzr::fleet {
namespace {

std::atomic<bool> gStop{false};
void OnStop(int) { gStop = true; }

}  // namespace

int Watch(const FleetConfig& config, int64_t after, int64_t limit, std::ostream& out, EventLog& log) {
    gStop = false;
    struct sigaction action = {};
    action.sa_handler = OnStop;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    int64_t printed = 0;
    try {
        FleetStore store(config.store, config.storePassword, 1);
        // A negative `after` starts from the newest record, so only later ones are printed.
        int64_t cursor = after >= 0 ? after : store.LastRecordId();
        while (!gStop && (limit <= 0 || printed < limit)) {
            const std::vector<StoredRecord> records = store.RecordsAfter(cursor, 1000);
            for (const StoredRecord& r : records) {
                out << r.Json() << '\n';
                cursor = r.id;
                if (limit > 0 && ++printed >= limit) break;
            }
            out << std::flush;
            if (records.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    } catch (const StoreError& e) {
        log.Write("store_error", {{"error", std::string(e.what())}});
        return 1;
    }
    return 0;
}

}  // namespace qzr::fleet
