/*
 * Keeps log records in SQLite so that storing the same log again adds nothing. Append holds one
 * write transaction in which it reads the current generation, numbers identical records and
 * inserts them under keys that turn a repeat into a no-op; Missing takes the same path and
 * abandons it. NextGeneration raises the generation that later Appends read and drops the log's
 * pending erase with it. Bound SQL goes through Statement, and Fail turns SQLite's error into a
 * Failure.
 */
#include "collect_store.h"

#include <map>
#include <tuple>

#include <fmt/format.h>
#include <sqlite3.h>

#include "errors.h"
#include "ole_date.h"

namespace qzr::cli {
namespace {

// Every statement is fixed text; values only ever travel as bound parameters.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS attendance (
    source TEXT NOT NULL,
    generation INTEGER NOT NULL,
    enroll INTEGER NOT NULL,
    verify INTEGER NOT NULL,
    attend INTEGER NOT NULL,
    time TEXT NOT NULL,
    occurrence INTEGER NOT NULL,
    collected TEXT NOT NULL,
    PRIMARY KEY (source, generation, enroll, verify, attend, time, occurrence)
);
CREATE TABLE IF NOT EXISTS management (
    source TEXT NOT NULL,
    generation INTEGER NOT NULL,
    manager INTEGER NOT NULL,
    enroll INTEGER NOT NULL,
    operation INTEGER NOT NULL,
    verify INTEGER NOT NULL,
    time TEXT NOT NULL,
    occurrence INTEGER NOT NULL,
    collected TEXT NOT NULL,
    PRIMARY KEY (source, generation, manager, enroll, operation, verify, time, occurrence)
);
CREATE TABLE IF NOT EXISTS generations (
    source TEXT NOT NULL,
    log TEXT NOT NULL,
    generation INTEGER NOT NULL,
    PRIMARY KEY (source, log)
);
CREATE TABLE IF NOT EXISTS pending_erases (
    source TEXT NOT NULL,
    log TEXT NOT NULL,
    records INTEGER NOT NULL,
    last TEXT NOT NULL,
    PRIMARY KEY (source, log)
);
)sql";

// collected is no part of the primary key, so a record that comes again is ignored and keeps the
// time of its first collect.
constexpr const char* kInsertAttendance =
    "INSERT OR IGNORE INTO attendance (source, generation, enroll, verify, attend, time, occurrence, collected) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)";
constexpr const char* kInsertManagement =
    "INSERT OR IGNORE INTO management (source, generation, manager, enroll, operation, verify, time, occurrence, "
    "collected) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)";
constexpr const char* kSelectGeneration = "SELECT generation FROM generations WHERE source = ?1 AND log = ?2";
// No row stands for generation 0, so the first erase inserts 1 and each further one adds 1. The
// bare name on the right of the SET is the stored value, not the inserted one.
constexpr const char* kNextGeneration =
    "INSERT INTO generations (source, log, generation) VALUES (?1, ?2, 1) "
    "ON CONFLICT (source, log) DO UPDATE SET generation = generation + 1";
constexpr const char* kClearPending = "DELETE FROM pending_erases WHERE source = ?1 AND log = ?2";
constexpr const char* kSetPending =
    "INSERT INTO pending_erases (source, log, records, last) VALUES (?1, ?2, ?3, ?4) "
    "ON CONFLICT (source, log) DO UPDATE SET records = excluded.records, last = excluded.last";
constexpr const char* kSelectPending = "SELECT records, last FROM pending_erases WHERE source = ?1 AND log = ?2";
constexpr const char* kCountAttendance = "SELECT COUNT(*) FROM attendance";
constexpr const char* kCountManagement = "SELECT COUNT(*) FROM management";

// These words are stored in the log column of generations and pending_erases. With other words the
// existing rows would no longer be found, and the generation would read as 0 again.
const char* LogKey(LogKind kind) { return kind == LogKind::General ? "attendance" : "management"; }

