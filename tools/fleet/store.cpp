#include "store.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <set>
#include <tuple>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "ole_date.h"
#include "zone.h"

namespace qzr::fleet {
namespace {

// Each migration brings the schema from the version before it; written once
// for both stores, with {id}, {int} and {now} spelled per store.
const char* const kMigrations[] = {
    // 1: records, generations, status, leases and webhook cursors.
    R"sql(
CREATE TABLE records (
    id {id},
    terminal TEXT NOT NULL,
    log TEXT NOT NULL,
    generation {int} NOT NULL,
    manager {int} NOT NULL,
    enroll {int} NOT NULL,
    operation {int} NOT NULL,
    verify {int} NOT NULL,
    attend {int} NOT NULL,
    local_time TEXT NOT NULL,
    utc_offset {int} NOT NULL,
    utc_time TEXT NOT NULL,
    occurrence {int} NOT NULL,
    collected TEXT NOT NULL,
    UNIQUE (terminal, log, generation, manager, enroll, operation, verify, attend, local_time, occurrence)
);
CREATE TABLE generations (
    terminal TEXT NOT NULL,
    log TEXT NOT NULL,
    generation {int} NOT NULL,
    pending_records {int},
    pending_last TEXT,
    PRIMARY KEY (terminal, log)
);
CREATE TABLE terminals (
    name TEXT PRIMARY KEY,
    last_success TEXT,
    last_error TEXT,
    last_error_code TEXT,
    consecutive_failures {int} NOT NULL DEFAULT 0,
    next_attempt TEXT,
    next_attempt_ms {int} NOT NULL DEFAULT 0,
    drift_seconds {int},
    records_on_terminal {int},
    updated TEXT
);
CREATE TABLE leases (
    name TEXT PRIMARY KEY,
    holder TEXT,
    until_ms {int} NOT NULL DEFAULT 0
);
CREATE TABLE webhook_cursors (
    url TEXT PRIMARY KEY,
    last_id {int} NOT NULL
)
)sql",
    // 2: reports by instant (by terminal, the key's own index serves).
    R"sql(
CREATE INDEX records_by_utc ON records (utc_time)
)sql",
};
static_assert(sizeof kMigrations / sizeof kMigrations[0] == kSchemaVersion, "one migration per version");

const char* LogKey(cli::LogKind kind) { return kind == cli::LogKind::General ? "attendance" : "management"; }

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// One transaction; rolled back unless committed. A durable one is on the
// disk when its commit returns: what a terminal's erase relies on.
class Transaction {
public:
    Transaction(SqlConnection& c, bool durable) : c_(c), durable_(durable) {
        if (durable_) c_.Durable(true);
        c_.Script(c_.Postgres() ? "BEGIN" : "BEGIN IMMEDIATE");
    }
    ~Transaction() {
        if (open_ && !c_.Broken()) {
            try {
                c_.Script("ROLLBACK");
            } catch (const StoreError&) {
                // The failure that brought us here is the one to report.
            }
        }
        Finish();
    }
    void Commit() {
        c_.Script("COMMIT");
        open_ = false;
        Finish();
    }

private:
    void Finish() {
        if (!durable_ || c_.Broken()) return;
        durable_ = false;
        try {
            c_.Durable(false);
        } catch (const StoreError&) {
            // Left durable: slower, never less safe.
        }
    }

    SqlConnection& c_;
    bool durable_;
    bool open_ = true;
};

using Key = std::tuple<int32_t, int32_t, int32_t, int32_t, int32_t, std::string>;

// Rows per INSERT: few round trips, well under either store's limit on
// bound values.
constexpr size_t kRowsPerInsert = 200;
constexpr size_t kInsertColumns = 14;

}  // namespace

