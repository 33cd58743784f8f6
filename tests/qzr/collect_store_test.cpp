// The collect store: what is stored once is never stored twice, identical
// punches in one second stay two records, and a collect that stops before
// its commit, even by a crash, leaves nothing behind.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include "collect_store.h"
#include "errors.h"
#include "support/temp_dir.h"

namespace qzr::cli::test {
namespace {

constexpr double kMay6 = 45418.0;  // 2024-05-06
constexpr double kOneSecond = 1.0 / 86400.0;

LogRecord Punch(int32_t enroll, double time, int32_t attend = 1) {
    LogRecord r;
    r.enroll = enroll;
    r.verify = 1;
    r.attend = attend;
    r.time = time;
    return r;
}

class CollectStoreTest : public ::testing::Test {
protected:
    std::string Db() const { return dir.File("logs.db"); }
    // The stored rows of a query, as "a|b|c" lines, read with SQLite directly.
    std::vector<std::string> Rows(const char* sql) const {
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open(Db().c_str(), &db), SQLITE_OK);
        std::vector<std::string> rows;
        sqlite3_exec(
            db, sql,
            [](void* out, int n, char** values, char**) {
                std::string row;
                for (int i = 0; i < n; ++i) row += (i ? "|" : "") + std::string(values[i] ? values[i] : "NULL");
                static_cast<std::vector<std::string>*>(out)->push_back(row);
                return 0;
            },
            &rows, nullptr);
        sqlite3_close(db);
        return rows;
    }

    TempDir dir;
};

TEST_F(CollectStoreTest, StoresEachRecordOnceAndKeepsIdenticalPunchesApart) {
    const double at = kMay6 + 7.0 / 24;
    const std::vector<LogRecord> log = {Punch(1001, at), Punch(1001, at), Punch(1002, at),
                                        Punch(1001, at + kOneSecond)};
    {
        CollectStore store(Db());
        EXPECT_EQ(store.Append("net:a", LogKind::General, log), 4);
        // The same log again, and then with one more identical punch.
        EXPECT_EQ(store.Append("net:a", LogKind::General, log), 0);
        std::vector<LogRecord> more = log;
        more.push_back(Punch(1001, at));
        EXPECT_EQ(store.Append("net:a", LogKind::General, more), 1);
        // Another terminal's identical records are its own.
        EXPECT_EQ(store.Append("net:b", LogKind::General, log), 4);
        EXPECT_EQ(store.Count(LogKind::General), 9);
        EXPECT_EQ(store.Count(LogKind::Super), 0);
    }
    EXPECT_EQ(Rows("SELECT enroll, time, occurrence FROM attendance WHERE source = 'net:a' ORDER BY time, enroll, "
                   "occurrence"),
              (std::vector<std::string>{"1001|2024-05-06T07:00:00|1", "1001|2024-05-06T07:00:00|2",
                                        "1001|2024-05-06T07:00:00|3", "1002|2024-05-06T07:00:00|1",
                                        "1001|2024-05-06T07:00:01|1"}));
}

TEST_F(CollectStoreTest, ARepeatedPunchAfterAnEraseIsNew) {
    CollectStore store(Db());
    const std::vector<LogRecord> log = {Punch(7, kMay6)};
    EXPECT_EQ(store.Append("usb:1", LogKind::General, log), 1);
    store.NextGeneration("usb:1", LogKind::General);
    // The terminal's clock was set back and the same punch came again.
    EXPECT_EQ(store.Append("usb:1", LogKind::General, log), 1);
    EXPECT_EQ(store.Append("usb:1", LogKind::General, log), 0);
    // The management log keeps generations of its own.
    LogRecord op;
    op.manager = 1;
    op.enroll = 7;
    op.operation = 3;
    op.time = kMay6;
    EXPECT_EQ(store.Append("usb:1", LogKind::Super, {op, op}), 2);
    EXPECT_EQ(Rows("SELECT generation, COUNT(*) FROM management GROUP BY generation"), std::vector<std::string>{"0|2"});
}

TEST_F(CollectStoreTest, AFailureBeforeTheCommitStoresNothing) {
    CollectStore store(Db());
    EXPECT_EQ(store.Append("sim", LogKind::General, {Punch(1, kMay6)}), 1);
    EXPECT_THROW(store.Append("sim", LogKind::General, {Punch(1, kMay6), Punch(2, kMay6)},
                              [] { throw std::runtime_error("link lost"); }),
                 std::runtime_error);
    EXPECT_EQ(store.Count(LogKind::General), 1);
    // The store is usable afterwards and the record comes in once.
    EXPECT_EQ(store.Append("sim", LogKind::General, {Punch(1, kMay6), Punch(2, kMay6)}), 1);
    EXPECT_EQ(store.Count(LogKind::General), 2);
}

TEST_F(CollectStoreTest, ACrashBeforeTheCommitStoresNothing) {
    { CollectStore(Db()).Append("sim", LogKind::General, {Punch(1, kMay6)}); }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The process ends with its transaction open and its journal on disk.
        CollectStore store(Db());
        store.Append("sim", LogKind::General, {Punch(1, kMay6), Punch(2, kMay6)}, [] { _exit(3); });
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 3);
    CollectStore store(Db());
    EXPECT_EQ(store.Count(LogKind::General), 1);
    EXPECT_EQ(store.Append("sim", LogKind::General, {Punch(1, kMay6), Punch(2, kMay6)}), 1);
}

TEST_F(CollectStoreTest, TerminalNamesAreDataNotSql) {
    const std::string source = "net:x'); DROP TABLE attendance; --";
    {
        CollectStore store(Db());
        EXPECT_EQ(store.Append(source, LogKind::General, {Punch(1, kMay6)}), 1);
        store.NextGeneration(source, LogKind::General);
    }
    EXPECT_EQ(Rows("SELECT source FROM attendance"), std::vector<std::string>{source});
    EXPECT_EQ(Rows("SELECT generation FROM generations"), std::vector<std::string>{"1"});
}

TEST_F(CollectStoreTest, AFileThatIsNoDatabaseIsOneLineOfFailure) {
    WriteText(Db(), "this is not a database, but it is long enough to look like a header of one......");
    try {
        CollectStore store(Db());
        FAIL() << "opened";
    } catch (const Failure& f) {
        const std::string message = f.what();
        EXPECT_NE(message.find(Db()), std::string::npos) << message;
        EXPECT_NE(message.find("SQLite"), std::string::npos) << message;
        EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    }
    EXPECT_THROW(CollectStore(dir.File("missing/dir/logs.db")), Failure);
}

}  // namespace
}  // namespace qzr::cli::test
