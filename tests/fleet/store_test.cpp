// The fleet store in both its forms: migrations, leases that fence every
// write, records stored once with their instant.
#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "collect_store.h"
#include "errors.h"
#include "fleet_support.h"
#include "ole_date.h"
#include "store.h"
#include "zone.h"

namespace qzr::fleet::test {
namespace {

using namespace std::chrono_literals;

class Store : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        if (GetParam()) {
            if (!SuitePostgres()) GTEST_SKIP() << "no PostgreSQL server programs";
            url = SuitePostgres()->NewDatabase();
        } else {
            url = folder.File("fleet.sqlite");
        }
    }
    static void SetUpTestSuite() { StartSuitePostgres(); }
    static void TearDownTestSuite() { StopSuitePostgres(); }
    Folder folder;
    std::string url;
};

cli::LogRecord Punch(int32_t enroll, int year, int month, int day, int hour) {
    cli::LogRecord r;
    r.enroll = enroll;
    r.verify = 1;
    r.time = *cli::ToOleDate({year, month, day, hour, 0, 0});
    return r;
}

TEST_P(Store, MigratesAnOlderStoreAndRefusesANewerOne) {
    {
        FleetStore store(url, std::nullopt, 2);
        EXPECT_EQ(store.SchemaVersion(), kSchemaVersion);
    }
    // Back to version 1, as an older qzr left it.
    auto db = OpenStore(url);
    db->Script("DROP INDEX records_by_terminal_utc");
    db->Run("DELETE FROM schema_migrations WHERE version >= 2");
    {
        FleetStore store(url, std::nullopt, 2);
        EXPECT_EQ(store.SchemaVersion(), kSchemaVersion);
    }
    // Version 2's index came and went again with version 3.
    EXPECT_THROW(db->Script("CREATE INDEX records_by_terminal_utc ON records (terminal, utc_time)"), StoreError);
    EXPECT_THROW(db->Script("DROP INDEX records_by_utc"), StoreError);
    db->Run("INSERT INTO schema_migrations (version, applied) VALUES (99, 'later')");
    try {
        FleetStore store(url, std::nullopt, 2);
        ADD_FAILURE() << "a newer schema was taken";
    } catch (const StoreError& e) {
        EXPECT_NE(std::string(e.what()).find("newer than this qzr knows"), std::string::npos) << e.what();
    }
}

TEST_P(Store, ALeaseFencesEveryWriteAndRecordsAreStoredOnce) {
    FleetStore store(url, std::nullopt, 2);
    store.AddTerminals({"door"});
    const std::vector<cli::LogRecord> records = {Punch(1, 2024, 1, 15, 8), Punch(1, 2024, 1, 15, 8),
                                                 Punch(2, 2024, 7, 15, 8)};
    ASSERT_TRUE(store.TryLease("door", "A", 300, true).taken);
    const LeaseAnswer refused = store.TryLease("door", "B", 300, true);
    EXPECT_FALSE(refused.taken);
    EXPECT_GT(refused.retryInMs, 0);
    EXPECT_LE(refused.retryInMs, 300);
    EXPECT_THROW(store.Append("door", "B", cli::LogKind::General, "Europe/Berlin", records, {}), StoreError);
    EXPECT_EQ(store.Append("door", "A", cli::LogKind::General, "Europe/Berlin", records, {}), 3);
    EXPECT_EQ(store.Append("door", "A", cli::LogKind::General, "Europe/Berlin", records, {}), 0);

    // A lease that runs out goes to whoever asks; the old holder's writes
    // are refused from then on.
    SleepMs(400);
    ASSERT_TRUE(store.TryLease("door", "B", 300, true).taken);
    EXPECT_THROW(store.Append("door", "A", cli::LogKind::General, "Europe/Berlin", {Punch(3, 2024, 1, 1, 1)}, {}),
                 StoreError);
    EXPECT_THROW(store.NextGeneration("door", "A", cli::LogKind::General), StoreError);
    EXPECT_EQ(store.RenewLeases("A", 300), std::vector<std::string>{});
    EXPECT_EQ(store.RenewLeases("B", 300), std::vector<std::string>{"door"});

    // A new generation takes the same punch again, as a new one.
    store.NextGeneration("door", "B", cli::LogKind::General);
    EXPECT_EQ(store.Append("door", "B", cli::LogKind::General, "Europe/Berlin", {records[0]}, {}), 1);

    const std::vector<StoredRecord> stored = store.RecordsAfter(0, 10);
    ASSERT_EQ(stored.size(), 4u);
    EXPECT_EQ(
        stored[0].Json(),
        R"({"id":1,"terminal":"door","log":"attendance","enroll":1,"verify":1,"attend":0,"time":"2024-01-15T08:00:00+01:00","utc":"2024-01-15T07:00:00Z","collected":")" +
            stored[0].collected + "\"}");
    EXPECT_EQ(stored[2].utc, "2024-07-15T06:00:00Z");
    EXPECT_EQ(store.RecordsAfter(2, 10).front().id, 3);
    // No id is used up by a record stored before.
    EXPECT_EQ(store.LastRecordId(), 4);

    // A collect that dies between commit and erase leaves its erase behind.
    store.SetPendingErase("door", "B", cli::LogKind::General, cli::PendingErase{4, "last"});
    const std::optional<cli::PendingErase> pending = store.GetPendingErase("door", cli::LogKind::General);
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->records, 4);
    EXPECT_EQ(pending->last, "last");
    store.NextGeneration("door", "B", cli::LogKind::General);
    EXPECT_FALSE(store.GetPendingErase("door", cli::LogKind::General));
}

