// Several collectors on one PostgreSQL store, and a store that restarts,
// with a server of the test's own.
#include <gtest/gtest.h>
#include <signal.h>

#include <map>
#include <sstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "fleet_support.h"

namespace qzr::fleet::test {
namespace {

using namespace std::chrono_literals;

class PostgresFleet : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartSuitePostgres(); }
    static void TearDownTestSuite() { StopSuitePostgres(); }
    void SetUp() override {
        if (!server()) GTEST_SKIP() << "no PostgreSQL server programs";
    }
    static Postgres* server() { return SuitePostgres(); }
};

std::string Fleet(const std::string& store, const std::vector<int>& ports, const std::string& collector,
                  const std::string& defaults) {
    std::string text = fmt::format("store = \"{}\"\npool = 4\nlease = \"2s\"\ncollector = \"{}\"\n[defaults]\n{}\n",
                                   store, collector, defaults);
    for (size_t i = 0; i < ports.size(); ++i)
        text += fmt::format("[[terminal]]\nname = \"t{}\"\nnet = \"127.0.0.1:{}\"\nerase = {}\n", i, ports[i],
                            i % 2 == 0 ? "true" : "false");
    return text;
}

std::string Time(int i) {
    return fmt::format("2024-02-{:02} {:02}:{:02}:{:02}", 1 + i / 86400, i / 3600 % 24, i / 60 % 60, i % 60);
}

struct Event {
    int64_t endMs;
    int64_t ms;
    std::string terminal;
    std::string collector;
};

int64_t MillisOf(const std::string& iso) {
    std::tm tm{};
    strptime(iso.c_str(), "%Y-%m-%dT%H:%M:%S", &tm);
    return static_cast<int64_t>(timegm(&tm)) * 1000 + std::stoi(iso.substr(20, 3));
}

// The attempts of a collector, collected or failed.
std::vector<Event> Attempts(const std::string& log, const std::string& collector) {
    std::vector<Event> out;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        const nlohmann::json j = nlohmann::json::parse(line);
        // A failed attempt held the lease too.
        if (j.at("event") != "collected" && j.at("event") != "collect_failed") continue;
        out.push_back({MillisOf(j.at("time")), j.at("ms"), j.at("terminal"), collector});
    }
    return out;
}

// Every punch stored exactly once: per terminal, the enroll numbers made.
void ExpectExactlyOnce(const std::string& store, const std::map<std::string, std::set<int64_t>>& made) {
    auto db = OpenStore(store);
    const SqlResult r = db->Run("SELECT terminal, enroll, COUNT(*) FROM records GROUP BY terminal, enroll");
    std::map<std::string, std::set<int64_t>> stored;
    for (size_t i = 0; i < r.rows.size(); ++i) {
        EXPECT_EQ(r.Int(i, 2), 1) << *r.rows[i][0] << " " << r.Int(i, 1);
        stored[r.rows[i][0].value_or("")].insert(r.Int(i, 1));
    }
    EXPECT_EQ(stored, made);
}

