// The fleet store: records, generations, terminal status, leases and
// webhook cursors, in SQLite or PostgreSQL, one schema for both, brought up
// to date by migrations when it opens.
//
// Every write for a terminal is fenced by its lease: a collector that lost
// its lease (it stalled past it, and another took the terminal over) can no
// longer change anything for that terminal.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "collect_engine.h"
#include "sql.h"

namespace qzr::fleet {

struct TerminalStatus {
    std::optional<std::string> lastSuccess;  // UTC ISO 8601
    std::optional<std::string> lastError;
    std::optional<std::string> lastErrorCode;  // QZR_E_TIMEOUT, STORE, ...
    int64_t consecutiveFailures = 0;
    int64_t nextAttemptMs = 0;            // since 1970
    std::optional<int64_t> driftSeconds;  // terminal minus true local time
    std::optional<int64_t> recordsOnTerminal;
};

struct StoredRecord {
    int64_t id = 0;
    std::string terminal;
    std::string log;  // attendance or management
    int64_t manager = 0, enroll = 0, operation = 0, verify = 0, attend = 0;
    std::string local;  // as the terminal reported it
    int64_t offsetSeconds = 0;
    std::string utc;
    std::string collected;
    std::string Json() const;  // one line
};
// The columns of a record, in the order RecordFromRow reads them.
inline constexpr const char* kRecordColumns =
    "id, terminal, log, manager, enroll, operation, verify, attend, local_time, utc_offset, utc_time, collected";
StoredRecord RecordFromRow(const SqlResult& r, size_t i);

struct LeaseAnswer {
    bool taken = false;
    int64_t retryInMs = 0;  // when not taken: when it may be
};

// Newest schema version; the migrations bring any older store up to it.
constexpr int kSchemaVersion = 3;

class FleetStore {
public:
    // Opens (creating a SQLite file when missing) and migrates; throws
    // StoreError. Reads take up to `connections` connections on PostgreSQL
    // (a few on SQLite); every write goes through one more, on the store's
    // own thread.
    FleetStore(const std::string& store, const std::optional<std::string>& password, int connections);
    ~FleetStore();
    FleetStore(const FleetStore&) = delete;
    FleetStore& operator=(const FleetStore&) = delete;

    bool Postgres() const { return postgres_; }
    int SchemaVersion();

    void AddTerminals(const std::vector<std::string>& names);

    // Leases (terminals, and "webhook <url>" for a webhook's sender).
    LeaseAnswer TryLease(const std::string& name, const std::string& holder, int64_t leaseMs, bool honourSchedule);
    // Returns the names still held.
    std::vector<std::string> RenewLeases(const std::string& holder, int64_t leaseMs);
    void ReleaseLease(const std::string& name, const std::string& holder);
    void ReleaseAll(const std::string& holder);

    // The collect's side, fenced by the holder's lease.
    int64_t Append(const std::string& terminal, const std::string& holder, cli::LogKind kind, const std::string& zone,
                   const std::vector<cli::LogRecord>& records, const std::function<void()>& beforeCommit);
    void NextGeneration(const std::string& terminal, const std::string& holder, cli::LogKind kind);
    void SetPendingErase(const std::string& terminal, const std::string& holder, cli::LogKind kind,
                         const std::optional<cli::PendingErase>& erase);
    std::optional<cli::PendingErase> GetPendingErase(const std::string& terminal, cli::LogKind kind);

    void SetStatus(const std::string& terminal, const TerminalStatus& status);
    std::optional<TerminalStatus> Status(const std::string& terminal);

    std::vector<StoredRecord> RecordsAfter(int64_t id, int limit);
    int64_t LastRecordId();
    int64_t Cursor(const std::string& url);
    void SetCursor(const std::string& url, const std::string& holder, int64_t id);

    // For the HTTP API's read-only queries (http_queries.cpp).
    SqlResult Query(const std::string& sql, const std::vector<SqlValue>& params = {});
    // Told how long each use of the store took, waiting included; set
    // before any other thread uses the store.
    void ObserveLatency(std::function<void(double seconds)> observer) { latency_ = std::move(observer); }
    // Writes waiting for the writer now (not the ones it runs).
    size_t QueuedWrites();
    // Told why a lease or status write that was answered before its commit
    // was not committed after all; set before any other thread uses the
    // store. Runs on the writer's thread.
    void ObserveLostWrites(std::function<void(std::exception_ptr why)> observer) { lost_ = std::move(observer); }

private:
    class Lease;
    struct Pool;
    struct WriteJob;
    struct Writer;
    struct AppendRows;
    // Runs `work` in the writer's next transaction, which takes `rows` rows
    // (for its size), and returns what it returned once that committed;
    // `first`, in a transaction ahead of the queued records.
    template <typename Work>
    auto Write(Work&& work, size_t rows = 0, bool durable = false, bool first = false);
    // Runs `work` (which owns what it uses) before the queued writes, and
    // returns what it returned without waiting for the commit. For a lease
    // (fenced writes fail if it is not committed) and a status (the next
    // collect writes it again).
    template <typename Work>
    auto WriteSoon(Work work);
    void Submit(const std::shared_ptr<WriteJob>& job);
    // The writer thread: runs the queued writes in batches until the end.
    void WriteBatches();
    // One transaction for the queued writes.
    void RunBatch();
    int64_t InsertNew(SqlConnection& c, AppendRows& job);
    // Runs `work` on a free reading connection, dropping connections that
    // broke.
    template <typename Work>
    auto With(Work&& work);
    void Migrate(SqlConnection& c);
    // One statement, if `holder` holds `name`.
    void Fenced(const std::string& name, const std::string& holder, const std::string& sql,
                const std::vector<SqlValue>& params, bool durable, bool first);
    std::string Sql(const std::string& text) const;

    bool postgres_ = false;
    std::unique_ptr<Pool> pool_;
    std::unique_ptr<Writer> writer_;
    std::function<void(double)> latency_;
    std::function<void(std::exception_ptr)> lost_;
};

// Binds a FleetStore to one terminal and this collector's lease, for the
// collect engine.
class TerminalRecords : public cli::RecordStore {
public:
    TerminalRecords(FleetStore& store, std::string holder, std::string zone)
        : store_(store), holder_(std::move(holder)), zone_(std::move(zone)) {}
    int64_t Append(const std::string& source, cli::LogKind kind, const std::vector<cli::LogRecord>& records,
                   const std::function<void()>& beforeCommit) override;
    void NextGeneration(const std::string& source, cli::LogKind kind) override;
    void SetPendingErase(const std::string& source, cli::LogKind kind,
                         const std::optional<cli::PendingErase>& erase) override;
    std::optional<cli::PendingErase> GetPendingErase(const std::string& source, cli::LogKind kind) override;

private:
    FleetStore& store_;
    std::string holder_;
    std::string zone_;
};

}  // namespace qzr::fleet
