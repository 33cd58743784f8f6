// The whole job of a terminal's administrator against a simulated terminal:
// one table of command lines and what they print, then what each left on
// the terminal.
#include <nlohmann/json.hpp>

#include "sim_fixture.h"

namespace qzr::cli::test {
namespace {

using AdminCommands = SimTest;

// Runs qzr command lines against simulated terminals and checks exit status, output and the state
// left behind. Serve starts a terminal and returns the arguments that address it; a test puts them
// before each command, calls RunQzr, and reads the simulator's state with Snapshot. In the first
// test the rows share one terminal and run in order, so later rows and the final checks depend on
// what earlier rows changed. Files that the commands read or write lie in the fixture's folder.
TEST_F(AdminCommands, EachCommandPrintsAndChangesWhatItSays) {
    int id = 0;
    const Args terminal = Serve(&id);
    const std::string photo = dir.File("photo.jpg");
    // The length is given because the bytes include a zero, where a plain literal would end after
    // four.
    WriteText(photo, std::string("\xff\xd8\xff\xe1\x00\x01", 6));
    // Swapping the first two of 144 zeros for "0a" keeps the length and makes the first byte
    // recognisable in the snapshot.
    WriteText(dir.File("bell.json"),
              R"({"bellSetting": 3, "table": ")" + std::string(144, '0').replace(0, 2, "0a") + "\"}");
    // One group is listed, hence "wrote 1 groups" below, while the group-match table is given with
    // all ten of its values.
    WriteText(dir.File("groups.json"),
              R"({"groupPassTimes": {"2": [4, 5, 6]}, "groupMatch": [1, 2, 3, 12, 0, 0, 0, 0, 0, 99]})");
    WriteText(dir.File("times.json"), R"({"passTimes": {"7": ")" + std::string(56, '1') + "\"}}");
    // Order matters: setting5 reads 30, is set to 45 and then reads 45, and user 1002 must exist
    // before the photo is stored. The poweroff has to stay last, since the terminal answers
    // nothing after it.
    const struct {
        Args args;
        std::string out;
    } cases[] = {
        {{"settings", "get", "setting5", "40"},
         "item                          value\n----------------------------  -----\nsetting 5 (terminal code 11)  30\n"
         "setting 40: the bell setting  0\n"},
        {{"settings", "set", "setting5", "45"}, "setting5 = 45\n"},
        {{"settings", "set", "BELLSETTING", "7"}, "bellSetting = 7\n"},
        {{"settings", "set", "8", "6"}, "setting8 = 6\n"},
        {{"settings", "get", "setting5", "--format", "json"}, "{\n  \"setting5\": 45\n}\n"},
        {{"disable"}, "127.0.0.1 disabled: enable it with qzr enable\n"},
        {{"enable"}, "127.0.0.1 enabled\n"},
        {{"door", "status"}, "door state 1\n"},
        {{"door", "set", "3"}, "door state 3\n"},
        {{"user", "set", "1002", "--name", "Brook", "--text3", "night", "--enabled", "no", "--value11", "4242"}, ""},
        {{"user", "show", "1002", "--format", "csv"},
         "section,key,value\n,enroll,1002\n,name,Brook\n,text2,\n,text3,night\n,privilege,0\n,enabled,no\n,option,0\n,"
         "flag,no\n,date,\n,backups,template1 value11\n,value11,4242\n,photoBytes,0\n,group,1\n,passTimes,0 0 0\n"},
        {{"photo", "set", "1002", photo}, "wrote a photo of 6 bytes for user 1002 to 127.0.0.1\n"},
        {{"photo", "get", "1001", "-"}, std::string("\xff\xd8\xff\xe0", 4)},
        {{"photo", "delete", "1001"}, "deleted the photo of user 1001 on 127.0.0.1\n"},
        {{"user", "delete", "7"}, "deleted user 7 (1 backups) on 127.0.0.1\n"},
        {{"bell", "set", dir.File("bell.json")}, "bell table and setting written to 127.0.0.1\n"},
        {{"groups", "set", dir.File("groups.json")}, "wrote 1 groups and the group-match table to 127.0.0.1\n"},
        {{"pass-times", "set", dir.File("times.json")}, "wrote 1 pass times to 127.0.0.1\n"},
        {{"poweroff"}, "127.0.0.1 powered off; it answers nothing until it is switched on\n"},
    };
    for (const auto& c : cases) {
        const RunResult r = RunQzr(terminal + c.args);
        EXPECT_EQ(r.status, 0) << c.args[0] << ": " << r.err;
        std::string out = r.out;
        // The terminal's port differs from run to run.
        for (size_t at; (at = out.find(terminal[1])) != std::string::npos;)
            out.replace(at, terminal[1].size(), "127.0.0.1");
        // user set shows the user as user show does.
        if (c.args[0] == "user" && c.args[1] == "set")
            EXPECT_NE(out.find("name (text 1)             Brook\n"), std::string::npos) << out;
        else
            EXPECT_EQ(out, c.out) << c.args[0] << " " << c.args[1];
    }
    // The snapshot comes from the simulator by id, not through a command, so it can be taken
    // although the terminal is now off.
    const sim::TerminalState s = Snapshot(id);
    // Settings are stored under the terminal's own codes: setting5 is code 11, as the first row
    // prints.
    EXPECT_EQ(s.settings.at(11), 45u);
    EXPECT_EQ(s.settings.at(40), 3u);  // bell set wrote it after settings set
    // This is setting8, set by its bare number in the table and stored under code 3.
    EXPECT_EQ(s.settings.at(3), 6u);
    // The disable row was followed by enable, so the terminal must have ended up enabled.
    EXPECT_TRUE(s.enabled);
    EXPECT_EQ(s.doorStatus, 3u);
    EXPECT_FALSE(s.users.at(1002).enabled);
    EXPECT_EQ(s.users.at(1002).backups.at(11).value, 4242);
    EXPECT_EQ(s.users.at(1002).info->text1, u"Brook");
    EXPECT_EQ(s.users.at(1002).photo->size(), 6u);
    EXPECT_FALSE(s.users.at(1001).photo.has_value());
    EXPECT_EQ(s.users.count(7), 0u);
    EXPECT_EQ(s.bellTable[0], 0x0a);
    // Two hex digits make a byte, so the text of ones starts with 0x11.
    EXPECT_EQ(s.passTimes.at(7)[0], 0x11);
    EXPECT_FALSE(s.powered);
}