TEST_F(PostgresFleet, TwoCollectorsOneKilledStoreEachRecordOnceAndTheOtherTakesOverWithinALease) {
    Folder folder;
    constexpr int kTerminals = 6;
    Terminals terminals(folder, kTerminals, EmptyState(0));
    const std::string store = server()->NewDatabase();
    const std::string defaults =
        "interval = \"30ms\"\ntimeout = \"15s\"\nretry_initial = \"20ms\"\nretry_max = \"100ms\"";
    WriteText(folder.File("a.toml"), Fleet(store, terminals.Ports(), "A", defaults));
    WriteText(folder.File("b.toml"), Fleet(store, terminals.Ports(), "B", defaults));
    std::map<std::string, std::set<int64_t>> made;
    int next = 0;
    // From terminal `first` on: t0 takes no punch while a download holds it.
    auto punchSome = [&](int n, int first) {
        for (int k = 0; k < n; ++k, ++next) {
            const int t = first + next % (kTerminals - first);
            // A terminal a killed collect left disabled takes it later.
            while (!terminals.Punch(t, 1 + next, Time(next))) SleepMs(20);
            made[fmt::format("t{}", t)].insert(1 + next);
            SleepMs(3);
        }
    };
    // A is sure to hold t0 when it dies: its first download of t0 stalls,
    // for longer than the 200 punches below take on a loaded machine (the
    // terminals with an erase refuse punches while they are collected),
    // and for less than A's timeout.
    punchSome(kTerminals, 0);
    terminals.Control(R"(fault 0 {"kind": "delay", "command": 164, "ms": 10000, "times": 1})");
    Process a({Program("qzr"), "serve", "--config", folder.File("a.toml"), "--log-format", "json"},
              folder.File("a.log"));
    punchSome(100, 1);
    ASSERT_TRUE(WaitFor([&] { return terminals.Control("get 0 /enabled") == "false"; }, 10s));
    Process b({Program("qzr"), "serve", "--config", folder.File("b.toml"), "--log-format", "json"},
              folder.File("b.log"));
    punchSome(100, 1);
    ASSERT_FALSE(Attempts(ReadText(folder.File("a.log")), "A").empty());
    ASSERT_EQ(terminals.Control("get 0 /enabled"), "false") << ReadText(folder.File("a.log"));  // A in t0's download

    const int64_t killedAt =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    a.Signal(SIGKILL);
    ASSERT_EQ(a.Wait(5s), -SIGKILL);
    punchSome(150, 0);
    ASSERT_TRUE(WaitFor(
        [&] {
            size_t all = 0;
            for (const auto& [t, s] : made) all += s.size();
            return CountStored(store) >= static_cast<int64_t>(all);
        },
        20s));
    SleepMs(300);
    b.Signal(SIGTERM);
    EXPECT_EQ(b.Wait(10s), 0);
    ExpectExactlyOnce(store, made);

    // B took every terminal, t0 too, within one lease (2 s) of A's death.
    // (Its first attempts at t0 fail: the terminal serves one connection at
    // a time, and A's stalled one first.)
    std::vector<Event> events = Attempts(ReadText(folder.File("a.log")), "A");
    const std::vector<Event> byB = Attempts(ReadText(folder.File("b.log")), "B");
    for (int t = 0; t < kTerminals; ++t) {
        const std::string name = fmt::format("t{}", t);
        int64_t first = INT64_MAX;
        for (const Event& e : byB)
            if (e.terminal == name && e.endMs > killedAt) first = std::min(first, e.endMs - e.ms);
        EXPECT_LE(first - killedAt, 2000) << name;
    }
    // And no terminal was ever collected by both at once.
    events.insert(events.end(), byB.begin(), byB.end());
    for (const Event& x : events)
        for (const Event& y : events)
            if (x.terminal == y.terminal && x.collector != y.collector) {
                EXPECT_FALSE(x.endMs - x.ms < y.endMs && y.endMs - y.ms < x.endMs)
                    << x.terminal << " by " << x.collector << " and " << y.collector;
            }
}

TEST_F(PostgresFleet, AStoreThatRestartsGivesAStatusAndALogLineAndLosesNothing) {
    Folder folder;
    Terminals terminals(folder, 2, EmptyState(0));
    const std::string store = server()->NewDatabase();
    WriteText(folder.File("fleet.toml"), Fleet(store, terminals.Ports(), "A",
                                               "interval = \"50ms\"\nretry_initial = \"50ms\"\nretry_max = \"200ms\""));
    Process service({Program("qzr"), "serve", "--config", folder.File("fleet.toml")}, folder.File("serve.log"));
    std::map<std::string, std::set<int64_t>> made;
    for (int i = 0; i < 20; ++i) {
        while (!terminals.Punch(i % 2, 1 + i, Time(i))) SleepMs(20);
        made[fmt::format("t{}", i % 2)].insert(1 + i);
    }
    ASSERT_TRUE(WaitFor([&] { return CountStored(store) == 20; }, 10s));
    server()->Stop();
    for (int i = 20; i < 40; ++i) {
        while (!terminals.Punch(i % 2, 1 + i, Time(i))) SleepMs(20);
        made[fmt::format("t{}", i % 2)].insert(1 + i);
    }
    ASSERT_TRUE(
        WaitFor([&] { return ReadText(folder.File("serve.log")).find("code=STORE") != std::string::npos; }, 10s));
    // Not erased while it could not be stored.
    EXPECT_EQ(nlohmann::json::parse(terminals.Control("get 0 /generalLog/records")).size(), 10u);
    server()->Start();
    ASSERT_TRUE(WaitFor([&] { return CountStored(store) >= 40; }, 20s));
    SleepMs(200);
    service.Signal(SIGTERM);
    EXPECT_EQ(service.Wait(10s), 0) << ReadText(folder.File("serve.log"));
    ExpectExactlyOnce(store, made);
    const SqlResult s = OpenStore(store)->Run("SELECT last_error_code FROM terminals WHERE name = 't0'");
    EXPECT_EQ(s.rows.at(0)[0], std::string("STORE")) << ReadText(folder.File("serve.log"));
}

}  // namespace
}  // namespace qzr::fleet::test
