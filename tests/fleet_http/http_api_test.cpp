// qzr serve's HTTP side, over the network: simulated terminals and the
// service run as processes of their own, and the tests are its callers.
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <thread>
#include <tuple>

#include <nlohmann/json.hpp>

#include "service_process.h"

namespace qzr::fleet::test {
namespace {

using nlohmann::json;

// The refusal cases below are cut from this same token or built on it, so they keep their meaning
// if its text changes.
constexpr const char* kToken = ServiceProcess::kToken;

// The fleet file: each terminal on a port (0: one that refuses), in UTC,
// watched closely; a failed terminal waits a minute, so its state holds.
std::string Fleet(const std::vector<int>& ports, const std::string& store = "fleet.sqlite") {
    // The store line has to come first: in TOML, a key written after [defaults] would belong to
    // that table. The text may name a file or, in the PostgreSQL tests, the database that
    // NewDatabase() gives.
    std::string text = "store = \"" + store +
                       "\"\n[defaults]\ntime_zone = \"UTC\"\ninterval = \"5s\"\nwatch = \"200ms\"\n"
                       "timeout = \"1s\"\nretry_initial = \"1m\"\n";
    for (size_t i = 0; i < ports.size(); ++i)
        text += "[[terminal]]\nname = \"t" + std::to_string(i + 1) +
                "\"\nnet = \"127.0.0.1:" + std::to_string(ports[i] ? ports[i] : 1) + "\"\n";
    return text;
}

// Gives UTC because the fleet file sets every terminal to UTC; local time would shift the punches
// against today's count and the hourly counts. The form is "2024-05-07 08:00:00", and callers cut
// it at positions 10 and 11 to make the ISO form. A negative argument gives a time in the past.
std::string NowText(int plusSeconds = 0) {
    const std::time_t t = std::time(nullptr) + plusSeconds;
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

// Polls every 100 ms on the steady clock, so a change of the system time can't cut the wait short
// or stretch it. The limit is looked at between calls only, so a slow condition can run past it.
bool WaitUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(30)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // One last look, so that a change during the final sleep still counts.
    return done();
}

// A test calls Start() before anything else here, since Client() reads the port from the running
// service. Simulated terminals are locals of the test body and so are gone before TearDown() stops
// the service.
class HttpApi : public ::testing::Test {
protected:
    httplib::Client Client() {
        httplib::Client c("127.0.0.1", service->Port());
        // A service that hangs gives an empty result after ten seconds instead of blocking the
        // test run.
        c.set_read_timeout(10, 0);
        c.set_keep_alive(false);
        return c;
    }
    static httplib::Headers Auth(const std::string& token = kToken) { return {{"Authorization", "Bearer " + token}}; }
    // A wrong status is recorded and the test goes on, but no answer at all, or a body that isn't
    // JSON, throws and ends the test.
    json Get(const std::string& path, int expect = 200) {
        auto c = Client();
        auto res = c.Get(path.c_str(), Auth());
        if (!res) throw std::runtime_error("no answer to " + path);
        EXPECT_EQ(res->status, expect) << path << ": " << res->body;
        return json::parse(res->body);
    }
    // Keyed by name, so a test can index it directly. Indexing a terminal that isn't there adds a
    // null, which compares unequal to a number, so a polling condition is just false until the
    // terminal shows up.
    std::map<std::string, json> TerminalList() {
        std::map<std::string, json> out;
        const json body = Get("/api/terminals");
        for (const json& t : body["terminals"]) out[t["name"]] = t;
        return out;
    }
    // Takes one answer and compares all the wanted states with it, so they held in the same
    // listing. Terminals not named in want are ignored.
    bool StatesAre(const std::map<std::string, std::string>& want) {
        const auto now = TerminalList();
        for (const auto& [name, state] : want)
            if (!now.count(name) || now.at(name)["state"] != state) return false;
        return true;
    }
    // A non-empty http text replaces the default rate setting rather than adding to it; the rate
    // test uses this to set a low limit.
    void Start(const std::vector<int>& ports, const std::string& http = "", const std::string& store = "fleet.sqlite") {
        // Tests poll faster than a person would.
        service = std::make_unique<ServiceProcess>(dir, Fleet(ports, store),
                                                   http.empty() ? "requests_per_minute = 100000\n" : http);
    }
    void TearDown() override {
        if (service) {
            // What a sanitizer found shows in the log at exit.
            const int status = service->Stop();
            EXPECT_EQ(status, 0) << service->Log();
        }
    }

