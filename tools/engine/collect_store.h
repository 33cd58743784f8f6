// The local SQLite database that `collect` appends log records to. One
// transaction per collect: the records not stored yet go in and are committed
// together, so a crash at any point leaves either all of them or none.
//
// A record's key is its terminal, the generation of that terminal's log, its
// fields, and its occurrence: 1 for the first record with those fields, 2 for
// an identical one in the same second, and so on. A terminal hands out its
// whole log on every download, so the occurrences of a record come out the
// same each time and a record stored once is never stored again. The
// generation moves on when the log is erased, so that a punch that repeats an
// erased one (a clock set back) still counts as new.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "collect_engine.h"

struct sqlite3;

namespace qzr::cli {

class CollectStore : public RecordStore {
public:
    // Opens or creates the database; throws a Failure when it cannot.
    explicit CollectStore(const std::string& path);
    CollectStore(const CollectStore&) = delete;
    CollectStore& operator=(const CollectStore&) = delete;

    // Stores the records that are not stored yet and returns how many were
    // new. `beforeCommit` runs after the inserts and before the commit.
    int64_t Append(const std::string& source, LogKind kind, const std::vector<LogRecord>& records,
                   const std::function<void()>& beforeCommit = {}) override;
    // How many of `records` are not stored yet (what Append would add);
    // stores nothing.
    int64_t Missing(const std::string& source, LogKind kind, const std::vector<LogRecord>& records);
    // After the terminal's log was erased: later records start a new generation.
    void NextGeneration(const std::string& source, LogKind kind) override;
    void SetPendingErase(const std::string& source, LogKind kind, const std::optional<PendingErase>& erase) override;
    std::optional<PendingErase> GetPendingErase(const std::string& source, LogKind kind) override;
    // Records stored for a kind, over every terminal.
    int64_t Count(LogKind kind);

private:
    [[noreturn]] void Fail(const std::string& what) const;
    void Exec(const char* sql);
    int64_t Generation(const std::string& source, LogKind kind);

    struct Close {
        void operator()(sqlite3* db) const;
    };
    std::string path_;
    // A member, so that a constructor that throws still closes it.
    std::unique_ptr<sqlite3, Close> db_;
};

}  // namespace qzr::cli
