#include "store.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <set>
#include <thread>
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
    // 3: by instant within each terminal instead. Every terminal's records
    // span the same hours, so an index by instant alone takes each
    // terminal's collect all over its pages, and every commit writes most
    // of it out again; within a terminal they go in together.
    R"sql(
DROP INDEX records_by_utc;
CREATE INDEX records_by_terminal_utc ON records (terminal, utc_time)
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

constexpr size_t kInsertColumns = 13;
// Rows per group commit: enough that few commits write the indexes out,
// few enough that the collects waiting on one go on to their next download
// while the next is written, rather than all at once.
constexpr size_t kRowsPerBatch = 16 * 1000;
// SQLite's readers, beside its one writer: the HTTP side's queries and the
// collects' reads do not wait for a commit.
constexpr size_t kSqliteReaders = 4;

// "($1, $2, ...)" for one row.
std::string RowPlaceholders() {
    std::string text = "(";
    for (size_t i = 1; i <= kInsertColumns; ++i) text += fmt::format("{}${}", i > 1 ? ", " : "", i);
    return text + ")";
}

// A record's fields, local time and occurrence: what tells it from others.
using StoredKey = std::tuple<int32_t, int32_t, int32_t, int32_t, int32_t, std::string, int64_t>;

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

// One write, waiting in the writer's queue for the transaction that takes it.
struct FleetStore::WriteJob {
    // The writer's queues, in the order it serves them.
    enum Lane {
        // Done once it ran, before its commit: a lease or a status, which
        // the collects wait on between their downloads.
        kSoon,
        // Done once committed, in a transaction of its own ahead of the
        // records: what an erase writes while the terminal is disabled.
        kFirst,
        kQueued,
        kLanes
    };
    std::function<void(SqlConnection&)> work;
    size_t rows = 0;
    bool durable = false;
    Lane lane = kQueued;
    std::exception_ptr error;
    bool done = false;
};