std::string StoredRecord::Json() const {
    nlohmann::ordered_json j;
    j["id"] = id;
    j["terminal"] = terminal;
    j["log"] = log;
    if (log == "management") {
        j["manager"] = manager;
        j["enroll"] = enroll;
        j["operation"] = operation;
        j["verify"] = verify;
    } else {
        j["enroll"] = enroll;
        j["verify"] = verify;
        j["attend"] = attend;
    }
    j["time"] = WithOffset(local, static_cast<int32_t>(offsetSeconds));
    j["utc"] = utc;
    j["collected"] = collected;
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

struct FleetStore::Pool {
    std::function<std::unique_ptr<SqlConnection>()> open;
    size_t max = 1;
    std::mutex lock;
    std::condition_variable freed;
    std::vector<std::unique_ptr<SqlConnection>> idle;
    size_t out = 0;
};

template <typename Work>
auto FleetStore::With(Work&& work) {
    struct Timed {
        const std::function<void(double)>& observe;
        std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
        ~Timed() {
            if (observe) observe(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
        }
    } timed{latency_};
    std::unique_ptr<SqlConnection> c;
    {
        std::unique_lock<std::mutex> guard(pool_->lock);
        pool_->freed.wait(guard, [&] { return !pool_->idle.empty() || pool_->out < pool_->max; });
        if (!pool_->idle.empty()) {
            c = std::move(pool_->idle.back());
            pool_->idle.pop_back();
        }
        ++pool_->out;
    }
    struct GiveBack {
        Pool& pool;
        std::unique_ptr<SqlConnection>& c;
        ~GiveBack() {
            std::lock_guard<std::mutex> guard(pool.lock);
            --pool.out;
            // A broken connection is dropped; the next use opens a new one.
            if (c && !c->Broken()) pool.idle.push_back(std::move(c));
            pool.freed.notify_one();
        }
    } giveBack{*pool_, c};
    if (!c) c = pool_->open();
    return work(*c);
}

std::string FleetStore::Sql(const std::string& text) const {
    std::string out = text;
    out = Replace(out, "{now}",
                  postgres_ ? "(extract(epoch from clock_timestamp()) * 1000)::bigint"
                            : "CAST((julianday('now') - 2440587.5) * 86400000 AS INTEGER)");
    out = Replace(out, "{skip_locked}", postgres_ ? " FOR UPDATE SKIP LOCKED" : "");
    out = Replace(out, "{for_update}", postgres_ ? " FOR UPDATE" : "");
    return out;
}

FleetStore::FleetStore(const std::string& store, const std::optional<std::string>& password, int connections)
    : pool_(std::make_unique<Pool>()) {
    postgres_ = store.rfind("postgresql://", 0) == 0 || store.rfind("postgres://", 0) == 0;
    if (postgres_)
        pool_->open = [store, password] { return OpenPostgres(store, password); };
    else
        pool_->open = [store] { return OpenSqlite(store); };
    // SQLite takes one writer at a time; more connections would only wait.
    pool_->max = postgres_ ? static_cast<size_t>(std::max(1, connections)) : 1;
    With([&](SqlConnection& c) {
        Migrate(c);
        return 0;
    });
}

FleetStore::~FleetStore() = default;

void FleetStore::Migrate(SqlConnection& c) {
    // Collectors that start together migrate one at a time.
    if (postgres_) c.Run("SELECT pg_advisory_lock(72616701)");
    struct Unlock {
        SqlConnection& c;
        bool pg;
        ~Unlock() {
            if (!pg || c.Broken()) return;
            try {
                c.Run("SELECT pg_advisory_unlock(72616701)");
            } catch (const StoreError&) {
            }
        }
    } unlock{c, postgres_};
    c.Script("CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, applied TEXT NOT NULL)");
    const SqlResult current = c.Run("SELECT COALESCE(MAX(version), 0) FROM schema_migrations");
    const int64_t have = current.Int(0, 0);
    if (have > kSchemaVersion)
        throw StoreError(fmt::format("the store has schema version {}, newer than this qzr knows ({}): update qzr",
                                     have, kSchemaVersion));
    for (int64_t version = have + 1; version <= kSchemaVersion; ++version) {
        std::string script = kMigrations[version - 1];
        script = Replace(script, "{id}", postgres_ ? "BIGSERIAL PRIMARY KEY" : "INTEGER PRIMARY KEY AUTOINCREMENT");
        script = Replace(script, "{int}", postgres_ ? "BIGINT" : "INTEGER");
        Transaction tx(c, true);
        c.Script(script);
        c.Run("INSERT INTO schema_migrations (version, applied) VALUES ($1, $2)", {version, UtcNow()});
        tx.Commit();
    }
}

int FleetStore::SchemaVersion() {
    return With([&](SqlConnection& c) {
        return static_cast<int>(c.Run("SELECT COALESCE(MAX(version), 0) FROM schema_migrations").Int(0, 0));
    });
}

void FleetStore::AddTerminals(const std::vector<std::string>& names) {
    With([&](SqlConnection& c) {
        Transaction tx(c, false);
        for (const std::string& name : names) {
            c.Run("INSERT INTO terminals (name) VALUES ($1) ON CONFLICT (name) DO NOTHING", {name});
            c.Run("INSERT INTO leases (name) VALUES ($1) ON CONFLICT (name) DO NOTHING", {name});
        }
        tx.Commit();
        return 0;
    });
}

LeaseAnswer FleetStore::TryLease(const std::string& name, const std::string& holder, int64_t leaseMs,
                                 bool honourSchedule) {
    return With([&](SqlConnection& c) {
        c.Run("INSERT INTO leases (name) VALUES ($1) ON CONFLICT (name) DO NOTHING", {name});
        // A lease row another collector has locked is skipped, not waited for.
        const SqlResult taken = c.Run(
            Sql("UPDATE leases SET holder = $2, until_ms = {now} + $3 WHERE name = (SELECT name FROM leases WHERE "
                "name = $1 AND (holder IS NULL OR holder = $2 OR until_ms < {now}){skip_locked}) RETURNING name"),
            {name, holder, leaseMs});
        LeaseAnswer answer;
        if (taken.rows.empty()) {
            const SqlResult wait = c.Run(Sql("SELECT until_ms - {now} FROM leases WHERE name = $1"), {name});
            answer.retryInMs = wait.rows.empty() ? leaseMs : std::max<int64_t>(wait.Int(0, 0), 50);
            return answer;
        }
        if (honourSchedule) {
            // Another collector collected it lately: its schedule stands.
            const SqlResult due = c.Run(Sql("SELECT next_attempt_ms - {now} FROM terminals WHERE name = $1"), {name});
            if (!due.rows.empty() && due.Int(0, 0) > 0) {
                c.Run("UPDATE leases SET holder = NULL, until_ms = 0 WHERE name = $1 AND holder = $2", {name, holder});
                answer.retryInMs = due.Int(0, 0);
                return answer;
            }
        }
        answer.taken = true;
        return answer;
    });
}

std::vector<std::string> FleetStore::RenewLeases(const std::string& holder, int64_t leaseMs) {
    return With([&](SqlConnection& c) {
        const SqlResult renewed =
            c.Run(Sql("UPDATE leases SET until_ms = {now} + $2 WHERE holder = $1 RETURNING name"), {holder, leaseMs});
        std::vector<std::string> names;
        for (const SqlRow& row : renewed.rows) names.push_back(row[0].value_or(""));
        return names;
    });
}

void FleetStore::ReleaseLease(const std::string& name, const std::string& holder) {
    With([&](SqlConnection& c) {
        c.Run("UPDATE leases SET holder = NULL, until_ms = 0 WHERE name = $1 AND holder = $2", {name, holder});
        return 0;
    });
}

void FleetStore::ReleaseAll(const std::string& holder) {
    With([&](SqlConnection& c) {
        c.Run("UPDATE leases SET holder = NULL, until_ms = 0 WHERE holder = $1", {holder});
        return 0;
    });
}

namespace {

// Inside a transaction: throws unless `holder` still holds the lease, and
// keeps it from being taken until the commit.
void Fence(SqlConnection& c, const std::string& sqlSuffix, const std::string& name, const std::string& holder) {
    const SqlResult lease = c.Run("SELECT holder FROM leases WHERE name = $1" + sqlSuffix, {name});
    if (lease.rows.empty() || lease.rows[0][0] != holder)
        throw StoreError(fmt::format("the lease on {} was lost to another collector; nothing was stored", name));
}

int64_t Generation(SqlConnection& c, const std::string& terminal, cli::LogKind kind) {
    const SqlResult g =
        c.Run("SELECT generation FROM generations WHERE terminal = $1 AND log = $2", {terminal, LogKey(kind)});
    return g.rows.empty() ? 0 : g.Int(0, 0);
}

}  // namespace

int64_t FleetStore::Append(const std::string& terminal, const std::string& holder, cli::LogKind kind,
                           const std::string& zone, const std::vector<cli::LogRecord>& records,
                           const std::function<void()>& beforeCommit) {
    // The rows are made before the store is taken, which one collect at a
    // time holds.
    struct Row {
        const cli::LogRecord* record;
        Instant at;
        int64_t occurrence;
    };
    std::vector<Row> rows;
    rows.reserve(records.size());
    std::map<Key, int64_t> seen;
    for (const cli::LogRecord& r : records) {
        Instant at = TerminalInstant(r.time, zone);
        const int64_t occurrence = ++seen[Key{r.manager, r.enroll, r.operation, r.verify, r.attend, at.local}];
        rows.push_back({&r, std::move(at), occurrence});
    }
    const std::string collected = UtcNow();
    const std::string log = LogKey(kind);
    // PostgreSQL takes many rows a statement, in few round trips; SQLite
    // one compiled statement over and over.
    const size_t perInsert = postgres_ ? kRowsPerInsert : 1;
    return With([&](SqlConnection& c) {
        // Not on the disk yet when it returns: the erase that relies on it
        // first writes down its pending erase, durably, which on SQLite's
        // write-ahead log takes every commit before it along.
        Transaction tx(c, false);
        // Commits in the order of their ids, so that a reader that follows
        // the ids (qzr watch, the webhooks) never passes over one.
        if (postgres_) c.Run("SELECT pg_advisory_xact_lock(72616702)");
        Fence(c, Sql("{for_update}"), terminal, holder);
        const int64_t generation = Generation(c, terminal, kind);
        // What is stored already is passed over before the insert: a refused
        // duplicate would still use up an id, and each collect of a log that
        // is kept would use up as many as the log holds.
        using Stored = std::tuple<int32_t, int32_t, int32_t, int32_t, int32_t, std::string, int64_t>;
        std::set<Stored> stored;
        const SqlResult have = c.Run(
            "SELECT manager, enroll, operation, verify, attend, local_time, occurrence FROM records WHERE terminal = "
            "$1 AND log = $2 AND generation = $3",
            {terminal, log, generation});
        for (size_t i = 0; i < have.rows.size(); ++i)
            stored.emplace(static_cast<int32_t>(have.Int(i, 0)), static_cast<int32_t>(have.Int(i, 1)),
                           static_cast<int32_t>(have.Int(i, 2)), static_cast<int32_t>(have.Int(i, 3)),
                           static_cast<int32_t>(have.Int(i, 4)), have.rows[i][5].value_or(""), have.Int(i, 6));
        int64_t added = 0;
        std::vector<SqlValue> values;
        std::string sql;
        size_t pending = 0;
        auto flush = [&] {
            if (pending == 0) return;
            added += c.Run(sql + " ON CONFLICT DO NOTHING", values).changed;
            values.clear();
            pending = 0;
        };
        for (const Row& row : rows) {
            const cli::LogRecord& r = *row.record;
            if (stored.count(
                    Stored{r.manager, r.enroll, r.operation, r.verify, r.attend, row.at.local, row.occurrence}))
                continue;
            if (pending == 0)
                sql =
                    "INSERT INTO records (terminal, log, generation, manager, enroll, operation, verify, attend, "
                    "local_time, utc_offset, utc_time, occurrence, collected) VALUES ";
            else
                sql += ", ";
            const size_t base = values.size();
            sql += "(";
            for (size_t i = 1; i < kInsertColumns; ++i) sql += fmt::format("{}${}", i > 1 ? ", " : "", base + i);
            sql += ")";
            values.insert(values.end(),
                          {terminal, log, generation, int64_t{r.manager}, int64_t{r.enroll}, int64_t{r.operation},
                           int64_t{r.verify}, int64_t{r.attend}, row.at.local, int64_t{row.at.offsetSeconds},
                           row.at.valid ? row.at.utc : std::string("invalid"), row.occurrence, collected});
            if (++pending == perInsert) flush();
        }
        flush();
        if (beforeCommit) beforeCommit();
        tx.Commit();
        return added;
    });
}

void FleetStore::Fenced(const std::string& name, const std::string& holder, const std::string& sql,
                        const std::vector<SqlValue>& params, bool durable) {
    With([&](SqlConnection& c) {
        Transaction tx(c, durable);
        Fence(c, Sql("{for_update}"), name, holder);
        c.Run(sql, params);
        tx.Commit();
        return 0;
    });
}

void FleetStore::NextGeneration(const std::string& terminal, const std::string& holder, cli::LogKind kind) {
    Fenced(terminal, holder,
           "INSERT INTO generations (terminal, log, generation) VALUES ($1, $2, 1) ON CONFLICT (terminal, log) DO "
           "UPDATE SET generation = generations.generation + 1, pending_records = NULL, pending_last = NULL",
           {terminal, LogKey(kind)}, false);
}

void FleetStore::SetPendingErase(const std::string& terminal, const std::string& holder, cli::LogKind kind,
                                 const std::optional<cli::PendingErase>& erase) {
    Fenced(terminal, holder,
           "INSERT INTO generations (terminal, log, generation, pending_records, pending_last) VALUES ($1, $2, 0, $3, "
           "$4) ON CONFLICT (terminal, log) DO UPDATE SET pending_records = $3, pending_last = $4",
           {terminal, LogKey(kind), erase ? SqlValue(erase->records) : SqlValue(nullptr),
            erase ? SqlValue(erase->last) : SqlValue(nullptr)},
           true);
}

std::optional<cli::PendingErase> FleetStore::GetPendingErase(const std::string& terminal, cli::LogKind kind) {
    return With([&](SqlConnection& c) -> std::optional<cli::PendingErase> {
        const SqlResult r = c.Run(
            "SELECT pending_records, pending_last FROM generations WHERE terminal = $1 AND log = $2 AND "
            "pending_records IS NOT NULL",
            {terminal, LogKey(kind)});
        if (r.rows.empty()) return std::nullopt;
        return cli::PendingErase{r.Int(0, 0), r.rows[0][1].value_or("")};
    });
}

void FleetStore::SetStatus(const std::string& terminal, const TerminalStatus& s) {
    auto text = [](const std::optional<std::string>& v) { return v ? SqlValue(*v) : SqlValue(nullptr); };
    auto number = [](const std::optional<int64_t>& v) { return v ? SqlValue(*v) : SqlValue(nullptr); };
    With([&](SqlConnection& c) {
        c.Run(
            "UPDATE terminals SET last_success = $2, last_error = $3, last_error_code = $4, consecutive_failures = "
            "$5, next_attempt = $6, next_attempt_ms = $7, drift_seconds = $8, records_on_terminal = $9, updated = "
            "$10 WHERE name = $1",
            {terminal, text(s.lastSuccess), text(s.lastError), text(s.lastErrorCode), s.consecutiveFailures,
             UtcFromEpochMillis(s.nextAttemptMs), s.nextAttemptMs, number(s.driftSeconds), number(s.recordsOnTerminal),
             UtcNow()});
        return 0;
    });
}

std::optional<TerminalStatus> FleetStore::Status(const std::string& terminal) {
    return With([&](SqlConnection& c) -> std::optional<TerminalStatus> {
        const SqlResult r = c.Run(
            "SELECT last_success, last_error, last_error_code, consecutive_failures, next_attempt_ms, drift_seconds, "
            "records_on_terminal FROM terminals WHERE name = $1",
            {terminal});
        if (r.rows.empty()) return std::nullopt;
        TerminalStatus s;
        const SqlRow& row = r.rows[0];
        s.lastSuccess = row[0];
        s.lastError = row[1];
        s.lastErrorCode = row[2];
        s.consecutiveFailures = r.Int(0, 3);
        s.nextAttemptMs = r.Int(0, 4);
        if (row[5]) s.driftSeconds = r.Int(0, 5);
        if (row[6]) s.recordsOnTerminal = r.Int(0, 6);
        return s;
    });
}

StoredRecord RecordFromRow(const SqlResult& r, size_t i) {
    StoredRecord s;
    s.id = r.Int(i, 0);
    s.terminal = r.rows[i][1].value_or("");
    s.log = r.rows[i][2].value_or("");
    s.manager = r.Int(i, 3);
    s.enroll = r.Int(i, 4);
    s.operation = r.Int(i, 5);
    s.verify = r.Int(i, 6);
    s.attend = r.Int(i, 7);
    s.local = r.rows[i][8].value_or("");
    s.offsetSeconds = r.Int(i, 9);
    s.utc = r.rows[i][10].value_or("");
    s.collected = r.rows[i][11].value_or("");
    return s;
}

std::vector<StoredRecord> FleetStore::RecordsAfter(int64_t id, int limit) {
    return With([&](SqlConnection& c) {
        const SqlResult r =
            c.Run(std::string("SELECT ") + kRecordColumns + " FROM records WHERE id > $1 ORDER BY id LIMIT $2",
                  {id, int64_t{limit}});
        std::vector<StoredRecord> out;
        for (size_t i = 0; i < r.rows.size(); ++i) out.push_back(RecordFromRow(r, i));
        return out;
    });
}

SqlResult FleetStore::Query(const std::string& sql, const std::vector<SqlValue>& params) {
    return With([&](SqlConnection& c) { return c.Run(sql, params); });
}

int64_t FleetStore::LastRecordId() {
    return With([&](SqlConnection& c) { return c.Run("SELECT COALESCE(MAX(id), 0) FROM records").Int(0, 0); });
}

int64_t FleetStore::Cursor(const std::string& url) {
    return With([&](SqlConnection& c) {
        const SqlResult r = c.Run("SELECT last_id FROM webhook_cursors WHERE url = $1", {url});
        return r.rows.empty() ? int64_t{0} : r.Int(0, 0);
    });
}

void FleetStore::SetCursor(const std::string& url, const std::string& holder, int64_t id) {
    Fenced("webhook " + url, holder,
           "INSERT INTO webhook_cursors (url, last_id) VALUES ($1, $2) ON CONFLICT (url) DO UPDATE SET last_id = $2",
           {url, id}, false);
}

int64_t TerminalRecords::Append(const std::string& source, cli::LogKind kind,
                                const std::vector<cli::LogRecord>& records, const std::function<void()>& beforeCommit) {
    return store_.Append(source, holder_, kind, zone_, records, beforeCommit);
}

void TerminalRecords::NextGeneration(const std::string& source, cli::LogKind kind) {
    store_.NextGeneration(source, holder_, kind);
}

void TerminalRecords::SetPendingErase(const std::string& source, cli::LogKind kind,
                                      const std::optional<cli::PendingErase>& erase) {
    store_.SetPendingErase(source, holder_, kind, erase);
}

std::optional<cli::PendingErase> TerminalRecords::GetPendingErase(const std::string& source, cli::LogKind kind) {
    return store_.GetPendingErase(source, kind);
}

}  // namespace qzr::fleet
