// qzr serve as a process against qzr-terminal processes: kills at random
// moments, a clean stop, terminals that fail, a disk that fills, watch,
// webhooks and the near-live mode.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "fleet_support.h"
#include "zone.h"

namespace qzr::fleet::test {
namespace {

using namespace std::chrono_literals;

// Builds the TOML text for one service. `top` must come before [defaults], as a key written after
// a table header belongs to that table. `defaults` goes inside [defaults], and `extras[i]` goes
// into the i-th [[terminal]] table, so it can override a default for that terminal alone.
std::string FleetFile(const std::string& store, const std::vector<int>& ports, const std::string& defaults,
                      const std::vector<std::string>& extras = {}, const std::string& top = "") {
    std::string text = fmt::format("store = \"{}\"\npool = 4\n{}\n[defaults]\ntime_zone = \"Europe/Berlin\"\n{}\n",
                                   store, top, defaults);
    // Terminal i is named "t" plus its index, the same index that Punch and Control take, so
    // results can be matched by name. `extras` may be shorter or longer than `ports`: missing
    // entries become an empty line and surplus ones are ignored.
    for (size_t i = 0; i < ports.size(); ++i)
        text += fmt::format("[[terminal]]\nname = \"t{}\"\nnet = \"127.0.0.1:{}\"\n{}\n", i, ports[i],
                            i < extras.size() ? extras[i] : "");
    return text;
}

std::vector<std::string> Serve(const std::string& config, const std::vector<std::string>& more = {}) {
    std::vector<std::string> argv = {Program("qzr"), "serve", "--config", config};
    argv.insert(argv.end(), more.begin(), more.end());
    return argv;
}

// terminal -> (enroll, local time) -> times stored
using Stored = std::map<std::string, std::map<std::pair<int64_t, std::string>, int64_t>>;

// Counts rows for each key instead of collecting a set, so a record stored twice shows up as 2.
// The expected map holds 1 for each punch, so comparing the two maps finds lost, foreign and
// doubled records at once.
Stored ReadStored(const std::string& store) {
    auto db = OpenStore(store);
    Stored out;
    const SqlResult r = db->Run("SELECT terminal, enroll, local_time FROM records");
    for (size_t i = 0; i < r.rows.size(); ++i)
        ++out[r.rows[i][0].value_or("")][{r.Int(i, 1), r.rows[i][2].value_or("")}];
    return out;
}

// Turns a number into a distinct second counted from 2024-01-10. For i = 90061 the day is 10 + 1 =
// 11 and 3661 seconds remain, giving "2024-01-11 01:01:01". The month never carries, so i must
// stay below 22 days' worth of seconds.
std::string PunchTime(int i) {
    const int day = 10 + i / 86400, rest = i % 86400;
    return fmt::format("2024-01-{:02} {:02}:{:02}:{:02}", day, rest / 3600, rest / 60 % 60, rest % 60);
}
// The date takes ten characters, so index 10 is the space between date and time. The store's
// local_time column is compared in this form, while the terminals are punched with the form that
// has a space.
std::string IsoPunchTime(int i) {
    std::string t = PunchTime(i);
    t[10] = 'T';
    return t;
}

// Punches on the terminals in turn from a thread of its own, each with a
// time of its own; a punch that a disabled terminal refuses is tried again
// later, as the person would.
class Puncher {
public:
    // The thread starts in the body, once every member it uses has been initialised. `terminals`
    // is held by reference and must outlive this object.
    Puncher(Terminals& terminals, int count) : terminals_(terminals), count_(count) {
        thread_ = std::thread([this] {
            std::vector<std::pair<int, int>> waiting;
            int next = 0;
            while (!stop_) {
                // `next` is never reused, so each punch has its own enroll number and its own
                // second, and no two share a key in made_. The remainder spreads them: with six
                // terminals, punch 13 goes to t1.
                waiting.emplace_back(next % count_, next);
                ++next;
                PunchWaiting(waiting);
                SleepMs(4);
            }
            // Whatever is still waiting goes in once the terminal takes it.
            while (!waiting.empty()) {
                // This loop has no time limit: it ends only when every waiting punch has been
                // taken. A terminal left disabled with nothing to enable it would keep Stop, and
                // so the destructor, blocked for good.
                PunchWaiting(waiting);
                if (!waiting.empty()) SleepMs(20);
            }
        });
    }
    ~Puncher() { Stop(); }
    // Returns once every punch made it onto a terminal; `enable` lets a
    // terminal that a killed collect left disabled take punches again.
    Stored Stop() {
        // The thread can be joined only once, so a later call, such as the destructor's after an
        // explicit Stop, skips this and just returns the punches made.
        if (thread_.joinable()) {
            stop_ = true;
            thread_.join();
        }
        std::lock_guard<std::mutex> guard(lock_);
        return made_;
    }
    size_t Made() {
        std::lock_guard<std::mutex> guard(lock_);
        size_t n = 0;
        for (const auto& [t, m] : made_) n += m.size();
        return n;
    }

private:
    // (terminal, punch number): those the terminals refuse stay waiting.
    void PunchWaiting(std::vector<std::pair<int, int>>& waiting) {
        // Rebuilds the list from the refused punches in their old order, so one disabled terminal
        // does not hold up punches for the others.
        std::vector<std::pair<int, int>> still;
        for (const auto& [terminal, i] : waiting) {
            if (terminals_.Punch(terminal, 1000 + i, PunchTime(i))) {
                // The lock covers only the note in made_, not the call to the terminal. A punch is
                // noted only after the terminal accepted it, so made_ never expects a record that
                // was refused.
                std::lock_guard<std::mutex> guard(lock_);
                made_[fmt::format("t{}", terminal)][{1000 + i, IsoPunchTime(i)}] = 1;
            } else {
                still.emplace_back(terminal, i);
            }
        }
        waiting = still;
    }