// bell, pass-times and groups write back what get gave, and one terminal's
// schedules copy onto another.
TEST_F(AdminCommands, SchedulesRoundTripThroughJson) {
    const Args from = Serve();
    int second = 0;
    // The target starts from a default state and not from the source's, so a match afterwards has
    // to come from the file.
    sim::TerminalState empty;
    const Args to = Serve(empty, &second);
    for (const char* family : {"bell", "pass-times", "groups"}) {
        const std::string file = dir.File(std::string(family) + ".json");
        RunResult r = RunQzr(from + Args{family, "get", "-o", file});
        ASSERT_EQ(r.status, 0) << family << ": " << r.err;
        r = RunQzr(to + Args{family, "set", file});
        ASSERT_EQ(r.status, 0) << family << ": " << r.err;
        // Compares the whole text, so a value that set drops or changes shows up as a difference
        // from the source's file.
        EXPECT_EQ(RunQzr(to + Args{family, "get"}).out, ReadText(file)) << family;
    }
    // The group-match values the library does not keep come back as 0.
    const nlohmann::json groups = nlohmann::json::parse(RunQzr(to + Args{"groups", "get"}).out);
    // These check sizes only: get prints five groups and ten match values.
    EXPECT_EQ(groups.at("groupPassTimes").size(), 5u);
    EXPECT_EQ(groups.at("groupMatch").size(), 10u);
}

TEST_F(AdminCommands, WhatATerminalCannotDoIsSaidSo) {
    // Switching this off is what makes the first two rows fail; the other rows fail for reasons of
    // their own.
    sim::TerminalState plain = FixtureState();
    plain.accessControl = false;
    const Args terminal = Serve(plain);
    WriteText(dir.File("bad.json"), R"({"passTimes": {"51": "00"}})");
    // Status 1 is for a job that could not be done, 2 for a command line that names an unknown
    // setting. The rows for pass time 51 and the missing file report the file's fault although
    // this terminal has no access control, so the file is looked at first.
    const struct {
        Args args;
        int status;
        std::string message;
    } cases[] = {
        {{"door", "status"}, 1, "has no access control, so no reading the door state"},
        {{"pass-times", "get"}, 1, "has no access control, so no reading pass time 1"},
        {{"user", "show", "5"}, 1, "user 5 is not enrolled on "},
        {{"photo", "get", "1002", "-"}, 1, "user 1002 has no photo on "},
        {{"pass-times", "set", dir.File("bad.json")}, 1, "pass time 51 is not one of 1 to 50"},
        {{"groups", "set", dir.File("missing.json")}, 1, "there is no such file"},
        {{"settings", "get", "speed"}, 2, "no setting speed"},
    };
    for (const auto& c : cases) {
        const RunResult r = RunQzr(terminal + c.args);
        EXPECT_EQ(r.status, c.status) << c.message;
        // Only part of the message is compared, as some go on with the terminal's address.
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

// logs erase: only what the collect store holds whole, and only when asked.
TEST_F(AdminCommands, LogsEraseOnlyWhatIsStored) {
    int id = 0;
    const Args terminal = Serve(&id);
    const std::string store = dir.File("store.db");
    // --yes alone is not enough: without a store to compare with, the command line itself is
    // refused with status 2.
    RunResult r = RunQzr(terminal + Args{"logs", "erase", "--yes"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("give --store DATABASE"), std::string::npos) << r.err;
    // Nothing has been collected yet, so all five records are missing from the store and the erase
    // is refused with status 1.
    r = RunQzr(terminal + Args{"logs", "erase", "--yes", "--store", store});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("holds 5 records that " + store + " lacks"), std::string::npos) << r.err;
    EXPECT_EQ(Snapshot(id).generalLog.Count(), 5u);
    // A refused erase must not leave the terminal disabled.
    EXPECT_TRUE(Snapshot(id).enabled);

    // Collecting puts the five records in the store; the very command refused above then succeeds.
    ASSERT_EQ(RunQzr(terminal + Args{"collect", store}).status, 0);
    r = RunQzr(terminal + Args{"logs", "erase", "--yes", "--store", store});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "erased the attendance log of " + terminal[1] + "\n");
    EXPECT_EQ(Snapshot(id).generalLog.Count(), 0u);
    // The management log, never collected, goes only with --force.
    r = RunQzr(terminal + Args{"logs", "erase", "--super", "--yes", "--force"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Snapshot(id).superLog.Count(), 0u);
    // The terminal must be enabled after a completed erase too.
    EXPECT_TRUE(Snapshot(id).enabled);
}

}  // namespace
}  // namespace qzr::cli::test
