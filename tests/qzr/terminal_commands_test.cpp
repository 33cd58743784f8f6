// info, time, logs and users against a simulated terminal: each command's
// main path, its output against the expected files, and what it leaves in
// the terminal.
#include <ctime>

#include <nlohmann/json.hpp>

#include "sim_fixture.h"

namespace qzr::cli::test {
namespace {

using TerminalCommands = SimTest;

TEST_F(TerminalCommands, InfoShowsCountersSettingsAndProductData) {
    const RunResult table = RunQzr(Serve() + Args{"info"});
    ASSERT_EQ(table.status, 0) << table.err;
    // The terminal's name holds the port, which differs from run to run.
    const std::string out = table.out.substr(table.out.find("clock"));
    const std::string golden = Golden("info.txt");
    EXPECT_EQ(out, golden.substr(golden.find("clock")));

    // JSON is one object, keyed by name; the format's name in any case.
    const RunResult json = RunQzr(Serve() + Args{"info", "--format", "JSON"});
    ASSERT_EQ(json.status, 0) << json.err;
    const nlohmann::json doc = nlohmann::json::parse(json.out);
    EXPECT_EQ(doc.at("clock"), "2024-05-06T07:08:09+02:00");
    EXPECT_EQ(doc.at("status").at("enrolledUsers"), 3);
    EXPECT_EQ(doc.at("status").at("newAttendanceRecords"), 3);
    EXPECT_EQ(doc.at("status").size(), 24u);
    EXPECT_EQ(doc.at("settings").at("setting5"), 30);
    EXPECT_EQ(doc.at("settings").at("bellSetting"), 0);
    EXPECT_EQ(doc.at("product").at("text1"), "QZR-T1");
    EXPECT_EQ(doc.at("product").at("productNumber"), "77");
    const RunResult csv = RunQzr(Serve() + Args{"info", "--format", "Csv"});
    EXPECT_EQ(csv.status, 0) << csv.err;
    EXPECT_NE(csv.out.find("\nstatus,enrolledUsers,3\n"), std::string::npos) << csv.out;
    EXPECT_NE(csv.out.find("\nsettings,setting8,3\n"), std::string::npos) << csv.out;
}

TEST_F(TerminalCommands, TimeGetSetAndSync) {
    int id = 0;
    const Args terminal = Serve(&id);
    RunResult r = RunQzr(terminal + Args{"time", "get"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "2024-05-06T07:08:09+02:00\n");
    r = RunQzr(terminal + Args{"--utc", "time", "get"});
    EXPECT_EQ(r.out, "2024-05-06T05:08:09Z\n");

    r = RunQzr(terminal + Args{"time", "set", "2025-12-31T23:59:58"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "2025-12-31T23:59:58+02:00\n");
    EXPECT_EQ(Snapshot(id).Now(), (sim::ClockTime{2025, 12, 31, 23, 59, 58}));
    // A time with an offset is set as the host's local time.
    r = RunQzr(terminal + Args{"time", "set", "2025-12-31T22:00:00Z"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Snapshot(id).Now(), (sim::ClockTime{2026, 1, 1, 0, 0, 0}));

    r = RunQzr(terminal + Args{"time", "sync"});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const sim::ClockTime host{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                              local.tm_hour,        local.tm_min,     local.tm_sec};
    EXPECT_LE(std::abs(sim::ToSeconds(Snapshot(id).Now()) - sim::ToSeconds(host)), 5);
}

TEST_F(TerminalCommands, NewRecordsAreHandedOutOnceAndAllOnRequest) {
    int id = 0;
    const Args terminal = Serve(&id);
    RunResult r = RunQzr(terminal + Args{"logs", "--format", "csv"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, Golden("logs_new.csv"));
    EXPECT_EQ(Snapshot(id).generalLog.readMark, 5u);
    // Nothing new is left: still a document, with no rows.
    r = RunQzr(terminal + Args{"logs", "--format", "csv"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "enroll,verify,attend,time\n");

    const struct {
        Args args;
        const char* golden;
    } cases[] = {
        {{"logs", "--all", "--format", "json"}, "logs_all.json"},
        {{"logs", "--all"}, "logs_all.txt"},
        {{"logs", "--super", "--all", "--format", "csv"}, "logs_super.csv"},
        {{"logs", "--super", "--format", "json"}, "logs_super.json"},
    };
    for (const auto& c : cases) {
        r = RunQzr(terminal + c.args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, Golden(c.golden)) << c.golden;
    }
    // --all marks nothing read; the new super-log records were marked.
    EXPECT_EQ(Snapshot(id).generalLog.readMark, 5u);
    EXPECT_EQ(Snapshot(id).superLog.readMark, 2u);
}

// The terminal marks the new records read, but the answer that says so is
// lost: what came is written all the same, to the screen or a file, and the
// failure is still reported.
TEST_F(TerminalCommands, NewRecordsThatCameAreKeptWhenMarkingThemReadFails) {
    for (const bool toFile : {false, true}) {
        SCOPED_TRACE(toFile ? "to a file" : "to the screen");
        int id = 0;
        const Args terminal = Serve(&id);
        Edit(id, [](sim::TerminalState& s) {
            sim::Fault fault;
            fault.kind = "loseAnswer";
            fault.command = 162;
            fault.times = 1;
            s.faults.push_back(fault);
        });
        const std::string file = dir.File("new.csv");
        Args logs = {"logs", "--format", "csv"};
        if (toFile) logs = logs + Args{"-o", file};
        RunResult r = RunQzr(terminal + logs);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(IsOneLine(r.err));
        EXPECT_NE(r.err.find("failed after 3 records came (QZR_E_LINK_LOST, -20): they are written"), std::string::npos)
            << r.err;
        EXPECT_EQ(toFile ? ReadText(file) : r.out, Golden("logs_new.csv"));
        EXPECT_EQ(Snapshot(id).generalLog.readMark, 5u);
    }
}

TEST_F(TerminalCommands, UsersWithTheirBackups) {
    const Args terminal = Serve();
    for (const auto& [format, golden] : {std::pair{"table", "users.txt"}, std::pair{"json", "users.json"}}) {
        const RunResult r = RunQzr(terminal + Args{"users", "--format", format});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, Golden(golden)) << format;
    }
    // A terminal without users lists none, and that is no failure.
    const RunResult r = RunQzr(Serve(sim::TerminalState{}) + Args{"users", "--format", "csv"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "enroll,name,privilege,enabled,backups\n");
}

TEST_F(TerminalCommands, AnEmbeddedSimulatorKeepsItsStateInItsFile) {
    const std::string state = dir.File("terminal.json");
    WriteText(state, ReadText(TestData("terminal.json")));
    RunResult r = RunQzr({"--sim", state, "logs", "--format", "csv"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, Golden("logs_new.csv"));
    // The records were marked read in the file, so they do not come again.
    r = RunQzr({"--sim", state, "logs", "--format", "csv"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "enroll,verify,attend,time\n");
    // Without a file it is the simulator's sample terminal, and qzr says
    // that what it changes is not kept.
    r = RunQzr({"time", "get", "--sim"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("is forgotten when it ends"), std::string::npos) << r.err;
}

// --usb-dir points the USB search at a folder such as the one that
// qzr-terminal --usb-dir serves.
TEST_F(TerminalCommands, AUsbTerminalInAFolderOfItsOwn) {
    sim::TerminalState second = FixtureState();
    second.machineNumber = 4;
    simulator.ServeUsb(simulator.Add(FixtureState()), dir.Path());
    simulator.ServeUsb(simulator.Add(second), dir.Path());
    RunResult r = RunQzr({"--usb", "4", "--usb-dir", dir.Path(), "time", "get"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "2024-05-06T07:08:09+02:00\n");
    r = RunQzr({"--usb", "9", "--usb-dir", dir.Path(), "--timeout", "300", "time", "get"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("no USB terminal with machine number 9 in " + dir.Path()), std::string::npos) << r.err;
}

}  // namespace
}  // namespace qzr::cli::test