TEST_P(Store, AScheduleSetByAnotherCollectorStands) {
    FleetStore store(url, std::nullopt, 2);
    store.AddTerminals({"door"});
    TerminalStatus status;
    status.nextAttemptMs = INT64_C(4102444800000);  // 2100
    store.SetStatus("door", status);
    const LeaseAnswer later = store.TryLease("door", "A", 1000, true);
    EXPECT_FALSE(later.taken);
    EXPECT_GT(later.retryInMs, 1000);
    // The near-live read does not wait for the schedule; nor does it keep
    // the lease from the next one.
    EXPECT_TRUE(store.TryLease("door", "A", 1000, false).taken);
    store.ReleaseLease("door", "A");
    EXPECT_TRUE(store.TryLease("door", "B", 1000, false).taken);
}

// Collects that wait together are committed together: one whose lease was
// lost fails alone, and takes nothing of the others' with it.
TEST_P(Store, CollectsCommittedTogetherStandOrFailEachOnTheirOwn) {
    std::vector<std::string> names;
    for (int t = 0; t < 12; ++t) names.push_back("door " + std::to_string(t));
    // Names the store must keep as they are, whatever the way it takes them.
    names.insert(names.end(), {"quote \"3\"", "back\\slash", "a,b", "{braces}", "NULL", "caf\u00e9"});
    const std::string lost = names[5];
    FleetStore store(url, std::nullopt, 2);
    store.AddTerminals(names);
    for (const std::string& name : names)
        ASSERT_TRUE(store.TryLease(name, name == lost ? "B" : "A", 60000, false).taken);
    // The writer waits at its next transaction's start until every collect
    // is queued, so that one transaction takes them all.
    // The time zone database loads on first use, inside the date library,
    // which is built without ThreadSanitizer: loaded here, before the
    // threads, as qzr serve loads it when it reads its fleet file.
    TerminalInstant(*cli::ToOleDate({2024, 1, 1, 0, 0, 0}), "UTC");
    std::unique_ptr<SqlConnection> blocker = OpenStore(url);
    blocker->Script(GetParam() ? "BEGIN; SELECT pg_advisory_xact_lock(72616702)" : "BEGIN IMMEDIATE");
    std::vector<std::thread> collects;
    std::vector<int64_t> added(names.size(), -1);
    std::vector<std::string> errors(names.size());
    for (size_t t = 0; t < names.size(); ++t)
        collects.emplace_back([&, t] {
            std::vector<cli::LogRecord> records;
            for (int i = 0; i < 50; ++i) records.push_back(Punch(1 + i, 2024, 3, 1 + static_cast<int>(t), i % 24));
            try {
                added[t] = store.Append(names[t], "A", cli::LogKind::General, "UTC", records, {});
            } catch (const StoreError& e) {
                errors[t] = e.what();
            }
        });
    ASSERT_TRUE(WaitFor([&] { return store.QueuedWrites() == names.size(); }, 10s));
    blocker->Script("COMMIT");
    for (std::thread& t : collects) t.join();
    for (size_t t = 0; t < names.size(); ++t) {
        SCOPED_TRACE(names[t]);
        if (names[t] == lost) {
            EXPECT_EQ(added[t], -1);
            EXPECT_NE(errors[t].find("lease"), std::string::npos) << errors[t];
        } else {
            EXPECT_EQ(added[t], 50) << errors[t];
        }
    }
    std::map<std::string, int> stored;
    for (const StoredRecord& r : store.RecordsAfter(0, 10000)) ++stored[r.terminal];
    EXPECT_EQ(stored.size(), names.size() - 1);
    for (const std::string& name : names) EXPECT_EQ(stored[name], name == lost ? 0 : 50) << name;
}