    Terminals& terminals_;
    int count_;
    std::atomic<bool> stop_{false};
    std::mutex lock_;
    Stored made_;
    std::thread thread_;
};

// Adds up distinct keys, not the times each was stored, so a doubled record does not raise this
// number. Doubles are found by comparing the maps.
int64_t Total(const Stored& s) {
    int64_t n = 0;
    for (const auto& [t, m] : s) n += static_cast<int64_t>(m.size());
    return n;
}

// Starts and kills the service 50 times while punches keep coming, then lets one last run catch
// up. What the terminals accepted must equal what the store holds, for terminals that erase and
// for those that keep their logs.
TEST(Serve, KilledAtRandomMomentsStoresEveryRecordExactlyOnce) {
    Folder folder;
    constexpr int kTerminals = 6;
    Terminals terminals(folder, kTerminals, EmptyState(0));
    const std::string store = folder.File("fleet.sqlite");
    const std::string config = folder.File("fleet.toml");
    // Half erase, half keep their logs: both ways must hold.
    std::vector<std::string> extras;
    for (int i = 0; i < kTerminals; ++i) extras.push_back(i % 2 == 0 ? "erase = true" : "erase = false");
    WriteText(
        config,
        FleetFile(store, terminals.Ports(),
                  "interval = \"20ms\"\ntimeout = \"1s\"\nretry_initial = \"20ms\"\nretry_max = \"100ms\"", extras));
    std::mt19937 random(std::random_device{}());
    Puncher puncher(terminals, kTerminals);
    for (int kill = 0; kill < 50; ++kill) {
        Process service(Serve(config), folder.File("serve.log"));
        // With rounds 20 ms apart and retries at most 100 ms apart, a wait of 15 to 200 ms lets
        // the kill land at different stages of a collect, from start-up to a later round.
        SleepMs(std::uniform_int_distribution<int>(15, 200)(random));
        service.Signal(SIGKILL);
        // A process ended by a signal is reported as the negated signal number. Any other value
        // means the service ended on its own before the kill. Waiting here also keeps two runs
        // from overlapping.
        ASSERT_EQ(service.Wait(5s), -SIGKILL);
    }
    // A last run that is left to finish; it enables what the last kill left
    // disabled, so the punches still waiting go in.
    Process service(Serve(config), folder.File("serve.log"));
    // Stop must follow the start of the last service, because it waits for punches that a disabled
    // terminal refuses until a collect enables it again.
    const Stored made = puncher.Stop();
    // Guards against an empty success: with hardly any punches made, the comparison below would
    // prove little.
    ASSERT_GT(Total(made), 100);
    // Uses >= so that a surplus also ends the wait and is then reported by the comparison below,
    // not as a timeout.
    EXPECT_TRUE(WaitFor([&] { return CountStored(store) >= Total(made); }, 30s));
    // Leaves room for several more 20 ms rounds over logs that were not erased, which is when a
    // record could be stored a second time.
    SleepMs(200);
    service.Signal(SIGTERM);
    EXPECT_EQ(service.Wait(10s), 0) << ReadText(folder.File("serve.log"));
    const Stored stored = ReadStored(store);
    for (const auto& [terminal, records] : made) {
        SCOPED_TRACE(terminal);
        const auto found = stored.find(terminal);
        ASSERT_NE(found, stored.end());
        // Compares the keys and their counts, so a missing punch, an unknown one and a count of 2
        // all fail here.
        EXPECT_EQ(found->second, records);
    }
    EXPECT_EQ(stored.size(), made.size());
    // And the terminals that erase hold nothing twice: whatever is left on
    // them is stored too (checked above), and they take punches.
    for (int i = 0; i < kTerminals; ++i) EXPECT_EQ(terminals.Control(fmt::format("get {} /enabled", i)), "true");
}

TEST(Serve, StopsOnSigtermWithinTenSecondsCommittingAndEnablingAgain) {
    Folder folder;
    Terminals terminals(folder, 4, EmptyState(0));
    for (int t = 0; t < 4; ++t) {
        // The offset t * 100 keeps the times of the terminals apart: t0 uses seconds 0 to 19, t1
        // uses 100 to 119. Four terminals with 20 punches each give the 80 records expected below.
        for (int i = 0; i < 20; ++i) ASSERT_TRUE(terminals.Punch(t, 1 + i, PunchTime(t * 100 + i)));
        // The download is slow, so the stop finds every collect running.
        terminals.Control(fmt::format(R"(fault {} {{"kind": "delay", "command": 164, "ms": 3000, "times": 1}})", t));
    }
    const std::string store = folder.File("fleet.sqlite");
    const std::string config = folder.File("fleet.toml");
    // The one-hour interval leaves only the first round to observe. The 4 s timeout is longer than
    // the 3 s delay, so the slowed downloads succeed late instead of failing.
    WriteText(config, FleetFile(store, terminals.Ports(), "interval = \"1h\"\nerase = true\ntimeout = \"4s\""));
    Process service(Serve(config, {"--log-format", "json"}), folder.File("serve.log"));
    // A collect disables its terminal while it works, so four disabled terminals mean four
    // collects under way. The pool of 4 in the fleet file lets them all run at once.
    ASSERT_TRUE(WaitFor(
        [&] {
            for (int t = 0; t < 4; ++t)
                if (terminals.Control(fmt::format("get {} /enabled", t)) != "false") return false;
            return true;
        },
        10s))
        << ReadText(folder.File("serve.log"));
    const auto stopAt = std::chrono::steady_clock::now();
    service.Signal(SIGTERM);
    EXPECT_EQ(service.Wait(10s), 0) << ReadText(folder.File("serve.log"));
    EXPECT_LT(std::chrono::steady_clock::now() - stopAt, 10s);
    // Downloads under way were committed; none was erased, as the stop
    // came before; every terminal takes punches again.
    EXPECT_EQ(CountStored(store), 80);
    for (int t = 0; t < 4; ++t) {
        EXPECT_EQ(terminals.Control(fmt::format("get {} /enabled", t)), "true");
        EXPECT_EQ(nlohmann::json::parse(terminals.Control(fmt::format("get {} /generalLog/records", t))).size(), 20u);
    }
    // One JSON object per line, the last one the stop.
    std::istringstream lines(ReadText(folder.File("serve.log")));
    std::string line, last;
    while (std::getline(lines, line)) {
        ASSERT_NO_THROW(nlohmann::json::parse(line)) << line;
        // Keeps the last line for the checks after the loop, which require that nothing is logged
        // after the stop event.
        last = line;
    }
    EXPECT_EQ(nlohmann::json::parse(last).at("event"), "stopped");
    EXPECT_EQ(nlohmann::json::parse(last).at("signal"), SIGTERM);
}

TEST(Serve, EachBadTerminalGetsAStatusAndALogLineAndLosesNothing) {
    Folder folder;
    Terminals terminals(folder, 3, EmptyState(4321));
    for (int t = 0; t < 3; ++t)
        for (int i = 0; i < 5; ++i) ASSERT_TRUE(terminals.Punch(t, 10 + i, PunchTime(t * 100 + i)));
    // t2 stalls in the download, well past its timeout; the timeout leaves
    // the sound terminals room on a loaded machine.
    terminals.Control(R"(fault 2 {"kind": "delay", "command": 164, "ms": 4500})");
    std::vector<int> ports = terminals.Ports();
    // t3: nobody there. Port 1 is never free for another test to take, as
    // a port closed again after a look could be.
    ports.push_back(1);
    const std::string store = folder.File("fleet.sqlite");
    const std::string config = folder.File("fleet.toml");
    // The variables must be set before the process starts, because a child gets its copy of the
    // environment then and later changes here do not reach it.
    setenv("QZR_FLEET_TEST_PASSWORD", "4321", 1);
    setenv("QZR_FLEET_TEST_WRONG", "1111", 1);
    // Only t1 overrides the password variable. The others take the default, which matches the 4321
    // the terminals were created with.
    const std::vector<std::string> extras = {"", "password_env = \"QZR_FLEET_TEST_WRONG\"", "", ""};
    WriteText(config, FleetFile(store, ports,
                                "interval = \"1h\"\nerase = true\ntimeout = \"3s\"\npassword_env = "
                                "\"QZR_FLEET_TEST_PASSWORD\"",
                                extras));
    Process once(Serve(config, {"--once"}), folder.File("serve.log"));
    // One round in which any terminal fails ends with status 1, even though t0 was collected. The
    // second run below, with no failures, must end with 0.
    EXPECT_EQ(once.Wait(30s), 1);
    const std::string log = ReadText(folder.File("serve.log"));

    const struct {
        const char* terminal;
        const char* code;  // nothing: collected
    } cases[] = {
        {"t0", nullptr},
        {"t1", "QZR_E_WRITE_REFUSED"},
        {"t2", "QZR_E_TIMEOUT"},
        {"t3", "QZR_E_NO_CONNECTION"},
    };
    auto db = OpenStore(store);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.terminal);
        // The columns are read by position below: 0 last_success, 1 last_error_code, 2
        // consecutive_failures, 3 next_attempt. Keep the indexes in step with this list.
        const SqlResult s = db->Run(
            "SELECT last_success, last_error_code, consecutive_failures, next_attempt, last_error FROM terminals "
            "WHERE name = $1",
            {std::string(c.terminal)});
        ASSERT_EQ(s.rows.size(), 1u);
        // Checked before the cases split, since a next attempt must be scheduled after a failure
        // as well as after a success.
        EXPECT_TRUE(s.rows[0][3].has_value());
        if (!c.code) {
            EXPECT_TRUE(s.rows[0][0].has_value());
            EXPECT_EQ(s.Int(0, 2), 0);
            EXPECT_NE(log.find(fmt::format("collected terminal={} new=5", c.terminal)), std::string::npos) << log;
            continue;
        }
        EXPECT_FALSE(s.rows[0][0].has_value());
        EXPECT_EQ(s.rows[0][1], std::string(c.code));
        EXPECT_EQ(s.Int(0, 2), 1);
        EXPECT_NE(log.find(fmt::format("collect_failed terminal={} code={}", c.terminal, c.code)), std::string::npos)
            << log;
    }
    // No password reached the log.
    EXPECT_EQ(log.find("4321"), std::string::npos);
    EXPECT_EQ(log.find("1111"), std::string::npos);
    // Nothing was erased that was not stored.
    EXPECT_EQ(nlohmann::json::parse(terminals.Control("get 1 /generalLog/records")).size(), 5u);
    EXPECT_EQ(nlohmann::json::parse(terminals.Control("get 2 /generalLog/records")).size(), 5u);

