// One connection to the fleet store, SQLite or PostgreSQL, behind the same
// small surface: statements written once with $1, $2... placeholders, and
// every value bound, never spliced into the text.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace qzr::fleet {

class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using SqlValue = std::variant<std::nullptr_t, int64_t, std::string>;
using SqlRow = std::vector<std::optional<std::string>>;

struct SqlResult {
    std::vector<SqlRow> rows;
    int64_t changed = 0;
    int64_t Int(size_t row, size_t column) const;
};

class SqlConnection {
public:
    virtual ~SqlConnection() = default;
    virtual bool Postgres() const = 0;
    // Throws StoreError, naming the store, when the statement fails.
    virtual SqlResult Run(const std::string& sql, const std::vector<SqlValue>& params = {}) = 0;
    // The statement once for each row of values; returns the rows it
    // changed in all.
    virtual int64_t RunEach(const std::string& sql, const std::vector<const std::vector<SqlValue>*>& rows);
    // Statements without parameters, separated by semicolons.
    virtual void Script(const std::string& sql) = 0;
    // Whether the last failure left the connection unusable.
    virtual bool Broken() const = 0;
    // Whether the commits that follow reach the disk before they return (a
    // power cut loses none of them), or only the system (a crash of the
    // process loses none). PostgreSQL's commits always reach the disk.
    virtual void Durable(bool durable) = 0;
};

// The SQLite file (created if missing), in WAL mode with a busy timeout;
// not Durable until asked. A writer's log is copied into the file by a
// thread of its own.
std::unique_ptr<SqlConnection> OpenSqlite(const std::string& path, bool writer = false);
// A postgresql:// URL; the password, when given, goes to libpq apart.
std::unique_ptr<SqlConnection> OpenPostgres(const std::string& url, const std::optional<std::string>& password);

}  // namespace qzr::fleet