// What an erase writes while its terminal is disabled does not wait for
// the records queued before it: it commits in a transaction ahead of them.
TEST_P(Store, AnErasesWritesGoAheadOfQueuedRecords) {
    FleetStore store(url, std::nullopt, 2);
    store.AddTerminals({"door"});
    ASSERT_TRUE(store.TryLease("door", "A", 60000, false).taken);
    TerminalInstant(*cli::ToOleDate({2024, 1, 1, 0, 0, 0}), "UTC");  // see above
    std::unique_ptr<SqlConnection> blocker = OpenStore(url);
    blocker->Script(GetParam() ? "BEGIN; SELECT pg_advisory_xact_lock(72616702)" : "BEGIN IMMEDIATE");
    std::thread append(
        [&] { EXPECT_EQ(store.Append("door", "A", cli::LogKind::General, "UTC", {Punch(1, 2024, 3, 1, 8)}, {}), 1); });
    ASSERT_TRUE(WaitFor([&] { return store.QueuedWrites() == 1; }, 10s));
    std::thread erase([&] { store.NextGeneration("door", "A", cli::LogKind::General); });
    ASSERT_TRUE(WaitFor([&] { return store.QueuedWrites() == 2; }, 10s));
    blocker->Script("COMMIT");
    append.join();
    erase.join();
    // The record went in after the generation moved on.
    EXPECT_EQ(OpenStore(url)->Run("SELECT generation FROM records").Int(0, 0), 1);
}

// qzr collect's database and qzr serve's store share a table name and
// nothing else: each tool refuses the other's file and leaves it as it was.
TEST(StoreKinds, EachToolRefusesTheOthersFileAndLeavesItAsItWas) {
    Folder folder;
    auto tables = [](const std::string& path) {
        std::vector<std::string> names;
        for (const SqlRow& row : OpenSqlite(path)->Run("SELECT name FROM sqlite_master ORDER BY name").rows)
            names.push_back(row[0].value_or(""));
        return names;
    };
    const std::string serve = folder.File("serve.sqlite"), collect = folder.File("collect.sqlite");
    { FleetStore store(serve, std::nullopt, 1); }
    { cli::CollectStore store(collect); }
    const std::vector<std::string> serveTables = tables(serve), collectTables = tables(collect);
    try {
        cli::CollectStore store(serve);
        ADD_FAILURE() << "qzr collect took the store of qzr serve";
    } catch (const cli::Failure& e) {
        EXPECT_NE(std::string(e.what()).find("is the store of qzr serve"), std::string::npos) << e.what();
    }
    try {
        FleetStore store(collect, std::nullopt, 1);
        ADD_FAILURE() << "qzr serve took the database of qzr collect";
    } catch (const StoreError& e) {
        EXPECT_NE(std::string(e.what()).find("a database of qzr collect"), std::string::npos) << e.what();
    }
    EXPECT_EQ(tables(serve), serveTables);
    EXPECT_EQ(tables(collect), collectTables);
}

INSTANTIATE_TEST_SUITE_P(Both, Store, ::testing::Values(false, true), [](const ::testing::TestParamInfo<bool>& info) {
    return info.param ? "PostgreSQL" : "SQLite";
});

}  // namespace
}  // namespace qzr::fleet::test