    // Once mended, the next round takes what they hold.
    terminals.Control("set 2 /faults []");
    // t1 still reads the same variable, so correcting its value is enough for the next process to
    // log on.
    setenv("QZR_FLEET_TEST_WRONG", "4321", 1);
    // Written with the three real ports only, so t3 is gone from the fleet and its entry in
    // `extras` is ignored.
    WriteText(config, FleetFile(store, terminals.Ports(),
                                "interval = \"1h\"\nerase = true\ntimeout = \"3s\"\npassword_env = "
                                "\"QZR_FLEET_TEST_PASSWORD\"",
                                extras));
    Process again(Serve(config, {"--once"}), folder.File("serve.log"));
    EXPECT_EQ(again.Wait(30s), 0);
    // Five records from t0 were stored in the first run, and t1 and t2 now add five each. More
    // than 15 would mean that t0's were stored again.
    EXPECT_EQ(CountStored(store), 15);
}

TEST(Serve, AFullDiskFailsTheCommitAndErasesNothing) {
    Folder folder;
    nlohmann::json state = nlohmann::json::parse(EmptyState(0));
    // The records are placed in the starting state instead of being punched one by one. PunchTime
    // gives each its own second, from 00:00:00 to 00:49:59 on one day.
    for (int i = 0; i < 3000; ++i)
        state["generalLog"]["records"].push_back(
            {{"enrollNumber", 1 + i}, {"verifyCode", 1}, {"attendCode", 0}, {"time", PunchTime(i)}});
    Terminals terminals(folder, 1, state.dump());
    const std::string store = folder.File("fleet.sqlite");
    const std::string config = folder.File("fleet.toml");
    // The full run cannot give back its lease either; the next waits it out.
    WriteText(config, FleetFile(store, terminals.Ports(), "interval = \"1h\"\nerase = true", {}, "lease = \"2s\""));
    {
        // The files may grow to 128 KiB: the schema and its migrations fit,
        // the records do not.
        Process full(Serve(config, {"--once"}), folder.File("full.log"), 128 * 1024);
        EXPECT_EQ(full.Wait(30s), 1);
    }
    const std::string log = ReadText(folder.File("full.log"));
    // The code STORE sets a failed commit apart from terminal errors, which carry QZR_E_ codes.
    EXPECT_NE(log.find("collect_failed terminal=t0 code=STORE"), std::string::npos) << log;
    // SQLite names a write past the limit an I/O error; a full disk, full.
    EXPECT_TRUE(log.find("I/O error") != std::string::npos || log.find("full") != std::string::npos) << log;
    // The erase may only follow a successful commit, so after the failed one all 3000 records must
    // still be on the terminal, and it must be enabled again.
    EXPECT_EQ(nlohmann::json::parse(terminals.Control("get 0 /generalLog/records")).size(), 3000u);
    EXPECT_EQ(terminals.Control("get 0 /enabled"), "true");

    Process roomy(Serve(config, {"--once"}), folder.File("serve.log"));
    // The same collect without the size limit shows that the failure left nothing behind that
    // blocks a later run: the records are stored, and only then erased.
    EXPECT_EQ(roomy.Wait(30s), 0);
    EXPECT_EQ(CountStored(store), 3000);
    EXPECT_EQ(nlohmann::json::parse(terminals.Control("get 0 /generalLog/records")).size(), 0u);
}

