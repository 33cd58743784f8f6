// The HTTP API's pieces that need no server: the [http] table, cursors,
// times, the token check, the rate limit, scrubbing and metric text.
#include <gtest/gtest.h>

#include "config.h"
#include "http_metrics.h"
#include "http_params.h"
#include "support/temp_dir.h"

namespace qzr::fleet {
namespace {

using qzr::test::TempDir;
using qzr::test::WriteText;

const char kFleet[] = "[[terminal]]\nname = \"a\"\nnet = \"127.0.0.1:4370\"\n";

TEST(HttpConfig, TakesTheTableAndDefaultsToLoopback) {
    TempDir dir;
    WriteText(dir.File("token"), "0123456789abcdef0123\n");
    const FleetConfig none = ParseConfig(kFleet, dir.File("fleet.toml"));
    EXPECT_FALSE(none.http.enabled);
    // The relative token_file is found next to the config path given as the second argument. No
    // fleet.toml is written here: the text comes from the first argument and the path only
    // supplies the folder.
    const FleetConfig c = ParseConfig(std::string(kFleet) + "[http]\ntoken_file = \"token\"\n", dir.File("fleet.toml"));
    EXPECT_TRUE(c.http.enabled);
    EXPECT_EQ(c.http.host, "127.0.0.1");
    EXPECT_EQ(c.http.port, 8080);
    EXPECT_EQ(c.http.token, "0123456789abcdef0123");  // the file's newline is not part of it
    // The brackets around an IPv6 host are taken off, port 0 is accepted, and token_file may be an
    // absolute path as well.
    const FleetConfig v6 = ParseConfig(std::string(kFleet) + "[http]\nlisten = \"[::1]:0\"\ntoken_file = \"" +
                                           dir.File("token") + "\"\nrequests_per_minute = 60\n",
                                       dir.File("fleet.toml"));
    EXPECT_EQ(v6.http.host, "::1");
    EXPECT_EQ(v6.http.port, 0);
    EXPECT_EQ(v6.http.requestsPerMinute, 60);
}

TEST(HttpConfig, RefusesAnOpenOrBadTable) {
    TempDir dir;
    WriteText(dir.File("token"), "0123456789abcdef0123\n");
    WriteText(dir.File("short"), "abc\n");
    WriteText(dir.File("spaced"), "0123456789 abcdef0123\n");
    const struct {
        const char* table;
        const char* message;
    } cases[] = {
        {"[http]\n", ":4: [http] needs token_file"},
        {"[http]\nlisten = \"127.0.0.1:8080\"\n", "needs token_file"},
        {"[http]\ntoken = \"0123456789abcdef\"\n", ":5: a token is never written in the config"},
        {"[http]\ntoken_file = \"missing\"\n", "cannot read"},
        {"[http]\ntoken_file = \"short\"\n", "at least 16 characters"},
        {"[http]\ntoken_file = \"spaced\"\n", "printable ASCII without spaces"},
        {"[http]\ntoken_file = \"token\"\nlisten = \"localhost\"\n", ":6: listen must be HOST:PORT"},
        {"[http]\ntoken_file = \"token\"\nlisten = \"127.0.0.1:70000\"\n", "listen must be"},
        {"[http]\ntoken_file = \"token\"\nlisten = \"a b:80\"\n", "listen must be"},
        {"[http]\ntoken_file = \"token\"\nrequests_per_minute = 0\n", "requests_per_minute must be"},
        {"[http]\ntoken_file = \"token\"\nport = 80\n", "unknown key 'port' in [http]"},
        {"http = 1\n", "http must be a table"},
    };
    for (const auto& c : cases) {
        try {
            // A plain key has to come before the first table.
            const bool top = c.table[0] != '[';
            ParseConfig(top ? c.table + std::string(kFleet) : kFleet + std::string(c.table), dir.File("fleet.toml"));
            // Reached only when the bad table was accepted, because a refusal leaves through the
            // catch below.
            ADD_FAILURE() << "taken: " << c.table;
        } catch (const ConfigError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.table << " -> " << e.what();
            EXPECT_EQ(std::string(e.what()).find("0123456789abcdef0123"), std::string::npos) << "the token shows";
        }
    }
    // Off needs no token.
    EXPECT_FALSE(ParseConfig(std::string(kFleet) + "[http]\nenabled = false\n", dir.File("fleet.toml")).http.enabled);
}

TEST(HttpCursor, RoundTripsAndRefusesWhatItDidNotMake) {
    // Both ends of the non-negative range, and an id above 32 bits that a narrower integer on the
    // way would cut.
    for (int64_t id : {int64_t{0}, int64_t{1}, int64_t{99}, int64_t{1} << 40, INT64_MAX}) {
        const std::string c = EncodeCursor(id);
        EXPECT_EQ(DecodeCursor(c), id) << c;
        // A cursor must not be the plain decimal id, just as the bare text 500 is refused below.
        EXPECT_NE(c, std::to_string(id));
    }
    std::string tampered = EncodeCursor(500);
    // The replacement depends on the character already there, so the text really changes.
    tampered[4] = tampered[4] == 'a' ? 'b' : 'a';
    // Besides broken shapes, this holds a valid cursor with one character too many, which a
    // decoder that stops at the first complete match would let through.
    for (const std::string& bad : {std::string(""), std::string("500"), std::string("r1."), std::string("r1.zz.0000"),
                                   tampered, EncodeCursor(5) + "0", std::string(100, 'a')})
        EXPECT_FALSE(DecodeCursor(bad)) << bad;
}

TEST(HttpTimes, TakeOnlyTimesWithAnOffset) {
    const struct {
        const char* in;
        // Worked through: 01:00 at -0530 is 01:00 plus 5:30, so 06:30 UTC, and 00:30 at +01 on 1
        // January falls back to 23:30 of the year before. Fractions of a second are dropped, and a
        // missing seconds field counts as 00.
        const char* utc;  // nullptr: refused
    } cases[] = {
        {"2024-05-07T08:00:00+02:00", "2024-05-07T06:00:00Z"},
        {"2024-05-07T06:00:00Z", "2024-05-07T06:00:00Z"},
        {"2024-05-07T06:00Z", "2024-05-07T06:00:00Z"},
        {"2024-05-07 06:00:00.123456Z", "2024-05-07T06:00:00Z"},
        {"2024-05-07T01:00:00-0530", "2024-05-07T06:30:00Z"},
        {"2024-01-01T00:30:00+01", "2023-12-31T23:30:00Z"},
        {"2024-02-29T00:00:00Z", "2024-02-29T00:00:00Z"},
        {"2024-05-07T06:00:00", nullptr},
        {"2024-05-07", nullptr},
        {"2023-02-29T00:00:00Z", nullptr},
        {"2024-13-01T00:00:00Z", nullptr},
        {"2024-05-07T24:00:00Z", nullptr},
        {"2024-05-07T06:00:00+25:00", nullptr},
        {"yesterday", nullptr},
        {"2024-05-07T06:00:00Z'; DROP TABLE records; --", nullptr},
    };
    for (const auto& c : cases) {
        const auto got = UtcFromIso(c.in);
        if (c.utc)
            EXPECT_EQ(got.value_or("(refused)"), c.utc) << c.in;
        else
            EXPECT_FALSE(got) << c.in << " -> " << *got;
    }
}

TEST(HttpToken, MatchesOnlyTheWholeToken) {
    const std::string token = "0123456789abcdef";
    EXPECT_TRUE(SameToken(token, token));
    // Near misses: empty, one character short, one too long, a different first character, a last
    // character differing only in case, and a NUL in the last place at the right length.
    for (const std::string& other :
         {std::string(""), std::string("0123456789abcde"), token + "0", std::string("1123456789abcdef"),
          std::string("0123456789abcdeF"), std::string(token.c_str(), 15) + std::string(1, '\0')})
        EXPECT_FALSE(SameToken(token, other)) << other;
}

TEST(HttpRateLimit, LetsABurstThroughThenTheRate) {
    RateLimiter limiter(60);  // one a second, bursts of 6... at least 5
    // The caller passes the time in, so the test moves the clock by adding to t0 and never sleeps.
    const auto t0 = RateLimiter::Clock::now();
    int wait = 0;
    int allowed = 0;
    for (int i = 0; i < 20; ++i) allowed += limiter.Allow("a", t0, wait) ? 1 : 0;
    // The bucket starts full. Twenty calls at one instant take its 6 tokens, the other 14 are
    // refused, and the wait reported is 1 second at 60 a minute.
    EXPECT_EQ(allowed, 6);
    EXPECT_EQ(wait, 1);
    EXPECT_TRUE(limiter.Allow("b", t0, wait)) << "another client has its own bucket";
    // Half a second refills half a token, which is not enough. The refusal must not discard that
    // half, or the call at 1000 ms would fail too.
    EXPECT_FALSE(limiter.Allow("a", t0 + std::chrono::milliseconds(500), wait));
    EXPECT_TRUE(limiter.Allow("a", t0 + std::chrono::milliseconds(1000), wait));
    EXPECT_FALSE(limiter.Allow("a", t0 + std::chrono::milliseconds(1000), wait));
    // Idle for long, it has a full burst again, and no more.
    allowed = 0;
    // An hour at one token a second would add about 3600, so this shows that the refill stops at
    // the burst size.
    for (int i = 0; i < 20; ++i) allowed += limiter.Allow("a", t0 + std::chrono::hours(1), wait) ? 1 : 0;
    EXPECT_EQ(allowed, 6);
}

TEST(HttpScrub, KeepsPathsUrlsAndSecretsOut) {
    // Listed secrets are replaced by an ellipsis wherever they occur. Paths that are not listed
    // are recognised by their shape, and a URL keeps just its scheme and host. An address with a
    // port and a count such as 12/40 must survive.
    const std::vector<std::string> secrets = {"s3cret-token", "/srv/qzr/fleet.sqlite"};
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"disk I/O error in /srv/qzr/fleet.sqlite", "disk I/O error in …"},
        {"cannot open /var/lib/qzr/other.db: full", "cannot open (a path): full"},
        {"serial '/dev/ttyUSB0' gone", "serial '(a path)' gone"},
        {"store postgresql://qzr:pw@db.example/fleet?sslmode=require failed", "store postgresql://db.example failed"},
        {"token s3cret-token was sent", "token … was sent"},
        {"connection refused by 127.0.0.1:1 (QZR_E_NO_CONNECTION, -2)",
         "connection refused by 127.0.0.1:1 (QZR_E_NO_CONNECTION, -2)"},
        {"read 12/40 records", "read 12/40 records"},
    };
    for (const auto& c : cases) EXPECT_EQ(Scrub(c.in, secrets), c.out) << c.in;
}

