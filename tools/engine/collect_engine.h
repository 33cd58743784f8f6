// The collect, shared by `qzr collect` and `qzr serve`: a terminal's log into
// a store, every record exactly once.
//
//   1. With an erase to follow, the terminal is disabled first, so that no
//      punch lands between the download and the erase.
//   2. The whole log is downloaded without marking anything read: a collect
//      cut short anywhere loses nothing.
//   3. The records not stored yet are committed in one transaction.
//   4. Only then the log is erased, and the store's generation for it moves
//      on, so that a later punch repeating an erased one still counts as new.
//   5. The terminal is enabled again on every way out.
//
// An erase is written down in the store before it is sent. A collect that
// finds one written down and not seen through (the collector died, or its
// store failed, while sending it) tells from the log whether it ran: a log
// that still begins with the same records, all of them, was not erased (a
// dead collector leaves the terminal disabled, so nothing came in since; a
// terminal enabled since may hold more after them). An erase whose answer
// was lost and whose result cannot be counted moves the generation on,
// which may store records twice but never loses one.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "log_records.h"

namespace qzr::cli {

// One connection to a terminal.
class Link {
public:
    virtual ~Link() = default;
    virtual int32_t Slot() const = 0;
    virtual const std::string& Name() const = 0;
    // Connects again after a lost link; throws a Failure when it cannot.
    virtual void Reconnect() = 0;
    // Throws a Failure when the collect must stop before `before` (a
    // deadline passed, the service is stopping); `after` says what was done.
    virtual void CheckDeadline(const std::string& before, const std::string& after = {}) const = 0;
    // Disables the terminal (no punches, no keypad) until the returned
    // object goes, which enables it again on every way out, over a new
    // connection when the old one was lost; throws a Failure, ending its
    // first words "disabling NAME <why>", when it cannot.
    virtual std::shared_ptr<void> Disable(const std::string& why) = 0;
};

// What a log held when its erase was sent: the records downloaded, and a
// digest of them all (the key of the last of them, when an older qzr wrote
// it down).
struct PendingErase {
    int64_t records = 0;
    std::string last;
};
std::string RecordKey(const LogRecord& record);

// Where the records go. Each call is its own transaction; each throws a
// Failure when the store cannot do it.
class RecordStore {
public:
    virtual ~RecordStore() = default;
    // Stores the records that are not stored yet and returns how many were
    // new. `beforeCommit` runs after the inserts and before the commit.
    virtual int64_t Append(const std::string& source, LogKind kind, const std::vector<LogRecord>& records,
                           const std::function<void()>& beforeCommit) = 0;
    // After the terminal's log was erased: later records start a new
    // generation, and no erase is pending any more.
    virtual void NextGeneration(const std::string& source, LogKind kind) = 0;
    // An erase about to be sent, with what the log held; nothing clears it.
    virtual void SetPendingErase(const std::string& source, LogKind kind, const std::optional<PendingErase>& erase) = 0;
    virtual std::optional<PendingErase> GetPendingErase(const std::string& source, LogKind kind) = 0;
};

struct CollectRequest {
    LogKind kind = LogKind::General;
    bool erase = false;
    bool force = false;  // erase even when some records carried no valid time
    std::string source;  // what the store files the records under
    // Points where a test can stop a collect, as a crash or a lost link would.
    std::function<void()> beforeCommit;
    std::function<void()> beforeErase;
};

struct CollectResult {
    int64_t onTerminal = 0;  // records downloaded
    int64_t added = 0;       // of those, new to the store
    bool erased = false;
    std::vector<std::string> warnings;
};

// Throws a Failure (with the library's code when it caused it) that says
// what was stored before it stopped.
CollectResult Collect(Link& link, RecordStore& store, const CollectRequest& request);

// Counter numbers of TQ_GetDeviceStatus: all records of the log.
int32_t RecordCountIndex(LogKind kind);

std::string RecordsText(int64_t n);     // "1 record", "2 records"
std::string NewRecordsText(int64_t n);  // "1 new record"

}  // namespace qzr::cli