// Every write of this process goes through one connection, on a thread of
// its own, in group commits: the writes that queue while one transaction
// runs go into the next one, and are committed together. A commit writes
// every page it changed: a page that many collects change (the last of the
// table's, an index's upper ones) goes out once a batch, not once a collect.
struct FleetStore::Writer {
    std::mutex lock;
    std::condition_variable wake;     // the writer: jobs, or the end
    std::condition_variable changed;  // the callers: jobs done
    std::deque<std::shared_ptr<WriteJob>> lanes[WriteJob::kLanes];
    bool stop = false;
    std::function<std::unique_ptr<SqlConnection>()> open;
    std::unique_ptr<SqlConnection> connection;  // the writer thread's
    std::thread thread;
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

template <typename Work>
auto FleetStore::Write(Work&& work, size_t rows, bool durable, bool first) {
    const auto started = std::chrono::steady_clock::now();
    std::optional<decltype(work(std::declval<SqlConnection&>()))> result;
    auto job = std::make_shared<WriteJob>();
    // The caller waits until the writer is done with it: references hold.
    job->work = [&](SqlConnection& c) { result.emplace(work(c)); };
    job->rows = rows;
    job->durable = durable;
    job->lane = first ? WriteJob::kFirst : WriteJob::kQueued;
    Submit(job);
    if (latency_) latency_(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    if (job->error) std::rethrow_exception(job->error);
    return std::move(*result);
}

template <typename Work>
auto FleetStore::WriteSoon(Work work) {
    const auto started = std::chrono::steady_clock::now();
    using Result = decltype(work(std::declval<SqlConnection&>()));
    auto result = std::make_shared<std::optional<Result>>();
    auto job = std::make_shared<WriteJob>();
    job->lane = WriteJob::kSoon;
    // The writer may run it again after the caller has gone (when another
    // write failed the transaction): it owns what it uses, and only its
    // first run answers.
    job->work = [work = std::move(work), result, answered = false](SqlConnection& c) mutable {
        Result r = work(c);
        if (!answered) *result = std::move(r);
        answered = true;
    };
    Submit(job);
    if (latency_) latency_(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    if (job->error) std::rethrow_exception(job->error);
    return std::move(**result);
}

size_t FleetStore::QueuedWrites() {
    std::lock_guard<std::mutex> guard(writer_->lock);
    size_t queued = 0;
    for (const auto& lane : writer_->lanes) queued += lane.size();
    return queued;
}

void FleetStore::Submit(const std::shared_ptr<WriteJob>& job) {
    Writer& w = *writer_;
    std::unique_lock<std::mutex> guard(w.lock);
    w.lanes[job->lane].push_back(job);
    w.wake.notify_one();
    w.changed.wait(guard, [&] { return job->done; });
}

void FleetStore::WriteBatches() {
    Writer& w = *writer_;
    std::unique_lock<std::mutex> guard(w.lock);
    for (;;) {
        auto queued = [&] {
            for (const auto& lane : w.lanes)
                if (!lane.empty()) return true;
            return false;
        };
        w.wake.wait(guard, [&] { return w.stop || queued(); });
        if (!queued()) return;
        guard.unlock();
        RunBatch();
        guard.lock();
    }
}

void FleetStore::RunBatch() {
    Writer& w = *writer_;
    auto& soon = w.lanes[WriteJob::kSoon];
    auto& first = w.lanes[WriteJob::kFirst];
    auto& queued = w.lanes[WriteJob::kQueued];
    bool durable = false, priority = false;
    {
        // A durable write waits for no more than the batch before it.
        std::lock_guard<std::mutex> guard(w.lock);
        priority = !first.empty();
        const auto& head = priority ? first : queued;
        durable = !head.empty() && head.front()->durable;
    }
    auto finish = [&](const std::shared_ptr<WriteJob>& job, std::exception_ptr error) {
        if (job->done) {
            // A lease or status that was answered and not committed: the
            // next collect writes it again.
            if (error && lost_) lost_(error);
            return;
        }
        job->error = error;
        job->done = true;
    };
    std::vector<std::shared_ptr<WriteJob>> live;  // taken, and not failed
    size_t rows = 0, taken = 0;                   // of the queued writes
    for (;;) {
        std::shared_ptr<WriteJob> failing;
        try {
            if (!w.connection || w.connection->Broken()) w.connection = w.open();
            SqlConnection& c = *w.connection;
            Transaction tx(c, durable);
            // Commits in the order of their record ids, so that a reader
            // that follows the ids (qzr watch, the webhooks) never passes
            // over one; taken before any row lock, so that two collectors'
            // transactions never wait for each other's.
            if (postgres_) c.Run("SELECT pg_advisory_xact_lock(72616702)");
            for (size_t i = 0;; ++i) {
                std::shared_ptr<WriteJob> next;
                if (i < live.size()) {
                    next = live[i];
                } else {
                    std::lock_guard<std::mutex> guard(w.lock);
                    if (!soon.empty()) {
                        next = soon.front();
                        soon.pop_front();
                    } else if (!first.empty() && first.front()->durable == durable) {
                        next = first.front();
                        first.pop_front();
                    } else if (!priority && !queued.empty() && queued.front()->durable == durable &&
                               (taken == 0 || rows + queued.front()->rows <= kRowsPerBatch)) {
                        next = queued.front();
                        queued.pop_front();
                        rows += next->rows;
                        ++taken;
                    } else {
                        break;
                    }
                    live.push_back(next);
                }
                try {
                    next->work(c);
                } catch (...) {
                    failing = next;
                    throw;
                }
                if (next->lane == WriteJob::kSoon && !next->done) {
                    std::lock_guard<std::mutex> guard(w.lock);
                    next->done = true;
                    w.changed.notify_all();
                }
            }
            tx.Commit();
            std::lock_guard<std::mutex> guard(w.lock);
            for (const auto& job : live) finish(job, nullptr);
            w.changed.notify_all();
            return;
        } catch (...) {
            std::lock_guard<std::mutex> guard(w.lock);
            if (!failing) {
                // The store failed the transaction as a whole: nothing of
                // it was committed. One that failed before it took a job
                // fails the first, so that a store that is down does not
                // hold the queue up.
                for (auto& lane : w.lanes) {
                    if (!live.empty()) break;
                    if (lane.empty()) continue;
                    live.push_back(lane.front());
                    lane.pop_front();
                }
                for (const auto& job : live) finish(job, std::current_exception());
                w.changed.notify_all();
                return;
            }
            // One write failed (its lease was lost, say), and the
            // transaction with it: the others go again, without it.
            // Savepoints would keep them, but SQLite copies every page a
            // savepoint changes aside.
            finish(failing, std::current_exception());
            w.changed.notify_all();
        }
        live.erase(std::find(live.begin(), live.end(), failing));
        if (live.empty()) return;
    }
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
    : pool_(std::make_unique<Pool>()), writer_(std::make_unique<Writer>()) {
    postgres_ = store.rfind("postgresql://", 0) == 0 || store.rfind("postgres://", 0) == 0;
    if (postgres_) {
        pool_->open = [store, password] { return OpenPostgres(store, password); };
        writer_->open = pool_->open;
    } else {
        pool_->open = [store] { return OpenSqlite(store); };
        writer_->open = [store] { return OpenSqlite(store, true); };
    }
    pool_->max = postgres_ ? static_cast<size_t>(std::max(1, connections)) : kSqliteReaders;
    writer_->connection = writer_->open();
    Migrate(*writer_->connection);
    writer_->thread = std::thread([this] { WriteBatches(); });
}

FleetStore::~FleetStore() {
    {
        std::lock_guard<std::mutex> guard(writer_->lock);
        writer_->stop = true;
    }
    writer_->wake.notify_one();
    writer_->thread.join();
}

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
    // qzr collect's own database (a SQLite file) has tables of other
    // shapes, one of them named as ours.
    if (!postgres_ && !c.Run("SELECT 1 FROM sqlite_master WHERE name = 'pending_erases' AND NOT EXISTS (SELECT 1 "
                             "FROM sqlite_master WHERE name = 'records')")
                           .rows.empty())
        throw StoreError("the store is a database of qzr collect, not of qzr serve: give qzr serve a store of its own");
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
    Write(
        [&](SqlConnection& c) {
            for (const std::string& name : names) {
                c.Run("INSERT INTO terminals (name) VALUES ($1) ON CONFLICT (name) DO NOTHING", {name});
                c.Run("INSERT INTO leases (name) VALUES ($1) ON CONFLICT (name) DO NOTHING", {name});
            }
            return 0;
        },
        names.size(), false);
}

LeaseAnswer FleetStore::TryLease(const std::string& name, const std::string& holder, int64_t leaseMs,
                                 bool honourSchedule) {
    return WriteSoon([=](SqlConnection& c) {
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
    return Write([&](SqlConnection& c) {
        const SqlResult renewed =
            c.Run(Sql("UPDATE leases SET until_ms = {now} + $2 WHERE holder = $1 RETURNING name"), {holder, leaseMs});
        std::vector<std::string> names;
        for (const SqlRow& row : renewed.rows) names.push_back(row[0].value_or(""));
        return names;
    });
}

void FleetStore::ReleaseLease(const std::string& name, const std::string& holder) {
    WriteSoon([=](SqlConnection& c) {
        c.Run("UPDATE leases SET holder = NULL, until_ms = 0 WHERE name = $1 AND holder = $2", {name, holder});
        return 0;
    });
}

void FleetStore::ReleaseAll(const std::string& holder) {
    Write([&](SqlConnection& c) {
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

int64_t Generation(SqlConnection& c, const std::string& terminal, const char* log) {
    const SqlResult g = c.Run("SELECT generation FROM generations WHERE terminal = $1 AND log = $2", {terminal, log});
    return g.rows.empty() ? 0 : g.Int(0, 0);
}

}  // namespace

// One collect's records, made into rows before the store is taken.
struct FleetStore::AppendRows {
    const std::string& terminal;
    const std::string& holder;
    const char* log;
    // The values of each row, in the insert's column order; the generation
    // (the third) is filled in under the transaction.
    std::vector<std::vector<SqlValue>> rows;
    std::vector<StoredKey> keys;
};

int64_t FleetStore::Append(const std::string& terminal, const std::string& holder, cli::LogKind kind,
                           const std::string& zone, const std::vector<cli::LogRecord>& records,
                           const std::function<void()>& beforeCommit) {
    AppendRows job{terminal, holder, LogKey(kind), {}, {}};
    job.rows.reserve(records.size());
    job.keys.reserve(records.size());
    std::map<Key, int64_t> seen;
    const std::string collected = UtcNow();
    for (const cli::LogRecord& r : records) {
        Instant at = TerminalInstant(r.time, zone);
        const int64_t occurrence = ++seen[Key{r.manager, r.enroll, r.operation, r.verify, r.attend, at.local}];
        job.keys.emplace_back(r.manager, r.enroll, r.operation, r.verify, r.attend, at.local, occurrence);
        job.rows.push_back({terminal, job.log, int64_t{0}, int64_t{r.manager}, int64_t{r.enroll}, int64_t{r.operation},
                            int64_t{r.verify}, int64_t{r.attend}, std::move(at.local), int64_t{at.offsetSeconds},
                            at.valid ? std::move(at.utc) : std::string("invalid"), occurrence, collected});
    }
    return Write(
        [&](SqlConnection& c) {
            const int64_t added = InsertNew(c, job);
            if (beforeCommit) beforeCommit();
            return added;
        },
        records.size(), false);
}

int64_t FleetStore::InsertNew(SqlConnection& c, AppendRows& job) {
    Fence(c, Sql("{for_update}"), job.terminal, job.holder);
    const int64_t generation = Generation(c, job.terminal, job.log);
    // What is stored already is passed over before the insert: a refused
    // duplicate would still use up an id, and each collect of a log that is
    // kept would use up as many as the log holds.
    std::set<StoredKey> stored;
    const SqlResult have = c.Run(
        "SELECT manager, enroll, operation, verify, attend, local_time, occurrence FROM records WHERE terminal = "
        "$1 AND log = $2 AND generation = $3",
        {job.terminal, job.log, generation});
    for (size_t i = 0; i < have.rows.size(); ++i)
        stored.emplace(static_cast<int32_t>(have.Int(i, 0)), static_cast<int32_t>(have.Int(i, 1)),
                       static_cast<int32_t>(have.Int(i, 2)), static_cast<int32_t>(have.Int(i, 3)),
                       static_cast<int32_t>(have.Int(i, 4)), have.rows[i][5].value_or(""), have.Int(i, 6));
    auto isStored = [&](size_t i) { return !stored.empty() && stored.count(job.keys[i]) > 0; };
    std::vector<const std::vector<SqlValue>*> fresh;
    fresh.reserve(job.rows.size());
    for (size_t i = 0; i < job.rows.size(); ++i) {
        if (isStored(i)) continue;
        job.rows[i][2] = generation;
        fresh.push_back(&job.rows[i]);
    }
    if (fresh.empty()) return 0;
    const std::string columns =
        "INSERT INTO records (terminal, log, generation, manager, enroll, operation, verify, attend, local_time, "
        "utc_offset, utc_time, occurrence, collected) ";
    // SQLite: one compiled statement over and over. PostgreSQL: the whole
    // collect in one statement, a column to an array, which the server
    // parses once, however many rows.
    if (!postgres_) return c.RunEach(columns + "VALUES " + RowPlaceholders() + " ON CONFLICT DO NOTHING", fresh);
    std::vector<SqlValue> arrays;
    std::string types;
    for (size_t column = 0; column < kInsertColumns; ++column) {
        const bool text = std::holds_alternative<std::string>((*fresh[0])[column]);
        std::string array = "{";
        for (const std::vector<SqlValue>* row : fresh) {
            if (array.size() > 1) array += ',';
            if (text) {
                array += '"';
                for (const char ch : std::get<std::string>((*row)[column])) {
                    if (ch == '"' || ch == '\\') array += '\\';
                    array += ch;
                }
                array += '"';
            } else {
                array += std::to_string(std::get<int64_t>((*row)[column]));
            }
        }
        arrays.emplace_back(array + "}");
        types += fmt::format("{}${}::{}[]", column ? ", " : "", column + 1, text ? "text" : "bigint");
    }
    return c.Run(columns + "SELECT * FROM unnest(" + types + ") ON CONFLICT DO NOTHING", arrays).changed;
}

void FleetStore::Fenced(const std::string& name, const std::string& holder, const std::string& sql,
                        const std::vector<SqlValue>& params, bool durable, bool first) {
    Write(
        [&](SqlConnection& c) {
            Fence(c, Sql("{for_update}"), name, holder);
            c.Run(sql, params);
            return 0;
        },
        0, durable, first);
}

void FleetStore::NextGeneration(const std::string& terminal, const std::string& holder, cli::LogKind kind) {
    Fenced(terminal, holder,
           "INSERT INTO generations (terminal, log, generation) VALUES ($1, $2, 1) ON CONFLICT (terminal, log) DO "
           "UPDATE SET generation = generations.generation + 1, pending_records = NULL, pending_last = NULL",
           {terminal, LogKey(kind)}, false, true);
}

void FleetStore::SetPendingErase(const std::string& terminal, const std::string& holder, cli::LogKind kind,
                                 const std::optional<cli::PendingErase>& erase) {
    Fenced(terminal, holder,
           "INSERT INTO generations (terminal, log, generation, pending_records, pending_last) VALUES ($1, $2, 0, $3, "
           "$4) ON CONFLICT (terminal, log) DO UPDATE SET pending_records = $3, pending_last = $4",
           {terminal, LogKey(kind), erase ? SqlValue(erase->records) : SqlValue(nullptr),
            erase ? SqlValue(erase->last) : SqlValue(nullptr)},
           true, true);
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
    WriteSoon([=](SqlConnection& c) {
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
           {url, id}, false, false);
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