// Owns one prepared statement and a failure flag that sticks: once a prepare, bind or step fails,
// later binds and steps do nothing, so a caller can bind and step in a row and test Ok() once at
// the end. Bind counts parameters from 1, Column and Text count columns from 0.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) { ok_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) == SQLITE_OK; }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool Ok() const { return ok_; }
    void Bind(int index, int64_t value) { ok_ = ok_ && sqlite3_bind_int64(stmt_, index, value) == SQLITE_OK; }
    void Bind(int index, const std::string& value) {
        // SQLITE_TRANSIENT makes SQLite copy the text now; callers pass temporaries such as
        // std::string(LogKey(kind)) that are gone before the step.
        ok_ = ok_ && sqlite3_bind_text(stmt_, index, value.c_str(), static_cast<int>(value.size()), SQLITE_TRANSIENT) ==
                         SQLITE_OK;
    }
    // SQLITE_ROW or SQLITE_DONE; anything else marks the statement failed.
    int Step() {
        if (!ok_) return SQLITE_ERROR;
        const int rc = sqlite3_step(stmt_);
        ok_ = rc == SQLITE_ROW || rc == SQLITE_DONE;
        return rc;
    }
    int64_t Column(int index) { return sqlite3_column_int64(stmt_, index); }
    std::string Text(int index) {
        const unsigned char* text = sqlite3_column_text(stmt_, index);
        return text ? reinterpret_cast<const char*>(text) : "";
    }
    void Reset() {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }

private:
    sqlite3_stmt* stmt_ = nullptr;
    bool ok_ = false;
};

using GeneralKey = std::tuple<int32_t, int32_t, int32_t, std::string>;
using SuperKey = std::tuple<int32_t, int32_t, int32_t, int32_t, std::string>;

}  // namespace

void CollectStore::Close::operator()(sqlite3* db) const { sqlite3_close(db); }

CollectStore::CollectStore(const std::string& path) : path_(path) {
    sqlite3* db = nullptr;
    const int opened = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // SQLite usually hands back a handle even when opening fails. Taking it over before the check
    // gets it closed and lets Fail read its message.
    db_.reset(db);
    if (opened != SQLITE_OK) Fail("cannot open");
    // Another collect into the same file waits its turn rather than failing.
    sqlite3_busy_timeout(db, 10000);
    Exec("PRAGMA synchronous = FULL");
    // qzr serve's store keeps its records in tables of other shapes, one
    // of them named as ours: ours would go in beside them, and fail.
    Statement serve(db_.get(), "SELECT 1 FROM sqlite_master WHERE name = 'schema_migrations'");
    if (serve.Step() == SQLITE_ROW)
        throw Failure(
            fmt::format("{} is the store of qzr serve, not a collect store: give qzr collect a file of its "
                        "own (qzr watch prints what the service stores)",
                        path_));
    // IF NOT EXISTS leaves tables already there as they are, so a column changed in kSchema does
    // not reach an existing file.
    Exec(kSchema);
}

void CollectStore::Fail(const std::string& what) const {
    const int code = db_ ? sqlite3_extended_errcode(db_.get()) : SQLITE_CANTOPEN;
    throw Failure(fmt::format("collect store {}: {}: {} (SQLite {}): is it a database, and is the disk writable?",
                              path_, what, db_ ? sqlite3_errmsg(db_.get()) : "no memory", sqlite3_errstr(code)));
}

void CollectStore::Exec(const char* sql) {
    if (sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr) != SQLITE_OK) Fail("cannot update");
}

// Append calls this inside its transaction, where the write lock keeps a NextGeneration in another
// process from moving the generation between this read and the inserts.
int64_t CollectStore::Generation(const std::string& source, LogKind kind) {
    Statement select(db_.get(), kSelectGeneration);
    select.Bind(1, source);
    select.Bind(2, std::string(LogKey(kind)));
    const int rc = select.Step();
    if (!select.Ok()) Fail("cannot read");
    return rc == SQLITE_ROW ? select.Column(0) : 0;
}