TEST(Serve, WatchPrintsRecordsAsTheServiceStoresThemWithTheirOffset) {
    Folder folder;
    Terminals terminals(folder, 2, EmptyState(0));
    const std::string store = folder.File("fleet.sqlite");
    const std::string config = folder.File("fleet.toml");
    // t1 keeps New York time, the rest Berlin's.
    WriteText(config,
              FleetFile(store, terminals.Ports(), "interval = \"50ms\"", {"", "time_zone = \"America/New_York\""}));
    Process service(Serve(config), folder.File("serve.log"));
    ASSERT_TRUE(WaitFor([&] { return CountStored(store) == 0; }, 10s));
    // The limit makes watch exit by itself after three records, so the Wait below returns without
    // a signal.
    Process watch({Program("qzr"), "watch", "--config", config, "--limit", "3"}, folder.File("watch.out"));
    // Gives watch time to start, so that the punches arrive while it is already running.
    SleepMs(300);
    ASSERT_TRUE(terminals.Punch(0, 7, "2024-01-15 08:00:00"));
    ASSERT_TRUE(terminals.Punch(0, 8, "2024-07-15 08:00:00"));
    ASSERT_TRUE(terminals.Punch(1, 9, "2024-07-15 08:00:00"));
    EXPECT_EQ(watch.Wait(15s), 0);
    std::istringstream lines(ReadText(folder.File("watch.out")));
    // Keyed by enroll number because records from two terminals may be printed in either order.
    // Since watch stops after three lines, a repeated record would leave fewer than three keys.
    std::map<int64_t, nlohmann::json> byEnroll;
    for (std::string line; std::getline(lines, line);) {
        const nlohmann::json j = nlohmann::json::parse(line);
        byEnroll[j.at("enroll").get<int64_t>()] = j;
    }
    ASSERT_EQ(byEnroll.size(), 3u);
    // The same local hour checks three offsets: 08:00 in Berlin is 07:00 UTC in January and 06:00
    // in July, while in New York it is 12:00 UTC in July.
    const struct {
        int64_t enroll;
        const char* terminal;
        const char* time;
        const char* utc;
    } cases[] = {
        {7, "t0", "2024-01-15T08:00:00+01:00", "2024-01-15T07:00:00Z"},
        {8, "t0", "2024-07-15T08:00:00+02:00", "2024-07-15T06:00:00Z"},
        {9, "t1", "2024-07-15T08:00:00-04:00", "2024-07-15T12:00:00Z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.enroll);
        const nlohmann::json& j = byEnroll[c.enroll];
        EXPECT_EQ(j.at("terminal"), c.terminal);
        EXPECT_EQ(j.at("log"), "attendance");
        EXPECT_EQ(j.at("time"), c.time);
        EXPECT_EQ(j.at("utc"), c.utc);
        EXPECT_EQ(j.at("collected").get<std::string>().back(), 'Z');
    }
    service.Signal(SIGTERM);
    EXPECT_EQ(service.Wait(10s), 0) << ReadText(folder.File("serve.log"));
}

// An HTTP endpoint that refuses its first `failFirst` requests with 500.
class Endpoint {
public:
    // The port stays 0 in the zeroed address, so the system picks a free one and getsockname reads
    // it back. The socket listens before the thread starts, so a client may connect as soon as the
    // constructor returns.
    explicit Endpoint(int failFirst) : failFirst_(failFirst) {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(listener_, 8);
        socklen_t len = sizeof a;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { Run(); });
    }
    ~Endpoint() {
        stop_ = true;
        // On Linux, shutting down a listening socket wakes a thread blocked in accept, which then
        // returns an error and ends Run. Without it the join below could wait forever.
        shutdown(listener_, SHUT_RDWR);
        close(listener_);
        thread_.join();
    }
    int Port() const { return port_; }
    // Record ids in the bodies that were answered 200, and how many requests.
    std::vector<int64_t> Accepted() {
        std::lock_guard<std::mutex> guard(lock_);
        return accepted_;
    }
    int Requests() {
        std::lock_guard<std::mutex> guard(lock_);
        return requests_;
    }

private:
    // Serves one connection at a time and one request on each, as the answers say "Connection:
    // close". Requests are therefore counted in the order they are accepted.
    void Run() {
        while (!stop_) {
            const int c = accept(listener_, nullptr, nullptr);
            if (c < 0) return;
            std::string in;
            char buf[4096];
            size_t bodyAt = std::string::npos, length = 0;
            while (true) {
                const ssize_t n = recv(c, buf, sizeof buf, 0);
                if (n <= 0) break;
                in.append(buf, static_cast<size_t>(n));
                // A request may arrive in several pieces, so the search for the blank line runs
                // over everything received so far, until it is found. Adding 4 skips "\r\n\r\n",
                // which puts bodyAt on the first byte of the body.
                if (bodyAt == std::string::npos && (bodyAt = in.find("\r\n\r\n")) != std::string::npos) {
                    bodyAt += 4;
                    const size_t h = in.find("Content-Length: ");
                    // "Content-Length: " is 16 characters long, so the number starts at h + 16.
                    // Without that header the length is 0 and the request counts as complete once
                    // its headers have arrived.
                    length = h == std::string::npos ? 0 : std::stoul(in.substr(h + 16));
                }
                if (bodyAt != std::string::npos && in.size() >= bodyAt + length) break;
            }
            bool ok;
            {
                std::lock_guard<std::mutex> guard(lock_);
                // Counts first, then compares: with failFirst 2, requests 1 and 2 get 500 and the
                // third is the first to get 200. The ids of refused requests are not recorded.
                ok = ++requests_ > failFirst_;
                if (ok && bodyAt != std::string::npos) {
                    const nlohmann::json body = nlohmann::json::parse(in.substr(bodyAt));
                    for (const auto& r : body.at("records")) accepted_.push_back(r.at("id").get<int64_t>());
                }
            }
            const std::string answer = ok ? "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"
                                          : "HTTP/1.1 500 Oops\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            // MSG_NOSIGNAL turns a connection the peer has already closed into an error return.
            // Otherwise SIGPIPE would end the whole test process.
            send(c, answer.data(), answer.size(), MSG_NOSIGNAL);
            close(c);
        }
    }

    int failFirst_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex lock_;
    int requests_ = 0;
    std::vector<int64_t> accepted_;
    std::thread thread_;
};

