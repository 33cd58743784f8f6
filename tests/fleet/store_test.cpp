// The fleet store in both its forms: migrations, leases that fence every
// write, records stored once with their instant.
#include <gtest/gtest.h>

#include "fleet_support.h"
#include "ole_date.h"
#include "store.h"

namespace qzr::fleet::test {
namespace {

Postgres* SharedServer() {
    static Postgres* server = Postgres::Available() ? new Postgres() : nullptr;
    return server;
}

class Store : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        if (GetParam()) {
            if (!SharedServer()) GTEST_SKIP() << "no PostgreSQL server programs";
            url = SharedServer()->NewDatabase();
        } else {
            url = folder.File("fleet.sqlite");
        }
    }
    static void TearDownTestSuite() { delete SharedServer(); }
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
    db->Script("DROP INDEX records_by_utc");
    db->Run("DELETE FROM schema_migrations WHERE version = 2");
    {
        FleetStore store(url, std::nullopt, 2);
        EXPECT_EQ(store.SchemaVersion(), 2);
    }
    EXPECT_THROW(db->Script("CREATE INDEX records_by_utc ON records (utc_time)"), StoreError);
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

INSTANTIATE_TEST_SUITE_P(Both, Store, ::testing::Values(false, true), [](const ::testing::TestParamInfo<bool>& info) {
    return info.param ? "PostgreSQL" : "SQLite";
});

}  // namespace
}  // namespace qzr::fleet::test