int64_t CollectStore::Append(const std::string& source, LogKind kind, const std::vector<LogRecord>& records,
                             const std::function<void()>& beforeCommit) {
    // IMMEDIATE takes the write lock at once, so that a wait for another writer happens here,
    // before the generation is read, and not at the first insert.
    Exec("BEGIN IMMEDIATE");
    // Whatever leaves this function before the commit rolls the inserts back.
    struct Rollback {
        sqlite3* db;
        bool armed = true;
        ~Rollback() {
            if (armed) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
    } rollback{db_.get()};

    const int64_t generation = Generation(source, kind);
    const std::string collected = IsoText(LocalNow());
    Statement insert(db_.get(), kind == LogKind::General ? kInsertAttendance : kInsertManagement);
    std::map<GeneralKey, int64_t> generalSeen;
    std::map<SuperKey, int64_t> superSeen;
    int64_t added = 0;
    for (const LogRecord& r : records) {
        const std::string time = IsoText(r.time);
        int column = 1;
        insert.Bind(column++, source);
        insert.Bind(column++, generation);
        int64_t occurrence;
        if (kind == LogKind::General) {
            // Two punches with equal fields in the same second get 1 and 2, and both stay. The
            // count starts afresh with each call, so a call needs the whole log: the second punch
            // passed alone would get 1 and be ignored as already stored.
            occurrence = ++generalSeen[GeneralKey{r.enroll, r.verify, r.attend, time}];
            insert.Bind(column++, int64_t{r.enroll});
            insert.Bind(column++, int64_t{r.verify});
            insert.Bind(column++, int64_t{r.attend});
        } else {
            occurrence = ++superSeen[SuperKey{r.manager, r.enroll, r.operation, r.verify, time}];
            insert.Bind(column++, int64_t{r.manager});
            insert.Bind(column++, int64_t{r.enroll});
            insert.Bind(column++, int64_t{r.operation});
            insert.Bind(column++, int64_t{r.verify});
        }
        insert.Bind(column++, time);
        insert.Bind(column++, occurrence);
        insert.Bind(column++, collected);
        insert.Step();
        if (!insert.Ok()) Fail("cannot store a record");
        // An insert that was ignored counts as 0 changes, so `added` grows for new rows only.
        added += sqlite3_changes(db_.get());
        insert.Reset();
    }
    // An exception from the callback leaves through the guard, which undoes the inserts; Missing
    // relies on that. NextGeneration cannot be called from here, since SQLite refuses a BEGIN
    // inside a transaction.
    if (beforeCommit) beforeCommit();
    Exec("COMMIT");
    rollback.armed = false;
    return added;
}

int64_t CollectStore::Missing(const std::string& source, LogKind kind, const std::vector<LogRecord>& records) {
    // The inserts run as they would, and are rolled back instead of committed.
    struct DryRun {};
    // The connection's total covers earlier work too, so the difference is what these inserts
    // added. It has to be taken in the callback, as Append's own count is lost when DryRun is
    // thrown.
    const int64_t before = sqlite3_total_changes64(db_.get());
    int64_t missing = 0;
    try {
        Append(source, kind, records, [&] {
            missing = sqlite3_total_changes64(db_.get()) - before;
            throw DryRun{};
        });
    } catch (const DryRun&) {
    }
    return missing;
}

// Both changes commit together, so no crash can leave a new generation beside the old pending
// erase.
void CollectStore::NextGeneration(const std::string& source, LogKind kind) {
    Exec("BEGIN IMMEDIATE");
    Statement next(db_.get(), kNextGeneration);
    next.Bind(1, source);
    next.Bind(2, std::string(LogKey(kind)));
    next.Step();
    Statement clear(db_.get(), kClearPending);
    clear.Bind(1, source);
    clear.Bind(2, std::string(LogKey(kind)));
    clear.Step();
    if (!next.Ok() || !clear.Ok()) {
        sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
        Fail("cannot update");
    }
    Exec("COMMIT");
}

// One statement, so it needs no transaction of its own. An empty `erase` deletes the row, and
// deleting a row that is not there is no error.
void CollectStore::SetPendingErase(const std::string& source, LogKind kind, const std::optional<PendingErase>& erase) {
    Statement change(db_.get(), erase ? kSetPending : kClearPending);
    change.Bind(1, source);
    change.Bind(2, std::string(LogKey(kind)));
    if (erase) {
        change.Bind(3, erase->records);
        change.Bind(4, erase->last);
    }
    change.Step();
    if (!change.Ok()) Fail("cannot update");
}

std::optional<PendingErase> CollectStore::GetPendingErase(const std::string& source, LogKind kind) {
    Statement select(db_.get(), kSelectPending);
    select.Bind(1, source);
    select.Bind(2, std::string(LogKey(kind)));
    const int rc = select.Step();
    if (!select.Ok()) Fail("cannot read");
    if (rc != SQLITE_ROW) return std::nullopt;
    return PendingErase{select.Column(0), select.Text(1)};
}

int64_t CollectStore::Count(LogKind kind) {
    Statement count(db_.get(), kind == LogKind::General ? kCountAttendance : kCountManagement);
    // COUNT(*) yields a row even for an empty table, so the lack of one is an error.
    if (count.Step() != SQLITE_ROW) Fail("cannot read");
    return count.Column(0);
}

}  // namespace qzr::cli
