// The tool's own conversions: OLE dates to ISO 8601 and back, the three row
// writers, network addresses and the progress line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "ole_date.h"
#include "output.h"
#include "progress.h"
#include "session.h"

namespace qzr::cli::test {
namespace {

// OLE dates count days from 1899-12-30, so 45292.5 is noon on 2024-01-01. The time is rounded to
// whole seconds before the day is split off: 45417.9999999 lies under 0.01 s short of midnight and
// has to carry into the date. The two limits are the first day of year 100 and the last of year
// 9999; one day past the upper limit, or a NaN, gives "invalid" rather than a wrong date.
TEST(OleDates, ToIsoText) {
    const struct {
        double date;
        const char* text;
    } cases[] = {
        {45292.5, "2024-01-01T12:00:00"},
        {0.0, "1899-12-30T00:00:00"},
        // Before the epoch the fraction still runs forward through the day.
        {-1.25, "1899-12-29T06:00:00"},
        {45418.0 + (7 * 3600 + 8 * 60 + 9) / 86400.0, "2024-05-06T07:08:09"},
        // A hair short of midnight is the next day, not 23:59:60.
        {45417.9999999, "2024-05-06T00:00:00"},
        {2958465.0, "9999-12-31T00:00:00"},
        {-657434.0, "0100-01-01T00:00:00"},
        {2958466.0, "invalid"},
        {std::nan(""), "invalid"},
    };
    for (const auto& c : cases) EXPECT_EQ(IsoText(c.date), c.text) << c.date;
}

// Each text goes through fields and a double and has to come back unchanged. One second is 1/86400
// of a day, which a double cannot hold exactly, so this also checks the rounding. The second date
// is negative as a number (-1.25), and the third is the last second of a leap day in a century
// year.
TEST(OleDates, IsoTextRoundTrips) {
    for (const char* text : {"2024-05-06T07:08:09", "1899-12-29T06:00:00", "2000-02-29T23:59:59"}) {
        const std::optional<DateTime> fields = ParseIso(text);
        ASSERT_TRUE(fields) << text;
        const std::optional<double> date = ToOleDate(*fields);
        ASSERT_TRUE(date) << text;
        EXPECT_EQ(IsoText(*date), text);
    }
    // A space may stand for the T, and the seconds may be left out.
    EXPECT_TRUE(ParseIso("2024-05-06 07:08"));
    // Refused in turn: no text, no time, month 13, 29 February outside a leap year, hour 24, a
    // wrong separator, a word, an offset of a whole day, a one-digit offset and an unknown zone
    // letter.
    for (const char* bad :
         {"", "2024-05-06", "2024-13-01T00:00:00", "2023-02-29T00:00:00", "2024-05-06T24:00:00", "2024-05-06X07:08:09",
          "yesterday", "2024-05-06T07:08:09+24:00", "2024-05-06T07:08:09+2", "2024-05-06T07:08:09Y"})
        EXPECT_FALSE(ParseIso(bad)) << bad;
}

// The tests run with the host at +02:00 (TZ in the test's environment):
// times print with it, or in UTC, and a time given with an offset becomes
// the host's local time, which is what a terminal keeps.
TEST(OleDates, TimesCarryTheHostsOffset) {
    const DateTime local{2024, 5, 6, 7, 8, 9};
    EXPECT_EQ(ShownTime(local), "2024-05-06T07:08:09+02:00");
    // The switch belongs to no object and holds for later calls, so it has to be turned back below
    // or other tests in this process would print UTC.
    PrintTimesInUtc(true);
    EXPECT_EQ(ShownTime(local), "2024-05-06T05:08:09Z");
    // The OLE date form shifts too: 01:00 at +02:00 is 23:00 UTC the day before, here also the
    // year before.
    EXPECT_EQ(ShownTime(*ToOleDate(DateTime{2024, 1, 1, 1, 0, 0})), "2023-12-31T23:00:00Z");
    PrintTimesInUtc(false);
    EXPECT_EQ(ShownTime(std::nan("")), "invalid");
    // 00:08:09-0500 is 05:08:09 UTC and so 07:08:09 here; 23:30+00 crosses midnight into the next
    // day. A text without an offset already counts as local and stays as it is.
    const struct {
        const char* text;
        const char* local;
    } cases[] = {
        {"2024-05-06T05:08:09Z", "2024-05-06T07:08:09"},     {"2024-05-06T07:08:09+02:00", "2024-05-06T07:08:09"},
        {"2024-05-06T00:08:09-0500", "2024-05-06T07:08:09"}, {"2024-05-06T23:30+00", "2024-05-07T01:30:00"},
        {"2024-05-06 07:08:09", "2024-05-06T07:08:09"},
    };
    for (const auto& c : cases) {
        const std::optional<DateTime> t = ParseIso(c.text);
        ASSERT_TRUE(t) << c.text;
        EXPECT_EQ(IsoText(*t), c.local) << c.text;
    }
}

// Takes a writer through its whole life: columns, rows in column order, then Finish, which has to
// come before the text is read.
std::string Written(Format format, const std::vector<Row>& rows) {
    std::ostringstream out;
    auto writer = MakeWriter(format, out, {{"enroll", 6}, {"name", 0}, {"enabled", 0}, {"backups", 0}});
    for (const Row& row : rows) writer->Write(row);
    writer->Finish();
    return out.str();
}

// Between them the rows hold a negative number, a comma with quotes, a text that looks like a
// formula, and lists of two, one and no items.
const std::vector<Row> kRows = {
    {int64_t{1}, std::string("Ann"), true, std::vector<int>{0, 10}},
    {int64_t{-20}, std::string("Lee, \"Jo\""), false, std::vector<int>{}},
    {int64_t{3}, std::string("=SUM(A1)"), true, std::vector<int>{12}},
};

// Numbers align right and text left. The name column is nine wide because of `Lee, "Jo"`, so its
// width depends on the rows, not just the heading. An empty last cell leaves no trailing blanks.
TEST(Writers, Table) {
    EXPECT_EQ(Written(Format::Table, kRows),
              "enroll  name       enabled  backups\n"
              "------  ---------  -------  -------\n"
              "     1  Ann        yes      0 10\n"
              "   -20  Lee, \"Jo\"  no\n"
              "     3  =SUM(A1)   yes      12\n");
}

// A field with a comma or quotes is quoted and its inner quotes doubled. The apostrophe keeps a
// spreadsheet from evaluating =SUM(A1); the number -20 gets none.
TEST(Writers, CsvQuotesAndKeepsFormulasText) {
    EXPECT_EQ(Written(Format::Csv, kRows),
              "enroll,name,enabled,backups\n"
              "1,Ann,yes,0 10\n"
              "-20,\"Lee, \"\"Jo\"\"\",no,\n"
              "3,'=SUM(A1),yes,12\n");
}

TEST(Writers, JsonKeepsTypes) {
    EXPECT_EQ(Written(Format::Json, kRows),
              "[\n"
              "  {\"enroll\":1,\"name\":\"Ann\",\"enabled\":true,\"backups\":[0,10]},\n"
              "  {\"enroll\":-20,\"name\":\"Lee, \\\"Jo\\\"\",\"enabled\":false,\"backups\":[]},\n"
              "  {\"enroll\":3,\"name\":\"=SUM(A1)\",\"enabled\":true,\"backups\":[12]}\n"
              "]\n");
    // Without rows the brackets close on one line.
    EXPECT_EQ(Written(Format::Json, {}), "[]\n");
    // Text that is not UTF-8 still gives a document.
    EXPECT_EQ(Written(Format::Json, {{int64_t{1}, std::string("\xff"), true, std::vector<int>{}}}),
              "[\n  {\"enroll\":1,\"name\":\"\xef\xbf\xbd\",\"enabled\":true,\"backups\":[]}\n]\n");
}

// Without a port, 5005 is used. Several colons outside brackets make the whole text an IPv6 host,
// so "::1" has no port and "[::1]:6000" needs its brackets. Ports run from 1 to 65535.
TEST(NetAddresses, Parse) {
    const struct {
        const char* text;
        bool ok;
        const char* host;
        int32_t port;
    } cases[] = {
        {"10.0.0.5", true, "10.0.0.5", 5005},
        {"10.0.0.5:4370", true, "10.0.0.5", 4370},
        {"[::1]:6000", true, "::1", 6000},
        {"[fe80::1]", true, "fe80::1", 5005},
        {"::1", true, "::1", 5005},
        {"terminal.local:1", true, "terminal.local", 1},
        {"10.0.0.5:0", false, "", 0},
        {"10.0.0.5:65536", false, "", 0},
        {"10.0.0.5:http", false, "", 0},
        {":5005", false, "", 0},
        {"[::1]x", false, "", 0},
        {"", false, "", 0},
    };
    for (const auto& c : cases) {
        NetAddress address;
        EXPECT_EQ(ParseNetAddress(c.text, address), c.ok) << c.text;
        if (!c.ok) continue;
        EXPECT_EQ(address.host, c.host) << c.text;
        EXPECT_EQ(address.port, c.port) << c.text;
    }
}

// The time left is the time per finished step times the steps to go: 10 of 40 in 5 s leaves 30
// steps of 0.5 s, or 0:15, and 999 steps of 4 s are 3996 s, or 1:06:36. With nothing done there is
// no rate, hence --:--. The bar has 30 cells, rounded down: 7.5 shows as 7.
TEST(ProgressLine, CountsAndTimeLeft) {
    EXPECT_EQ(Progress::BarText("backup", 0, 40, 0.0), "backup [..............................] 0/40   0% ETA --:--");
    EXPECT_EQ(Progress::BarText("backup", 10, 40, 5.0), "backup [#######.......................] 10/40  25% ETA 0:15");
    EXPECT_EQ(Progress::BarText("restore", 1, 1000, 4.0).substr(53), "ETA 1:06:36");
    EXPECT_EQ(Progress::BarText("restore", 3, 3, 1.0), "restore [##############################] 3/3 100% ETA 0:00");
}

TEST(ProgressLine, NothingOffATerminal) {
    std::ostringstream err;
    Progress progress(err, false, "restore", 20);
    for (int i = 0; i <= 20; ++i) progress.Step(i);
    progress.Finish();
    EXPECT_EQ(err.str(), "");
    std::ostringstream quiet;
    { StatusLine status(quiet, false, "downloading..."); }
    EXPECT_EQ(quiet.str(), "");
}

// A shorter line wipes what the longer one before it left ("ETA 0:02-");
// a bar that a failure cut short ends its line, so the failure has one of
// its own.
TEST(ProgressLine, OnATerminalNothingIsLeftBehind) {
    // The new text has 8 characters, so after a line of 12 it gets 4 blanks, and after one of 3
    // none.
    EXPECT_EQ(Progress::Redraw(12, "ETA 0:02"), "\rETA 0:02    ");
    EXPECT_EQ(Progress::Redraw(3, "ETA 0:02"), "\rETA 0:02");
    std::ostringstream err;
    {
        // Left at step 1 of 10 without Finish, so the newline has to come from the destructor.
        Progress progress(err, true, "backup", 10);
        progress.Step(1);
    }
    const std::string text = err.str();
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
    std::ostringstream line;
    { StatusLine status(line, true, "downloading..."); }
    // Fourteen blanks cover the fourteen characters, and the last return leaves the cursor at the
    // start of the line.
    EXPECT_EQ(line.str(), "downloading...\r              \r");
}

}  // namespace
}  // namespace qzr::cli::test
