#include "sql.h"

#include <cctype>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

#include <fmt/format.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include "config.h"

namespace qzr::fleet {

int64_t SqlResult::Int(size_t row, size_t column) const {
    const std::optional<std::string>& v = rows.at(row).at(column);
    return v ? std::atoll(v->c_str()) : 0;
}

int64_t SqlConnection::RunEach(const std::string& sql, const std::vector<const std::vector<SqlValue>*>& rows) {
    int64_t changed = 0;
    for (const std::vector<SqlValue>* row : rows) changed += Run(sql, *row).changed;
    return changed;
}

namespace {

// $N as SQLite takes it best. Named and numbered parameters are kept in a
// list that each new one is looked up along, so an insert of many rows with
// thousands of them takes quadratic time; when the text uses $1, $2, ... each
// once and in order, as such an insert does, plain ? marks do the same.
std::string SqliteText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    int expected = 1;
    bool inOrder = true;
    for (size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '$' || at + 1 >= text.size() || !std::isdigit(static_cast<unsigned char>(text[at + 1]))) {
            out += text[at];
            continue;
        }
        size_t end = at + 1;
        while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
        inOrder = inOrder && std::atoi(text.substr(at + 1, end - at - 1).c_str()) == expected++;
        out += '?';
        out.append(text, at + 1, end - at - 1);
        at = end - 1;
    }
    if (!inOrder) return out;  // ?N: bound by number
    std::string plain;
    plain.reserve(out.size());
    for (size_t at = 0; at < out.size(); ++at) {
        plain += out[at];
        if (out[at] == '?')
            while (at + 1 < out.size() && std::isdigit(static_cast<unsigned char>(out[at + 1]))) ++at;
    }
    return plain;
}

// Copies a writer's log into the database file on a thread of its own, so
// that a commit does not wait for it. A log that grows past a bound all the
// same (the copies cannot keep up) is copied by the writer itself.
class Checkpointer {
public:
    explicit Checkpointer(const std::string& path) {
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
            sqlite3_close(db_);
            db_ = nullptr;
            return;  // the writer copies its log itself
        }
        sqlite3_busy_timeout(db_, 10000);
        thread_ = std::thread([this] { Run(); });
    }
    ~Checkpointer() {
        {
            std::lock_guard<std::mutex> guard(lock_);
            stop_ = true;
        }
        wake_.notify_one();
        if (thread_.joinable()) thread_.join();
        sqlite3_close(db_);
    }
    // After each commit of the writer's, with the pages its log holds; runs
    // on the writer's thread.
    static int Committed(void* self, sqlite3* writer, const char*, int pages) {
        auto* c = static_cast<Checkpointer*>(self);
        if (pages >= kWriterCopiesAt || !c->db_) {
            // Whether the copy succeeds or not, the commit did.
            sqlite3_wal_checkpoint_v2(writer, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        } else if (pages >= kCopyAt) {
            std::lock_guard<std::mutex> guard(c->lock_);
            c->due_ = true;
            c->wake_.notify_one();
        }
        return SQLITE_OK;
    }

private:
    static constexpr int kCopyAt = 1000;           // pages, as SQLite's own
    static constexpr int kWriterCopiesAt = 65536;  // 256 MiB of log

    void Run() {
        std::unique_lock<std::mutex> guard(lock_);
        for (;;) {
            wake_.wait(guard, [&] { return stop_ || due_; });
            if (stop_) return;
            due_ = false;
            guard.unlock();
            // A copy that fails (a full disk) leaves the log as it is, and
            // the next commit asks again.
            sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
            guard.lock();
        }
    }

    sqlite3* db_ = nullptr;
    std::mutex lock_;
    std::condition_variable wake_;
    bool due_ = false, stop_ = false;
    std::thread thread_;
};