TEST(Serve, AWebhookGetsEveryRecordAfterRetriesAndKeepsItsCursorAcrossRestarts) {
    Folder folder;
    Endpoint endpoint(2);
    Terminals terminals(folder, 2, EmptyState(0));
    // Even numbers go to t0 and odd ones to t1, three punches each, all in place before the
    // service starts.
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(terminals.Punch(i % 2, 100 + i, PunchTime(i)));
    const std::string store = folder.File("fleet.sqlite");
    const std::string config = folder.File("fleet.toml");
    // The webhook table follows the last terminal. A batch of 4 means six records need at least
    // two accepted requests, so the cursor has to advance between batches.
    WriteText(config, FleetFile(store, terminals.Ports(), "interval = \"100ms\"") +
                          fmt::format("[[webhook]]\nurl = \"http://127.0.0.1:{}/punches?token=secret\"\nbatch = 4\n"
                                      "retry_initial = \"50ms\"\n",
                                      endpoint.Port()));
    {
        Process service(Serve(config), folder.File("serve.log"));
        EXPECT_TRUE(WaitFor([&] { return endpoint.Accepted().size() >= 6; }, 15s))
            << ReadText(folder.File("serve.log"));
        service.Signal(SIGTERM);
        EXPECT_EQ(service.Wait(10s), 0) << ReadText(folder.File("serve.log"));
    }
    std::vector<int64_t> ids = endpoint.Accepted();
    // A set ignores order and repeats: this part only requires that each of the six ids arrived.
    // The request count after the restart is the stricter check.
    EXPECT_EQ(std::set<int64_t>(ids.begin(), ids.end()), (std::set<int64_t>{1, 2, 3, 4, 5, 6}));
    const std::string log = ReadText(folder.File("serve.log"));
    EXPECT_NE(log.find("webhook_failed url=http://127.0.0.1:"), std::string::npos) << log;
    // The URL's query carries a token, so the failure must be logged without it.
    EXPECT_EQ(log.find("secret"), std::string::npos) << log;

    // Restarted: the acknowledged records are not sent again; a new one is.
    const int before = endpoint.Requests();
    ASSERT_TRUE(terminals.Punch(0, 200, PunchTime(50)));
    Process service(Serve(config), folder.File("serve.log"));
    EXPECT_TRUE(WaitFor([&] { return endpoint.Accepted().size() >= 7; }, 15s));
    service.Signal(SIGTERM);
    EXPECT_EQ(service.Wait(10s), 0) << ReadText(folder.File("serve.log"));
    // One new record fits in one batch, and the endpoint is past its refusals, so exactly one more
    // request is expected. Sending acknowledged records again in a batch of their own would raise
    // the count.
    EXPECT_EQ(endpoint.Requests(), before + 1);
    EXPECT_EQ(endpoint.Accepted().back(), 7);
}