TEST(HttpMetrics, HistogramBucketsAreCumulativeAndLabelsEscaped) {
    // A bound belongs to its own bucket, so 0.05 and 0.1 both count under 0.1. Each bucket
    // includes the ones before it: 2, then 3 with 0.5, 4 with 5.0, and 5 with 50.0, which only
    // +Inf takes in.
    Histogram h({0.1, 1, 10});
    for (double v : {0.05, 0.1, 0.5, 5.0, 50.0}) h.Observe(v);
    std::string out;
    h.Write(out, "qzr_x_seconds", "terminal=\"a\"");
    EXPECT_EQ(out,
              "qzr_x_seconds_bucket{terminal=\"a\",le=\"0.1\"} 2\n"
              "qzr_x_seconds_bucket{terminal=\"a\",le=\"1\"} 3\n"
              "qzr_x_seconds_bucket{terminal=\"a\",le=\"10\"} 4\n"
              "qzr_x_seconds_bucket{terminal=\"a\",le=\"+Inf\"} 5\n"
              "qzr_x_seconds_sum{terminal=\"a\"} 55.65\n"
              "qzr_x_seconds_count{terminal=\"a\"} 5\n");
    // A quote, a backslash and a newline would each break the quoted label, so each becomes a
    // two-character escape.
    EXPECT_EQ(LabelValue("a\"b\\c\nd"), "a\\\"b\\\\c\\nd");
}

}  // namespace
}  // namespace qzr::fleet