class SqliteConnection : public SqlConnection {
public:
    SqliteConnection(const std::string& path, bool writer) : path_(path) {
        try {
            // One thread at a time uses a connection: the store hands them out.
            const int opened = sqlite3_open_v2(
                path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
            if (opened != SQLITE_OK) Fail("cannot open");
            // A second process on the file (qzr watch, a report) waits its turn.
            sqlite3_busy_timeout(db_, 10000);
            // A fleet's store grows by a million rows a round, with indexes
            // by terminal and by instant: pages enough in memory that an
            // insert does not read back from the file what it just wrote.
            Script(
                "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; PRAGMA cache_size = -131072; "
                "PRAGMA mmap_size = 268435456; PRAGMA journal_size_limit = 67108864");
            if (writer) {
                checkpointer_ = std::make_unique<Checkpointer>(path);
                sqlite3_wal_hook(db_, &Checkpointer::Committed, checkpointer_.get());
            }
        } catch (...) {
            checkpointer_.reset();
            sqlite3_close(db_);
            throw;
        }
    }
    ~SqliteConnection() override {
        for (auto& [text, stmt] : prepared_) sqlite3_finalize(stmt);
        sqlite3_wal_hook(db_, nullptr, nullptr);
        checkpointer_.reset();
        sqlite3_close(db_);
    }

    bool Postgres() const override { return false; }
    bool Broken() const override { return false; }
    void Durable(bool durable) override {
        Script(durable ? "PRAGMA synchronous = FULL" : "PRAGMA synchronous = NORMAL");
    }

    SqlResult Run(const std::string& text, const std::vector<SqlValue>& params) override {
        sqlite3_stmt* stmt = Prepared(text);
        // Ready for the next use however this one ends.
        const Reset reset{stmt};
        Bind(stmt, params);
        SqlResult result;
        for (;;) {
            const int rc = sqlite3_step(stmt);
            if (rc == SQLITE_DONE) break;
            if (rc != SQLITE_ROW) Fail("cannot write");
            SqlRow row;
            for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
                const unsigned char* text = sqlite3_column_text(stmt, c);
                row.push_back(text ? std::optional<std::string>(reinterpret_cast<const char*>(text)) : std::nullopt);
            }
            result.rows.push_back(std::move(row));
        }
        result.changed = sqlite3_changes(db_);
        return result;
    }

    int64_t RunEach(const std::string& text, const std::vector<const std::vector<SqlValue>*>& rows) override {
        sqlite3_stmt* stmt = Prepared(text);
        int64_t changed = 0;
        for (const std::vector<SqlValue>* row : rows) {
            const Reset reset{stmt};
            Bind(stmt, *row);
            int rc;
            while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            }
            if (rc != SQLITE_DONE) Fail("cannot write");
            changed += sqlite3_changes(db_);
        }
        return changed;
    }

    void Script(const std::string& sql) override {
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) Fail("cannot write");
    }

private:
    struct Reset {
        sqlite3_stmt* s;
        ~Reset() {
            sqlite3_reset(s);
            sqlite3_clear_bindings(s);
        }
    };

    // The values outlive the statement's use (Reset clears them): bound
    // without a copy.
    void Bind(sqlite3_stmt* stmt, const std::vector<SqlValue>& params) {
        const int used = sqlite3_bind_parameter_count(stmt);
        for (size_t i = 0; i < params.size(); ++i) {
            const int index = static_cast<int>(i) + 1;
            if (index > used) break;
            int rc = SQLITE_OK;
            if (const auto* n = std::get_if<int64_t>(&params[i]))
                rc = sqlite3_bind_int64(stmt, index, *n);
            else if (const auto* s = std::get_if<std::string>(&params[i]))
                rc = sqlite3_bind_text(stmt, index, s->data(), static_cast<int>(s->size()), SQLITE_STATIC);
            else
                rc = sqlite3_bind_null(stmt, index);
            if (rc != SQLITE_OK) Fail("cannot bind a value");
        }
    }

    // The service runs a few statements over and over: each is compiled once.
    sqlite3_stmt* Prepared(const std::string& text) {
        const auto found = prepared_.find(text);
        if (found != prepared_.end()) return found->second;
        const std::string sql = SqliteText(text);
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK)
            Fail("cannot prepare a statement");
        // Texts built per call (a many-row insert) would only pile up.
        if (prepared_.size() >= 64) {
            for (auto& [old, s] : prepared_) sqlite3_finalize(s);
            prepared_.clear();
        }
        prepared_.emplace(text, stmt);
        return stmt;
    }

    [[noreturn]] void Fail(const std::string& what) const {
        const int code = db_ ? sqlite3_extended_errcode(db_) : SQLITE_CANTOPEN;
        throw StoreError(fmt::format("store {}: {}: {} ({})", path_, what, db_ ? sqlite3_errmsg(db_) : "no memory",
                                     sqlite3_errstr(code)));
    }

    std::string path_;
    sqlite3* db_ = nullptr;
    std::map<std::string, sqlite3_stmt*> prepared_;
    std::unique_ptr<Checkpointer> checkpointer_;
};

