// The fleet file: the sample parses, defaults and secrets resolve, and a bad
// file is refused with its line and the reason; time zones and durations.
#include <gtest/gtest.h>

#include <cstdlib>

#include "config.h"
#include "fleet_support.h"
#include "ole_date.h"
#include "zone.h"

namespace qzr::fleet::test {
namespace {

// Feeds config texts to ParseConfig and compares the FleetConfig it returns, or the ConfigError it
// throws, with what is expected. Good texts show how [defaults], environment variables and
// password files flow into each terminal; bad ones show which line and reason the message names.
// The remaining tests call ParseDuration, RedactUrl and TerminalInstant directly. Environment
// variables are shared by the whole process, so a test sets or clears the ones it depends on
// before it parses.
TEST(FleetFile, TheSampleParsesWithItsDefaults) {
    setenv("QZR_FRONT_PASSWORD", "1234", 1);
    setenv("QZR_STORE_PASSWORD", "s3cret", 1);
    Folder folder;
    // The trailing newline must not count as part of the password: it is expected below as the
    // number 4321.
    WriteText(folder.File("warehouse.password"), "4321\n");
    // The sample names its password file under /etc; the test's copy here.
    std::string text = ReadText(QZR_FLEET_SAMPLE_CONFIG);
    const std::string from = "/etc/qzr/warehouse.password";
    // If the sample no longer held this path, find would give npos and replace would throw, so the
    // test cannot go on with the path under /etc.
    text.replace(text.find(from), from.size(), folder.File("warehouse.password"));
    const FleetConfig c = ParseConfig(text, "fleet.sample.toml");
    EXPECT_TRUE(c.Postgres());
    EXPECT_EQ(c.storePassword, std::optional<std::string>("s3cret"));
    EXPECT_EQ(c.pool, 64);
    ASSERT_EQ(c.terminals.size(), 3u);
    const TerminalConfig& front = c.terminals[0];
    EXPECT_EQ(front.link.net, "10.0.0.5:5005");
    EXPECT_EQ(front.link.password, 1234);
    EXPECT_EQ(front.zone, "Europe/Berlin");
    EXPECT_EQ(front.interval, std::chrono::minutes(5));
    EXPECT_EQ(front.watch, Millis(10000));
    EXPECT_TRUE(front.erase);
    const TerminalConfig& warehouse = c.terminals[1];
    EXPECT_EQ(warehouse.link.serial, "/dev/ttyUSB0");
    EXPECT_EQ(warehouse.link.machine, 2);
    EXPECT_EQ(warehouse.link.password, 4321);
    EXPECT_EQ(warehouse.zone, "Europe/Lisbon");
    // No watch is set for this terminal, which differs from a watch of zero length.
    EXPECT_FALSE(warehouse.watch);
    EXPECT_EQ(warehouse.logs.size(), 2u);
    EXPECT_TRUE(c.terminals[2].link.usbSet);
    EXPECT_EQ(c.terminals[2].syncClockOver, Millis(30000));
    ASSERT_EQ(c.webhooks.size(), 1u);
}

TEST(FleetFile, ABadFileIsRefusedWithItsLineAndTheReason) {
    // Makes the password_env case below independent of the environment the tests run in.
    unsetenv("QZR_NOT_SET");
    const std::string ok = "[[terminal]]\nname = \"a\"\nnet = \"10.0.0.1\"\n";
    const struct {
        const char* text;
        // The start of the expected message. A wrong key or value is reported at its own line,
        // while something missing from a terminal, or a clash between its links, is reported at
        // its [[terminal]] line.
        const char* message;
    } cases[] = {
        {"[[terminal]]\nname = \"a\"\nnet = \"10.0.0.1\"\npassword = 1234\n",
         "f.toml:4: a password is never written in the config"},
        {"[[terminal]]\nname = \"a\"\nnet = \"10.0.0.1\"\nintervall = \"5m\"\n", "f.toml:4: unknown key 'intervall'"},
        {"[[terminal]]\nname = \"a\"\n", "f.toml:1: terminal a needs exactly one of net, serial or usb"},
        {"[[terminal]]\nname = \"a\"\nnet = \"10.0.0.1\"\nusb = 1\n", "f.toml:1: terminal a needs exactly one"},
        {"[[terminal]]\nnet = \"10.0.0.1\"\n", "f.toml:1: a [[terminal]] without a name"},
        {"[[terminal]]\nname = \"a\"\nnet = \"10.0.0.1:99999\"\n", "f.toml:3: net must be HOST"},
        {"[[terminal]]\nname = \"a\"\nnet = \"10.0.0.1\"\ntime_zone = \"Mars/Olympus\"\n",
         "f.toml:4: unknown time zone Mars/Olympus"},
        {"[[terminal]]\nname = \"a\"\nnet = \"10.0.0.1\"\ninterval = \"5 minutes\"\n",
         "f.toml:4: interval must be a duration"},
        {"[[terminal]]\nname = \"a\"\nnet = \"10.0.0.1\"\ninterval = \"0s\"\n",
         "f.toml:4: interval must be a duration"},
        {"[[terminal]]\nname = \"a\"\nnet = \"10.0.0.1\"\npassword_env = \"QZR_NOT_SET\"\n",
         "f.toml:4: the environment variable QZR_NOT_SET (the terminal's password) is not set"},
        {"[[terminal]]\nname = \"a\"\nnet = \"10.0.0.1\"\npassword_file = \"/nonexistent/pw\"\n",
         "f.toml:4: cannot read /nonexistent/pw"},
        {"[[terminal]]\nname = \"a\"\nnet = \"10.0.0.1\"\nerase = \"yes\"\n", "f.toml:4: erase must be true or false"},
        {"[[terminal]]\nname = \"a\"\nnet = \"10.0.0.1\"\nlogs = [\"visits\"]\n",
         "f.toml:4: logs takes \"attendance\" and \"management\""},
        {"[[terminal]]\nname = \"a\"\nnet = \"10.0.0.1\"\n[[terminal]]\nname = \"a\"\nnet = \"10.0.0.2\"\n",
         "f.toml:4: a second terminal named a"},
        {"[defaults]\nnet = \"10.0.0.1\"\n", "f.toml:2: net belongs to a terminal, not to [defaults]"},
        {"store = \"postgresql://me:secret@db/fleet\"\n[[terminal]]\nname = \"a\"\nnet = \"10.0.0.1\"\n",
         "f.toml:1: no password in the store URL"},
        {"store = \"postgresql://db/fleet?password=secret\"\n[[terminal]]\nname = \"a\"\nnet = \"10.0.0.1\"\n",
         "f.toml:1: no password in the store URL"},
        {"pool = 0\n[[terminal]]\nname = \"a\"\nnet = \"10.0.0.1\"\n", "f.toml:1: pool must be from 1 to 1024"},
        {"[[webhook]]\nurl = \"file:///etc/passwd\"\n[[terminal]]\nname = \"a\"\nnet = \"10.0.0.1\"\n",
         "f.toml:2: a webhook url must start with http:// or https://"},
        {"[[terminal]]\nname = \"a\"\nnet = \"10.0.0.1\"\nnet = \"10.0.0.2\"\n", "f.toml:4: "},
        {"[[terminal\n", "f.toml:1: "},
        {"# nothing\n", "f.toml:1: no [[terminal]]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            ParseConfig(c.text, "f.toml");
            // Reached only when the bad text was accepted without an exception.
            ADD_FAILURE() << "taken";
        } catch (const ConfigError& e) {
            // rfind from position 0 matches only at the start, so a case can pin just the file and
            // line, as "f.toml:4: " does for the repeated key, and leave the rest of the wording
            // open.
            EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
            // A secret in the file never comes back in the message.
            EXPECT_EQ(std::string(e.what()).find("secret"), std::string::npos) << e.what();
            EXPECT_EQ(std::string(e.what()).find("1234"), std::string::npos) << e.what();
        }
    }
    // Shows that the shared three lines are accepted by themselves, so the refusals above come
    // from what each case changed.
    EXPECT_NO_THROW(ParseConfig(ok, "f.toml"));
}

TEST(FleetFile, ATerminalsOwnValuesWinOverTheDefaults) {
    Folder folder;
    WriteText(folder.File("pw"), "77\n");
    setenv("QZR_DEFAULT_PW", "55", 1);
    // Terminal a sets only its name and link and takes the rest from [defaults]; b overrides each
    // default. The second argument is a full path here because a relative store is resolved
    // against its folder.
    const FleetConfig c = ParseConfig(
        "store = \"here.sqlite\"\n[defaults]\ninterval = \"1m\"\npassword_env = \"QZR_DEFAULT_PW\"\nmachine = 3\n"
        "[[terminal]]\nname = \"a\"\nnet = \"10.0.0.1\"\n"
        "[[terminal]]\nname = \"b\"\nserial = \"COM3\"\ninterval = \"90s\"\npassword_file = \"" +
            folder.File("pw") + "\"\nmachine = 4\n",
        folder.File("f.toml"));
    EXPECT_EQ(c.store, folder.File("here.sqlite"));  // beside the file
    EXPECT_EQ(c.terminals[0].interval, Millis(60000));
    EXPECT_EQ(c.terminals[0].link.password, 55);
    EXPECT_EQ(c.terminals[0].link.machine, 3);
    EXPECT_EQ(c.terminals[1].interval, Millis(90000));
    // The terminal's password_file beats the password_env of [defaults], although the two are
    // different keys: 77, not 55.
    EXPECT_EQ(c.terminals[1].link.password, 77);
    EXPECT_EQ(c.terminals[1].link.machine, 4);
}

TEST(FleetFile, DurationsAndRedactedUrls) {
    const struct {
        const char* text;
        // -1 can stand for a refusal because no accepted row has a negative length; "-1s" is
        // itself refused.
        int64_t ms;  // -1: refused
    } durations[] = {{"500ms", 500}, {"10s", 10000}, {"5m", 300000}, {"1h30m", 5400000}, {"2d", 172800000},
                     {"10", -1},     {"s", -1},      {"1.5s", -1},   {"-1s", -1},        {"", -1}};
    for (const auto& d : durations) {
        SCOPED_TRACE(d.text);
        const std::optional<Millis> got = ParseDuration(d.text);
        EXPECT_EQ(got ? got->count() : -1, d.ms);
    }
    // The user, password, query and fragment go; scheme, host, port and path stay, so the result
    // still tells which server is meant.
    EXPECT_EQ(RedactUrl("https://user:pw@hr.example.com:8443/in?token=x#y"), "https://hr.example.com:8443/in");
    // The whole query is dropped, even a parameter such as host that holds no secret.
    EXPECT_EQ(RedactUrl("postgresql:///fleet?host=/run/pg"), "postgresql:///fleet");
}

TEST(Zones, ATerminalsLocalTimeBecomesAnInstant) {
    // `local` is the wall-clock time the terminal reports, without a zone. UTC is that time minus
    // the offset: 08:00 at +05:30 gives 02:30Z. In the skipped hour 02:30 keeps the winter offset,
    // +01:00, and so becomes 01:30Z.
    const struct {
        const char* zone;
        cli::DateTime local;
        const char* withOffset;
        const char* utc;
    } cases[] = {
        {"Europe/Berlin", {2024, 1, 15, 8, 0, 0}, "2024-01-15T08:00:00+01:00", "2024-01-15T07:00:00Z"},
        {"Europe/Berlin", {2024, 7, 15, 8, 0, 0}, "2024-07-15T08:00:00+02:00", "2024-07-15T06:00:00Z"},
        // Twice in the night the clocks go back: the first time is taken.
        {"Europe/Berlin", {2024, 10, 27, 2, 30, 0}, "2024-10-27T02:30:00+02:00", "2024-10-27T00:30:00Z"},
        // Never, in the night they go forward: the clock was not moved yet.
        {"Europe/Berlin", {2024, 3, 31, 2, 30, 0}, "2024-03-31T02:30:00+01:00", "2024-03-31T01:30:00Z"},
        {"America/New_York", {2024, 7, 15, 8, 0, 0}, "2024-07-15T08:00:00-04:00", "2024-07-15T12:00:00Z"},
        {"Asia/Kolkata", {2024, 7, 15, 8, 0, 0}, "2024-07-15T08:00:00+05:30", "2024-07-15T02:30:00Z"},
        {"UTC", {2024, 2, 29, 23, 59, 59}, "2024-02-29T23:59:59+00:00", "2024-02-29T23:59:59Z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.withOffset);
        // The time passes through an OLE date, a count of days held in a double, and must come
        // back to the exact second, as in the 23:59:59 case.
        const Instant at = TerminalInstant(*cli::ToOleDate(c.local), c.zone);
        EXPECT_TRUE(at.valid);
        EXPECT_EQ(WithOffset(at.local, at.offsetSeconds), c.withOffset);
        EXPECT_EQ(at.utc, c.utc);
    }
    // A day count far outside the calendar is reported through `valid`, not by an exception.
    EXPECT_FALSE(TerminalInstant(-1e12, "UTC").valid);
}

}  // namespace
}  // namespace qzr::fleet::test