TEST(Serve, NearLiveModeCollectsANewPunchWithinItsPaceAndTheClockIsSet) {
    Folder folder;
    nlohmann::json state = nlohmann::json::parse(EmptyState(0));
    state["clock"] = "2020-01-01 00:00:00";  // years behind
    Terminals terminals(folder, 1, state.dump());
    const std::string store = folder.File("fleet.sqlite");
    const std::string config = folder.File("fleet.toml");
    // With an interval of one hour, a punch made after the first round can only reach the store
    // within seconds through the 100 ms watch.
    WriteText(config, FleetFile(store, terminals.Ports(),
                                "interval = \"1h\"\nwatch = \"100ms\"\nsync_clock_when_drift_over = \"30s\""));
    Process service(Serve(config), folder.File("serve.log"));
    // Waits for the first round to be logged, so that the punch below cannot be picked up by that
    // round instead of the watch.
    ASSERT_TRUE(
        WaitFor([&] { return ReadText(folder.File("serve.log")).find("collected") != std::string::npos; }, 10s));
    const auto punched = std::chrono::steady_clock::now();
    ASSERT_TRUE(terminals.Punch(0, 5, "2024-03-01 10:00:00"));
    EXPECT_TRUE(WaitFor([&] { return CountStored(store) == 1; }, 5s));
    // The pace is 100 ms; a generous margin for a loaded machine, far below
    // the hour of the interval.
    EXPECT_LT(std::chrono::steady_clock::now() - punched, 3s);
    service.Signal(SIGTERM);
    EXPECT_EQ(service.Wait(10s), 0) << ReadText(folder.File("serve.log"));
    const std::string log = ReadText(folder.File("serve.log"));
    EXPECT_NE(log.find("clock_set terminal=t0"), std::string::npos) << log;
    // Set: the terminal's clock is this year's now, and the status says so.
    EXPECT_EQ(terminals.Control("get 0 /clock").substr(1, 4), UtcNow().substr(0, 4));
    const SqlResult s = OpenStore(store)->Run("SELECT drift_seconds FROM terminals WHERE name = 't0'");
    // The drift may have either sign, so its absolute value is checked, against the same 30 s that
    // the fleet file sets as the limit.
    EXPECT_LT(std::abs(s.Int(0, 0)), 30);
}

}  // namespace
}  // namespace qzr::fleet::test