class PgConnection : public SqlConnection {
public:
    PgConnection(const std::string& url, const std::optional<std::string>& password) : name_(RedactUrl(url)) {
        const char* keys[] = {"dbname", password ? "password" : nullptr, nullptr};
        const char* values[] = {url.c_str(), password ? password->c_str() : nullptr, nullptr};
        conn_ = PQconnectdbParams(keys, values, 1);
        if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
            // A connection that failed is still an object to free, every
            // time the store is down.
            const std::string why = conn_ ? PQerrorMessage(conn_) : "no memory";
            PQfinish(conn_);
            conn_ = nullptr;
            Fail("cannot connect", nullptr, why);
        }
        PQclear(PQexec(conn_, "SET client_min_messages = warning"));
    }
    ~PgConnection() override { PQfinish(conn_); }

    bool Postgres() const override { return true; }
    bool Broken() const override { return !conn_ || PQstatus(conn_) != CONNECTION_OK; }
    void Durable(bool) override {}

    SqlResult Run(const std::string& sql, const std::vector<SqlValue>& params) override {
        std::vector<std::string> texts(params.size());
        std::vector<const char*> values(params.size(), nullptr);
        for (size_t i = 0; i < params.size(); ++i) {
            if (const auto* n = std::get_if<int64_t>(&params[i])) {
                texts[i] = std::to_string(*n);
                values[i] = texts[i].c_str();
            } else if (const auto* s = std::get_if<std::string>(&params[i])) {
                values[i] = s->c_str();
            }
        }
        const Result owned = Checked(PQexecParams(conn_, sql.c_str(), static_cast<int>(params.size()), nullptr,
                                                  values.data(), nullptr, nullptr, 0));
        PGresult* res = owned.get();
        SqlResult result;
        for (int r = 0; r < PQntuples(res); ++r) {
            SqlRow row;
            for (int c = 0; c < PQnfields(res); ++c)
                row.push_back(PQgetisnull(res, r, c) ? std::nullopt
                                                     : std::optional<std::string>(PQgetvalue(res, r, c)));
            result.rows.push_back(std::move(row));
        }
        const char* tuples = PQcmdTuples(res);
        result.changed = tuples && *tuples ? std::atoll(tuples) : 0;
        return result;
    }

    void Script(const std::string& sql) override { Checked(PQexec(conn_, sql.c_str())); }

private:
    struct ClearResult {
        void operator()(PGresult* r) const { PQclear(r); }
    };
    using Result = std::unique_ptr<PGresult, ClearResult>;

    // Owns the result; throws, naming the server's reason, unless it is one.
    Result Checked(PGresult* res) const {
        Result owned(res);
        const ExecStatusType status = PQresultStatus(res);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) Fail("a statement failed", res);
        return owned;
    }

    [[noreturn]] void Fail(const std::string& what, PGresult* res, const std::string& known = {}) const {
        std::string message = res ? PQresultErrorMessage(res) : known;
        if (message.empty() && conn_) message = PQerrorMessage(conn_);
        while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
        for (char& c : message)
            if (c == '\n') c = ' ';
        throw StoreError(fmt::format("store {}: {}: {}", name_, what, message.empty() ? "no answer" : message));
    }

    std::string name_;
    PGconn* conn_ = nullptr;
};

}  // namespace

std::unique_ptr<SqlConnection> OpenSqlite(const std::string& path, bool writer) {
    return std::make_unique<SqliteConnection>(path, writer);
}

std::unique_ptr<SqlConnection> OpenPostgres(const std::string& url, const std::optional<std::string>& password) {
    return std::make_unique<PgConnection>(url, password);
}

}  // namespace qzr::fleet