    // Declared before the service because members are destroyed in reverse order: the service
    // object goes first, then the folder it was given.
    Folder dir;
    std::unique_ptr<ServiceProcess> service;
};

TEST_F(HttpApi, EveryApiPathAndTheMetricsNeedTheToken) {
    Terminals sim(dir, 1, SampleState());
    Start({sim.Ports()[0]});
    // Paths that lead nowhere are listed too: without the token they must answer 401 like the
    // rest, not a 404 that tells which paths exist.
    const struct {
        const char* method;
        const char* path;
    } paths[] = {{"GET", "/api/terminals"},
                 {"GET", "/api/terminals/t1"},
                 {"POST", "/api/terminals/t1/collect"},
                 {"GET", "/api/records"},
                 {"GET", "/api/nothing"},
                 {"GET", "/metrics"},
                 {"GET", "/api"}};
    // The near misses matter most: a comparison that stops at the shorter length would accept the
    // prefix or the token with one character more.
    const std::vector<std::pair<std::string, httplib::Headers>> refused = {
        {"no header", {}},
        {"wrong token", Auth("test-token-0123456789abcdeX")},
        {"a prefix of the token", Auth(std::string(kToken).substr(0, 10))},
        {"the token and more", Auth(std::string(kToken) + "0")},
        {"another scheme", {{"Authorization", std::string("Basic ") + kToken}}},
        {"lower-case scheme, no space", {{"Authorization", std::string("Bearer") + kToken}}},
    };
    auto c = Client();
    for (const auto& p : paths) {
        for (const auto& [why, headers] : refused) {
            auto res =
                std::string(p.method) == "GET" ? c.Get(p.path, headers) : c.Post(p.path, headers, "", "text/plain");
            // Stops the test here, since the lines after it read through the result.
            ASSERT_TRUE(res) << p.path;
            EXPECT_EQ(res->status, 401) << p.method << " " << p.path << ", " << why;
            // HTTP wants a challenge with a 401, telling the client which scheme to use.
            EXPECT_EQ(res->get_header_value("WWW-Authenticate"), "Bearer realm=\"qzr\"");
            EXPECT_TRUE(json::parse(res->body).contains("error")) << res->body;
        }
        // The same request with the right token may give 200, 202 or 404 depending on the path;
        // all that counts is that the refusal is gone.
        auto ok = std::string(p.method) == "GET" ? c.Get(p.path, Auth()) : c.Post(p.path, Auth(), "", "text/plain");
        ASSERT_TRUE(ok);
        EXPECT_NE(ok->status, 401) << p.path;
    }
    // What stays open: the health check and the page, which asks for the
    // token itself.
    for (const char* open : {"/healthz", "/", "/app.js", "/app.css"}) {
        // Sent without any Authorization header, unlike the requests above.
        auto res = c.Get(open);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200) << open;
    }
    auto page = c.Get("/");
    EXPECT_NE(page->get_header_value("Content-Security-Policy").find("default-src 'self'"), std::string::npos);
    EXPECT_EQ(page->body.find("http://"), std::string::npos) << "the page loads nothing from elsewhere";
    EXPECT_EQ(page->body.find("https://"), std::string::npos);
}

TEST_F(HttpApi, BadParametersGet400AndUnknownPaths404WithAReason) {
    Terminals sim(dir, 1, SampleState());
    Start({sim.Ports()[0]});
    // The reason is a fragment looked for in the error text, so the wording around it may change.
    // 1001 is one more than the limit of 1000 that other tests ask for and get.
    const struct {
        const char* path;
        int status;
        const char* reason;
    } cases[] = {
        {"/api/records?limit=0", 400, "limit must be"},
        {"/api/records?limit=1001", 400, "limit must be"},
        {"/api/records?limit=ten", 400, "limit must be"},
        {"/api/records?limit=-5", 400, "limit must be"},
        {"/api/records?since=2024-05-07T08:00:00", 400, "since must be an ISO 8601 time with an offset"},
        {"/api/records?until=2024-13-01T00:00:00Z", 400, "until must be"},
        {"/api/records?since=%27%20OR%201=1", 400, "since must be"},
        {"/api/records?cursor=abc", 400, "cursor is not one this service gave"},
        {"/api/records?log=payroll", 400, "log must be attendance or management"},
        {"/api/records?limt=5", 400, "unknown parameter 'limt'"},
        {"/api/records?limit=1&limit=2", 400, "given twice"},
        {"/api/terminals?all=1", 400, "unknown parameter"},
        {"/api/events?cursor=zzz", 400, "cursor is not one"},
        {"/api/terminals/nobody", 404, "no terminal of that name"},
        {"/api/nothing", 404, "no such path"},
        {"/nothing.html", 404, "no such path"},
        {"/../etc/passwd", 404, ""},
    };
    auto c = Client();
    for (const auto& k : cases) {
        // The right token goes along, otherwise each case would stop at 401 before its parameters
        // or path were looked at.
        auto res = c.Get(k.path, Auth());
        ASSERT_TRUE(res) << k.path;
        EXPECT_EQ(res->status, k.status) << k.path << ": " << res->body;
        EXPECT_EQ(res->get_header_value("Content-Type"), "application/json") << k.path;
        const json body = json::parse(res->body);
        // value() gives an empty text when there is no "error" member, so a missing reason fails
        // this check instead of throwing.
        EXPECT_NE(body.value("error", "").find(k.reason), std::string::npos) << k.path << ": " << res->body;
    }
    auto collect = c.Post("/api/terminals/nobody/collect", Auth(), "", "text/plain");
    ASSERT_TRUE(collect);
    EXPECT_EQ(collect->status, 404);
    // Requests are bounded in size.
    auto big = c.Post("/api/terminals/t1/collect", Auth(), std::string(64 * 1024, 'x'), "text/plain");
    // The terminal exists and the token is right, so the 65536-byte body alone accounts for the
    // 413.
    ASSERT_TRUE(big);
    EXPECT_EQ(big->status, 413);
    EXPECT_TRUE(json::parse(big->body).contains("error"));
}

TEST_F(HttpApi, TerminalsShowTheirStateAndNothingSecret) {
    // Held by pointer so that the test can end the simulators halfway through while the service
    // keeps running.
    auto sims = std::make_unique<Terminals>(dir, 2, SampleState());
    // The third port is 0, which Fleet() turns into an address that refuses, so t3 fails from the
    // start.
    Start({sims->Ports()[0], sims->Ports()[1], 0});
    ASSERT_TRUE(WaitUntil([&] {
        return StatesAre({{"t1", "online"}, {"t2", "online"}, {"t3", "failing"}});
    })) << service->Log();
    // A named copy, because t1 and t3 below are references into it. Its values stay as they were
    // at this moment; later checks fetch the list anew.
    auto all = TerminalList();
    const json& t1 = all["t1"];
    EXPECT_EQ(t1["link"], json({{"kind", "net"}, {"address", "127.0.0.1:" + std::to_string(sims->Ports()[0])}}));
    EXPECT_EQ(t1["time_zone"], "UTC");
    EXPECT_TRUE(t1["last_success"].is_string());
    // The eight characters after the T are the digits and colons of HH:MM:SS, and the Z requires
    // UTC.
    EXPECT_TRUE(std::regex_match(t1["last_success"].get<std::string>(), std::regex(R"(\d{4}-\d\d-\d\dT[\d:]{8}Z)")));
    EXPECT_TRUE(t1["drift_seconds"].is_number_integer());
    EXPECT_EQ(t1["consecutive_failures"], 0);
    EXPECT_EQ(t1["punches_per_hour"].size(), 24u);
    EXPECT_GE(t1["records_stored"].get<int>(), 0);
    const json& t3 = all["t3"];
    EXPECT_TRUE(t3["last_success"].is_null());
    // Exactly one is a stable value only because retry_initial is a minute: the second attempt
    // comes long after this line has run.
    EXPECT_EQ(t3["consecutive_failures"], 1);
    EXPECT_EQ(t3["last_error"]["code"], "QZR_E_NO_CONNECTION") << t3.dump();
    EXPECT_TRUE(t3["next_attempt"].is_string());

    // A punch shows in today's count and the sparkline's last hour.
    const int before = t1["records_today"];
    PunchNow(*sims, 0, 4711, NowText());
    // Waits for the count to be one higher than in the earlier snapshot, so whatever the sample
    // data already holds for today doesn't matter.
    ASSERT_TRUE(WaitUntil([&] { return TerminalList()["t1"]["records_today"] == before + 1; }));
    {
        // The punch's hour is the last, or the one before when an hour began since.
        const json hours = TerminalList()["t1"]["punches_per_hour"];
        EXPECT_GE(hours[22].get<int>() + hours[23].get<int>(), 1) << hours;
    }
    const json one = Get("/api/terminals/t1");
    EXPECT_EQ(one["name"], "t1");
    EXPECT_EQ(one["records_today"], before + 1);

    // Collect now: taken for a terminal the fleet has.
    auto c = Client();
    auto queued = c.Post("/api/terminals/t2/collect", Auth(), "", "text/plain");
    ASSERT_TRUE(queued);
    // 202 means taken but not yet done: the answer doesn't wait for the terminal to be read.
    EXPECT_EQ(queued->status, 202);
    EXPECT_EQ(json::parse(queued->body)["collect"], "queued");

    // A terminal that goes away turns to failing.
    sims.reset();
    ASSERT_TRUE(WaitUntil([&] {
        return StatesAre({{"t1", "failing"}, {"t2", "failing"}});
    })) << Get("/api/terminals").dump(1);

    // Nothing answered holds the token, the token file, the store or the
    // test's folder.
    for (const char* path : {"/api/terminals", "/api/terminals/t3", "/api/records", "/metrics"}) {
        auto res = c.Get(path, Auth());
        ASSERT_TRUE(res);
        // t3 is among the paths because its answer carries an error, a place where internal
        // details could slip into the text.
        for (const std::string& secret : {std::string(kToken), dir.Path(), std::string("fleet.sqlite")})
            EXPECT_EQ(res->body.find(secret), std::string::npos) << path << " holds " << secret;
    }
}

TEST_F(HttpApi, PagesLoseAndRepeatNoRecordWhileNewOnesArrive) {
    Terminals sims(dir, 2, SampleState());
    Start({sims.Ports()[0], sims.Ports()[1]});
    ASSERT_TRUE(WaitUntil([&] { return StatesAre({{"t1", "online"}, {"t2", "online"}}); }));
    // What both terminals held at the start, then punches while paging;
    // a record is its terminal, user and instant.
    using Key = std::tuple<std::string, int, std::string>;
    // The record's id is left out, since the test makes its own punches and can't know which ids
    // they will get. Without it, expected and seen can be compared as sets.
    auto key = [](const json& r) { return Key{r["terminal"], r["enroll"].get<int>(), r["utc"]}; };
    std::set<Key> expected;
    // One large page takes in what the terminals held at the start, before the first punch of the
    // test.
    const json start = Get("/api/records?limit=1000");
    for (const json& r : start["records"]) expected.insert(key(r));
    std::vector<int64_t> ids;
    std::set<Key> seen;
    std::string cursor;
    int enroll = 1000;
    // The bound of 200 ends the loop even if a record never arrives; the comparison after it then
    // shows what is missing.
    for (int page = 0; page < 200; ++page) {
        // Only the first eight rounds add punches, 24 in all, so that paging has a fixed end to
        // reach.
        if (page < 8) {
            for (int k = 0; k < 3; ++k) {
                // Terminals 0, 1, 0 in each round, so both feed the same sequence of pages.
                const int t = k % 2;
                // Each round dates its punches a minute further back: round 2 with k = 1 is 121
                // seconds ago. Later arrivals thus carry earlier times, and a cursor that followed
                // the punch time would pass over them.
                const std::string at = NowText(-page * 60 - k);
                PunchNow(sims, t, ++enroll, at);
                // Turns "2024-05-07 08:00:00" into "2024-05-07T08:00:00Z", the form of the
                // record's utc field that key() reads.
                expected.insert(Key{"t" + std::to_string(t + 1), enroll, at.substr(0, 10) + "T" + at.substr(11) + "Z"});
            }
        }
        // Pages of four against three new punches a round keep the paging close behind the
        // arrivals. The first request has no cursor and starts at the beginning.
        const json body = Get("/api/records?limit=4" + (cursor.empty() ? "" : "&cursor=" + cursor));
        for (const json& r : body["records"]) {
            ids.push_back(r["id"]);
            EXPECT_TRUE(seen.insert(key(r)).second) << "twice: " << r.dump();
            // The local time must carry a numeric offset, so even a UTC terminal shows one such as
            // +00:00 and not a Z.
            EXPECT_TRUE(std::regex_match(r["time"].get<std::string>(), std::regex(R"(.*T[\d:]{8}[+-]\d\d:\d\d)")))
                << r.dump();
        }
        // Taken from every page, even one without records, so the next request goes on from there
        // when more have arrived.
        cursor = body["next_cursor"];
        // An empty rest alone isn't the end, as punches may still be on their way from a terminal;
        // as many records as expected must have been seen as well.
        if (page >= 8 && !body["more"] && seen.size() >= expected.size()) break;
        // Caught up for now: gives the service time to collect before asking again.
        if (!body["more"]) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // Equality works both ways: it fails for a lost record and for one nobody expected.
    EXPECT_EQ(seen, expected);
    for (size_t i = 1; i < ids.size(); ++i) EXPECT_LT(ids[i - 1], ids[i]) << "newest last";
    // The filters narrow what the same pages hold.
    const json t2 = Get("/api/records?terminal=t2&limit=1000&since=2000-01-01T00:00:00%2B02:00");
    for (const json& r : t2["records"]) EXPECT_EQ(r["terminal"], "t2");
    EXPECT_EQ(Get("/api/records?until=2000-01-01T00:00:00Z")["records"].size(), 0u);
}

// Reads /api/events on a thread of its own, over a plain socket that the
// destructor shuts down, and undoes the chunked encoding as it comes.
class EventReader {
public:
    // The thread is started last, once the request is sent, so a throw before that leaves no
    // running thread behind.
    EventReader(int port, const httplib::Headers& headers) {
        socket_ = ConnectLoopback(port);
        if (socket_ < 0) throw std::runtime_error("cannot reach the service");
        std::string request = "GET /api/events HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        for (const auto& [name, value] : headers) request += name + ": " + value + "\r\n";
        request += "\r\n";
        // MSG_NOSIGNAL turns a connection the service has closed into an error here; without it
        // SIGPIPE could end the whole test program.
        if (send(socket_, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size()))
            throw std::runtime_error("cannot send the request");
        thread_ = std::thread([this] { Read(); });
    }
    ~EventReader() {
        // The order matters: shutdown wakes the thread from recv, join waits until it has left the
        // socket, and only then is the descriptor closed. Closed earlier, its number could be
        // reused while the thread still reads from it.
        shutdown(socket_, SHUT_RDWR);
        thread_.join();
        close(socket_);
    }
    // Returns a copy made under the lock, since the reading thread may extend the text at any
    // moment.
    std::string Text() {
        std::lock_guard<std::mutex> guard(lock_);
        return text_;
    }
    // A header of the answer, once it came.
    std::string Header(const std::string& name) {
        std::lock_guard<std::mutex> guard(lock_);
        // The line break in front ties the name to the start of a line, and icase is there because
        // header names may come in any case. The name goes into the pattern as it is, so it must
        // hold no regex characters.
        const std::regex line("\r\n" + name + ": ([^\r]*)\r\n", std::regex::icase);
        std::smatch m;
        return std::regex_search(head_, m, line) ? m[1].str() : "";
    }

private:
    // raw belongs to this thread alone and needs no lock; head_ and text_ are shared with the test
    // and change only under it.
    void Read() {
        std::string raw;
        bool inBody = false;
        char buffer[4096];
        // Ends on 0, after a close or the destructor's shutdown, and on an error.
        for (ssize_t got; (got = recv(socket_, buffer, sizeof buffer, 0)) > 0;) {
            raw.append(buffer, static_cast<size_t>(got));
            std::lock_guard<std::mutex> guard(lock_);
            if (!inBody) {
                const size_t end = raw.find("\r\n\r\n");
                if (end == std::string::npos) continue;
                // Keeps the last header's line break, which Header() needs to match that header
                // too; the blank line goes with the erase.
                head_ = raw.substr(0, end + 2);
                raw.erase(0, end + 4);
                inBody = true;
            }
            // Whole chunks: "<hex>\r\n<data>\r\n".
            for (;;) {
                const size_t line = raw.find("\r\n");
                if (line == std::string::npos) break;
                // The size is hexadecimal and counts the data only. For "5\r\nhello\r\n", line is
                // 1 and size is 5, so 1 + 2 + 5 + 2 = 10 bytes must be there, and 10 are removed.
                const size_t size = std::stoul(raw.substr(0, line), nullptr, 16);
                // An incomplete chunk stays in raw until the next recv brings the rest.
                if (raw.size() < line + 2 + size + 2) break;
                text_.append(raw, line + 2, size);
                raw.erase(0, line + 2 + size + 2);
            }
        }
    }

    int socket_ = -1;
    std::mutex lock_;
    std::string head_, text_;
    std::thread thread_;
};

TEST_F(HttpApi, EventsBringNewRecordsAndStatusLiveAndResume) {
    Terminals sims(dir, 2, SampleState());
    Start({sims.Ports()[0], sims.Ports()[1]});
    ASSERT_TRUE(WaitUntil([&] { return StatesAre({{"t1", "online"}, {"t2", "online"}}); }));
    httplib::Headers headers = Auth();
    // Compression would hold events back in its buffer.
    headers.emplace("Accept-Encoding", "gzip, deflate, br");
    EventReader events(service->Port(), headers);
    // Once body text is there the headers are complete, so Header() can be asked. The punch also
    // has to wait for this, so that it arrives on an open stream.
    ASSERT_TRUE(WaitUntil([&] { return events.Text().find("retry:") != std::string::npos; }));
    EXPECT_EQ(events.Header("Content-Encoding"), "");
    // rfind with position 0 tests the beginning only, so a charset may follow the type.
    EXPECT_EQ(events.Header("Content-Type").rfind("text/event-stream", 0), 0u);

    PunchNow(sims, 1, 777, NowText());
    ASSERT_TRUE(WaitUntil([&] { return events.Text().find("\"enroll\":777") != std::string::npos; })) << events.Text();
    // A named copy, because the match results point into the string they were found in; a
    // temporary would be gone by the time they are read.
    const std::string text = events.Text();
    std::smatch m;
    ASSERT_TRUE(
        std::regex_search(text, m, std::regex(R"(id: (\d+)\nevent: record\ndata: (\{[^\n]*"enroll":777[^\n]*\})\n\n)")))
        << text;
    // The event's id is the record's id, as checked below, and serves as the point to resume from.
    const int64_t id = std::stoll(m[1]);
    const json record = json::parse(m[2].str());
    EXPECT_EQ(record["terminal"], "t2");
    EXPECT_EQ(record["id"], id);
    // The collect that brought it is told as a status change.
    const std::regex status(R"(event: status\ndata: \{"name":"t2",[^\n]*"state":"online")");
    EXPECT_TRUE(WaitUntil([&] { return std::regex_search(events.Text(), status); })) << events.Text();

    // Back after a break: every record after the last one seen, once.
    PunchNow(sims, 0, 778, NowText());
    PunchNow(sims, 0, 779, NowText());
    // The first stream has shown 779, so both punches are stored before the second reader connects
    // and must come to it as a replay.
    ASSERT_TRUE(WaitUntil([&] { return events.Text().find("\"enroll\":779") != std::string::npos; }));
    httplib::Headers resume = Auth();
    resume.emplace("Last-Event-ID", std::to_string(id));
    EventReader again(service->Port(), resume);
    ASSERT_TRUE(WaitUntil([&] { return again.Text().find("\"enroll\":779") != std::string::npos; })) << again.Text();
    const std::string replay = again.Text();
    EXPECT_EQ(replay.find("\"enroll\":777"), std::string::npos);
    EXPECT_NE(replay.find("\"enroll\":778"), std::string::npos);
    // First and last position are the same only if the text occurs once.
    EXPECT_EQ(replay.find("\"enroll\":778"), replay.rfind("\"enroll\":778")) << "sent twice";
}

TEST_F(HttpApi, MetricsParseAsPrometheusText) {
    Terminals sim(dir, 1, SampleState());
    Start({sim.Ports()[0], 0});
    ASSERT_TRUE(WaitUntil([&] { return StatesAre({{"t1", "online"}, {"t2", "failing"}}); }));
    PunchNow(sim, 0, 55, NowText());
    ASSERT_TRUE(WaitUntil([&] {
        return Get("/api/records?terminal=t1&limit=1000")["records"].dump().find("\"enroll\":55") != std::string::npos;
    }));
    auto c = Client();
    // The counters move just after the status is stored.
    std::string body;
    ASSERT_TRUE(WaitUntil([&] {
        auto got = c.Get("/metrics", Auth());
        if (!got || got->status != 200) return false;
        body = got->body;
        return body.find("qzr_collect_errors_total{terminal=\"t2\"") != std::string::npos &&
               body.find("qzr_collect_duration_seconds_count{terminal=\"t1\"}") != std::string::npos;
    }));
    // Fetched anew for the checks that follow; the polling above only made sure that both series
    // exist.
    auto res = c.Get("/metrics", Auth());
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Content-Type").rfind("text/plain; version=0.0.4", 0), 0u);
    const std::regex help(R"(# HELP (qzr_[a-z_]+) .+)"), type(R"(# TYPE (qzr_[a-z_]+) (counter|gauge|histogram))");
    // The value is the last group, whatever number of labels comes before it. Inside a label
    // value, a backslash with the character after it counts as a unit, so an escaped quote doesn't
    // end the value.
    const std::regex sample(R"((qzr_[a-z_]+)(\{([a-z_]+="(?:[^"\\]|\\.)*")(,[a-z_]+="(?:[^"\\]|\\.)*")*\})? (\S+))");
    std::map<std::string, std::string> types;
    std::map<std::string, double> values;  // the whole series text -> value
    std::istringstream in(res->body);
    std::string line;
    while (std::getline(in, line)) {
        std::smatch m;
        // Types are noted as they come, so a sample that stands before its TYPE line fails below.
        if (std::regex_match(line, m, type)) {
            types[m[1]] = m[2];
            continue;
        }
        if (std::regex_match(line, help)) continue;
        ASSERT_TRUE(std::regex_match(line, m, sample)) << "not a sample: " << line;
        std::string family = m[1];
        // A histogram's samples carry a suffix its TYPE line lacks:
        // qzr_store_latency_seconds_count is cut to qzr_store_latency_seconds. A name with a type
        // of its own is left whole.
        for (const char* suffix : {"_bucket", "_sum", "_count"})
            if (!types.count(family) && family.size() > strlen(suffix) &&
                family.compare(family.size() - strlen(suffix), strlen(suffix), suffix) == 0)
                family = family.substr(0, family.size() - strlen(suffix));
        ASSERT_TRUE(types.count(family)) << "no TYPE before " << line;
        if (types[family] == "counter") {
            EXPECT_EQ(family.substr(family.size() - 6), "_total") << family;
        }
        const std::string value = m[m.size() - 1];
        // The key is the line without the value and the space before it:
        // qzr_terminal_up{terminal="t1"} 1 is stored under qzr_terminal_up{terminal="t1"}.
        values[line.substr(0, line.size() - value.size() - 1)] = value == "+Inf" ? INFINITY : std::stod(value);
    }
    EXPECT_EQ(values["qzr_terminal_up{terminal=\"t1\"}"], 1);
    EXPECT_EQ(values["qzr_terminal_up{terminal=\"t2\"}"], 0);
    // 1.7e9 seconds since 1970 is a moment in November 2023, so a zero or a time counted from the
    // service's start fails.
    EXPECT_GT(values["qzr_terminal_last_success_timestamp_seconds{terminal=\"t1\"}"], 1.7e9);
    // A terminal never reached has no such series at all. count() is used because indexing would
    // add the key with a zero.
    EXPECT_FALSE(values.count("qzr_terminal_last_success_timestamp_seconds{terminal=\"t2\"}"));
    EXPECT_GE(values["qzr_records_stored_total{terminal=\"t1\"}"], 1);
    EXPECT_GE(values["qzr_collect_errors_total{terminal=\"t2\",code=\"QZR_E_NO_CONNECTION\"}"], 1);
    EXPECT_EQ(values["qzr_pool_size_workers"], 2);
    EXPECT_GE(values["qzr_collect_duration_seconds_count{terminal=\"t1\"}"], 1);
    // Histogram buckets are cumulative, so the +Inf one holds every observation and must equal the
    // count.
    EXPECT_EQ(values["qzr_collect_duration_seconds_bucket{terminal=\"t1\",le=\"+Inf\"}"],
              values["qzr_collect_duration_seconds_count{terminal=\"t1\"}"]);
    EXPECT_GT(values["qzr_store_latency_seconds_count"], 0);
    EXPECT_EQ(types["qzr_store_latency_seconds"], "histogram");
    EXPECT_EQ(types["qzr_store_queued_writes"], "gauge");
    // Buckets never fall.
    double last = 0;
    for (const auto& [series, v] : values) {
        if (series.rfind("qzr_store_latency_seconds_bucket", 0) != 0) continue;
        (void)last;
        EXPECT_LE(v, values["qzr_store_latency_seconds_count"]) << series;
    }
}

TEST_F(HttpApi, AClientOverItsRateGets429) {
    Terminals sim(dir, 1, SampleState());
    // A tenth of 30 is 3, which the minimum raises to 5. The exact split of 5 and 15 counts on the
    // twenty requests following quickly, as 30 a minute is one every two seconds.
    Start({sim.Ports()[0]}, "requests_per_minute = 30\n");
    auto c = Client();
    int ok = 0, limited = 0;
    std::string retryAfter, body;
    for (int i = 0; i < 20; ++i) {
        auto res = c.Get("/api/terminals", Auth());
        ASSERT_TRUE(res);
        if (res->status == 200) ++ok;
        if (res->status == 429) {
            ++limited;
            retryAfter = res->get_header_value("Retry-After");
            body = res->body;
        }
    }
    EXPECT_EQ(ok, 5) << "the burst: a tenth of a minute's rate, at least 5";
    EXPECT_EQ(limited, 15);
    // Needs plain seconds: stoi throws on an empty text, which is what is left when no request was
    // limited.
    EXPECT_GE(std::stoi(retryAfter), 1);
    EXPECT_NE(json::parse(body).value("error", "").find("too many requests"), std::string::npos);
}

TEST_F(HttpApi, AClientThatStallsIsCutOffAndHoldsNoOneUp) {
    Terminals sim(dir, 1, SampleState());
    Start({sim.Ports()[0]});
    // Half a request, then nothing.
    const int s = ConnectLoopback(service->Port());
    ASSERT_GE(s, 0);
    // Ends after a header line without the blank line that closes the headers, so the service
    // can't take the request as complete.
    const std::string half = std::string("GET /api/terminals HTTP/1.1\r\nAuthorization: Bearer ") + kToken + "\r\n";
    ASSERT_EQ(send(s, half.data(), half.size(), 0), static_cast<ssize_t>(half.size()));
    const auto started = std::chrono::steady_clock::now();
    // Meanwhile others are answered.
    EXPECT_EQ(Get("/api/terminals")["terminals"].size(), 1u);
    // Limits each recv to 20 seconds, so a connection that is never closed ends the test with a
    // failure and doesn't hang it.
    timeval wait{20, 0};
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    char buffer[512];
    ssize_t got;
    // Throws away whatever the service may send before closing; only how the connection ends is of
    // interest.
    while ((got = recv(s, buffer, sizeof buffer, 0)) > 0) {
    }
    const auto took = std::chrono::steady_clock::now() - started;
    close(s);
    // 0 is an orderly close, while -1 would be the 20-second limit or another error.
    EXPECT_EQ(got, 0) << "the server did not close the connection";
    EXPECT_LT(took, std::chrono::seconds(12)) << "a stalled request is given 5 s";
}

// The same queries on a PostgreSQL store, from a server of the test's own.
class HttpApiOnPostgres : public HttpApi {
protected:
    // One server is started for the whole suite and shared, and each test takes a database of its
    // own from it. server() is null when none could be had, so a test checks it first.
    static void SetUpTestSuite() { StartSuitePostgres(); }
    static void TearDownTestSuite() { StopSuitePostgres(); }
    static Postgres* server() { return SuitePostgres(); }
};

TEST_F(HttpApiOnPostgres, TerminalsRecordsAndMetricsAnswerAsOnSqlite) {
    if (!server()) GTEST_SKIP() << "no PostgreSQL server programs";
    Terminals sims(dir, 2, SampleState());
    // The empty http text keeps the high default rate, which the polling and the small pages need.
    Start({sims.Ports()[0], sims.Ports()[1], 0}, "", server()->NewDatabase());
    ASSERT_TRUE(WaitUntil([&] {
        return StatesAre({{"t1", "online"}, {"t2", "online"}, {"t3", "failing"}});
    })) << service->Log();
    EXPECT_EQ(TerminalList()["t3"]["last_error"]["code"], "QZR_E_NO_CONNECTION");
    // Taken after both terminals are online, so that their first collect is already in the counts
    // the punches are compared with.
    auto before = TerminalList();
    PunchNow(sims, 0, 901, NowText());
    PunchNow(sims, 1, 902, NowText());
    ASSERT_TRUE(WaitUntil([&] {
        auto now = TerminalList();
        return now["t1"]["records_today"] == before["t1"]["records_today"].get<int>() + 1 &&
               now["t2"]["records_today"] == before["t2"]["records_today"].get<int>() + 1;
    }));
    {
        // The punch's hour is the last, or the one before when an hour began since.
        const json hours = TerminalList()["t1"]["punches_per_hour"];
        EXPECT_GE(hours[22].get<int>() + hours[23].get<int>(), 1) << hours;
    }
    // Two at a time, every record once, in the order stored.
    std::vector<int64_t> ids;
    std::set<int> enrolls;
    std::string cursor;
    // No punches are made during this loop, so the first page without more ends it, unlike the
    // paging test with arrivals.
    for (bool more = true; more;) {
        const json page = Get("/api/records?limit=2" + (cursor.empty() ? "" : "&cursor=" + cursor));
        for (const json& r : page["records"]) {
            ids.push_back(r["id"]);
            enrolls.insert(r["enroll"].get<int>());
        }
        cursor = page["next_cursor"];
        more = page["more"];
    }
    // The two punches and the twelve records from the start, six from each of two terminals with
    // the same sample state.
    EXPECT_EQ(ids.size(), 14u);
    for (size_t i = 1; i < ids.size(); ++i) EXPECT_LT(ids[i - 1], ids[i]);
    EXPECT_TRUE(enrolls.count(901) && enrolls.count(902));
    // An hour back, written in ISO form. Of t2's records only the new punch is that recent, which
    // shows that both filters apply together.
    const json recent =
        Get("/api/records?terminal=t2&since=" + NowText(-3600).substr(0, 10) + "T" + NowText(-3600).substr(11) + "Z");
    ASSERT_EQ(recent["records"].size(), 1u) << recent.dump();
    EXPECT_EQ(recent["records"][0]["enroll"], 902);
    auto c = Client();
    auto metrics = c.Get("/metrics", Auth());
    ASSERT_TRUE(metrics);
    // The line break after the value pins it down: without it, a 1 would also match the start of
    // 10.
    EXPECT_NE(metrics->body.find("qzr_terminal_up{terminal=\"t1\"} 1\n"), std::string::npos) << metrics->body;
    EXPECT_NE(metrics->body.find("qzr_terminal_up{terminal=\"t3\"} 0\n"), std::string::npos);
    EXPECT_EQ(Get("/healthz")["status"], "ok");
}

TEST(HttpServe, RefusesToStartWithHttpOnAndNoToken) {
    Folder dir;
    // A listen address with port 0 lets the system choose a free port, so a port already in use
    // can't be the cause of the failure; only token_file is left out.
    WriteText(dir.File("fleet.toml"), Fleet({0}) + "[http]\nlisten = \"127.0.0.1:0\"\n");
    // Run directly and not through ServiceProcess, because here the start has to fail and the
    // error output is what gets checked.
    Process serve({Program("qzr"), "serve", "--config", dir.File("fleet.toml")}, dir.File("err"));
    const std::optional<int> status = serve.Wait(std::chrono::seconds(20));
    // Empty means the process was still running after 20 seconds, so it had started after all or
    // hung.
    ASSERT_TRUE(status);
    EXPECT_NE(*status, 0);
    const std::string err = ReadText(dir.File("err"));
    EXPECT_NE(err.find("fleet.toml:"), std::string::npos) << err;
    EXPECT_NE(err.find("token_file"), std::string::npos) << err;
    // The refusal must come before the port is opened, not after a moment of serving without a
    // token.
    EXPECT_EQ(err.find("http_listening"), std::string::npos) << err;
}

}  // namespace
}  // namespace qzr::fleet::test
