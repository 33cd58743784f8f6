// backup and restore between simulated terminals: the second ends up with
// the first one's users and backups, byte for byte.
#include <sys/stat.h>
#include <unistd.h>

#include "sim_fixture.h"

namespace qzr::cli::test {
namespace {

using Transfer = SimTest;

// What the enrollment file carries of a user: the backups, not the
// privilege or the enabled mark.
std::map<int32_t, std::map<int, sim::Backup>> Backups(const sim::TerminalState& s) {
    std::map<int32_t, std::map<int, sim::Backup>> backups;
    for (const auto& [number, user] : s.users) backups[number] = user.backups;
    return backups;
}

// What the marks file beside it carries.
std::map<int32_t, std::pair<int, bool>> Marks(const sim::TerminalState& s) {
    std::map<int32_t, std::pair<int, bool>> marks;
    for (const auto& [number, user] : s.users) marks[number] = {user.privilege, user.enabled};
    return marks;
}

// What the marks file carries besides: information records, photos, pass times.
std::map<int32_t, std::string> Extras(const sim::TerminalState& s) {
    std::map<int32_t, std::string> extras;
    for (const auto& [number, user] : s.users) {
        std::string e;
        if (user.info)
            e += std::to_string(user.info->option) + (user.info->flag ? "F" : "f") +
                 std::to_string(user.info->year * 10000 + user.info->month * 100 + user.info->day) + "|" +
                 std::string(user.info->text1.begin(), user.info->text1.end()) + "|" +
                 std::string(user.info->text2.begin(), user.info->text2.end()) + "|" +
                 std::string(user.info->text3.begin(), user.info->text3.end());
        if (user.photo) e += "|photo " + std::string(user.photo->begin(), user.photo->end());
        if (user.passTime) e += "|pass " + std::string(user.passTime->begin(), user.passTime->end());
        if (!e.empty()) extras[number] = e;
    }
    return extras;
}

bool SameBackups(const sim::TerminalState& a, const sim::TerminalState& b) {
    const auto x = Backups(a), y = Backups(b);
    if (x.size() != y.size()) return false;
    for (const auto& [number, backups] : x) {
        const auto other = y.find(number);
        if (other == y.end() || other->second.size() != backups.size()) return false;
        for (const auto& [n, backup] : backups) {
            const auto match = other->second.find(n);
            if (match == other->second.end() || match->second.value != backup.value ||
                match->second.data != backup.data)
                return false;
        }
    }
    return true;
}

TEST_F(Transfer, BackupThenRestoreOntoASecondTerminal) {
    for (const bool sample : {false, true}) {
        SCOPED_TRACE(sample ? "the simulator's sample terminal" : "the test terminal");
        int first = 0, second = 0;
        const Args from = Serve(sample ? sim::SampleState() : FixtureState(), &first);
        sim::TerminalState empty;
        empty.machineNumber = 2;
        const Args to = Serve(empty, &second);
        const std::string file = dir.File(sample ? "sample.dat" : "users.dat");

        RunResult r = RunQzr(from + Args{"backup", file});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
        // Off a terminal the progress comes as plain lines.
        EXPECT_EQ(r.err.find('\r'), std::string::npos);
        r = RunQzr(to + Args{"restore", file});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
        EXPECT_TRUE(SameBackups(Snapshot(first), Snapshot(second)));
        // Administrators stay administrators, disabled users stay disabled.
        EXPECT_EQ(Marks(Snapshot(first)), Marks(Snapshot(second)));
        // Names and texts, photos and pass times come along.
        EXPECT_EQ(Extras(Snapshot(first)), Extras(Snapshot(second)));
        EXPECT_NE(Extras(Snapshot(first)), Extras(sim::TerminalState{}));
        EXPECT_NE(r.out.find("read back from " + to[1] + ": all as written\n"), std::string::npos) << r.out;
        EXPECT_EQ(Snapshot(second).enrollSaves, 1);
    }
}

// A file that a terminal wrote has no marks beside it: the restore says so.
// A damaged marks file stops the restore before the terminal is touched.
TEST_F(Transfer, RestoreWithoutMarksOrWithDamagedOnes) {
    const std::string file = dir.File("users.dat");
    ASSERT_EQ(RunQzr(Serve() + Args{"backup", file}).status, 0);
    std::remove((file + ".marks.json").c_str());
    int second = 0;
    sim::TerminalState empty;
    RunResult r = RunQzr(Serve(empty, &second) + Args{"restore", file});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("warning: no " + file + ".marks.json beside the file"), std::string::npos) << r.err;
    EXPECT_EQ(Snapshot(second).users.at(1001).privilege, 0);

    // Each of these would set marks that nobody wrote: none is taken.
    const std::string valid = R"({"enroll": 1001, "privilege": 1, "enabled": true})";
    const struct {
        const char* name;
        std::string text;
        const char* reason;
    } cases[] = {
        {"no list", R"({"users": 5})", "(it has no list of users)"},
        {"not JSON", "{\"users\": [", "(it is not JSON)"},
        {"bytes after a NUL", R"({"users": []})" + std::string(1, '\0') + R"({"users": [)" + valid + "]}",
         "(it holds a NUL byte)"},
        {"a member missing", R"({"users": [{"enroll": 1001, "privilege": 1}]})",
         "(entry 1 lacks enroll, privilege or enabled)"},
        {"a number too large to be one", R"({"users": [{"enroll": 1e300, "privilege": 0, "enabled": true}]})",
         "(entry 1: enroll 1e+300 is no user number)"},
        {"a number that would wrap", R"({"users": [{"enroll": 99999999999, "privilege": 0, "enabled": true}]})",
         "(entry 1: enroll 99999999999 is no user number)"},
        {"a fraction", R"({"users": [)" + valid + R"(, {"enroll": 2.5, "privilege": 0, "enabled": true}]})",
         "(entry 2: enroll 2.5 is no user number)"},
        {"a negative privilege", R"({"users": [{"enroll": 1001, "privilege": -7, "enabled": true}]})",
         "(user 1001: privilege -7 is not one from 0 to 255)"},
        {"a privilege beyond a byte", R"({"users": [{"enroll": 1001, "privilege": 256, "enabled": true}]})",
         "(user 1001: privilege 256 is not one from 0 to 255)"},
        {"enabled as a number", R"({"users": [{"enroll": 1001, "privilege": 0, "enabled": 1}]})",
         "(user 1001: enabled 1 is neither true nor false)"},
        {"a user twice", R"({"users": [)" + valid + R"(, {"enroll": 1001, "privilege": 0, "enabled": false}]})",
         "(user 1001 is in it twice)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteText(file + ".marks.json", c.text);
        int third = 0;
        r = RunQzr(Serve(empty, &third) + Args{"restore", file});
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(IsOneLine(r.err));
        EXPECT_NE(r.err.find(file + ".marks.json is not a marks file that `qzr backup` wrote " + c.reason),
                  std::string::npos)
            << r.err;
        EXPECT_TRUE(Snapshot(third).users.empty());
    }

    // A named pipe in its place would block the restore for as long as
    // nobody writes to it.
    std::remove((file + ".marks.json").c_str());
    ASSERT_EQ(mkfifo((file + ".marks.json").c_str(), 0600), 0);
    int fourth = 0;
    r = RunQzr(Serve(empty, &fourth) + Args{"restore", file});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(file + ".marks.json is not a regular file"), std::string::npos) << r.err;
    EXPECT_TRUE(Snapshot(fourth).users.empty());
}

// The marks file says which enrollment file it belongs to and holds a
// check over its users: a changed one, or one beside another file, stops
// the restore before the terminal is touched. A marks file from before
// (privileges and enabled marks only) is still taken.
TEST_F(Transfer, TheMarksFileIsCheckedAndOldOnesAreRead) {
    const std::string file = dir.File("users.dat"), other = dir.File("other.dat");
    ASSERT_EQ(RunQzr(Serve() + Args{"backup", file}).status, 0);
    sim::TerminalState fewer = FixtureState();
    fewer.users.erase(7);
    ASSERT_EQ(RunQzr(Serve(fewer) + Args{"backup", other}).status, 0);
    const std::string marks = ReadText(file + ".marks.json");
    std::string changed = marks;
    changed.replace(changed.find("\"privilege\": 1"), 14, "\"privilege\": 0");
    const struct {
        std::string text;
        std::string reason;
    } cases[] = {
        {changed, "(its checksum does not match its users: was it changed?)"},
        {ReadText(other + ".marks.json"), "(it belongs to another enrollment file than " + file + ")"},
    };
    sim::TerminalState empty;
    for (const auto& c : cases) {
        WriteText(file + ".marks.json", c.text);
        int id = 0;
        const RunResult r = RunQzr(Serve(empty, &id) + Args{"restore", file});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(file + ".marks.json is not a marks file that `qzr backup` wrote " + c.reason),
                  std::string::npos)
            << r.err;
        EXPECT_TRUE(Snapshot(id).users.empty());
    }
    WriteText(file + ".marks.json", R"({"users": [{"enroll": 1001, "privilege": 1, "enabled": false}]})");
    int id = 0;
    const RunResult r = RunQzr(Serve(empty, &id) + Args{"restore", file});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Snapshot(id).users.at(1001).privilege, 1);
    EXPECT_FALSE(Snapshot(id).users.at(1001).enabled);
}

// Where a backup cannot be written is found out before any backup travels.
TEST_F(Transfer, ABackupThatCannotBeWrittenDownloadsNothing) {
    int id = 0;
    const Args terminal = Serve(&id);
    Edit(id, [](sim::TerminalState& s) {
        s.faults.push_back(FaultOnce("refuse", 145));
        s.faults.back().error = 3;
    });
    ASSERT_EQ(mkfifo(dir.File("pipe.dat").c_str(), 0600), 0);
    ASSERT_EQ(mkdir(dir.File("folder.dat").c_str(), 0700), 0);
    const struct {
        std::string path;
        std::string message;
    } cases[] = {
        {dir.File("no/such/users.dat"), "the directory " + dir.File("no/such") + " is not there"},
        {dir.File("pipe.dat"), "a backup is a file (with another beside it), not a pipe or a device"},
        {dir.File("folder.dat"), "it is a directory"},
    };
    for (const auto& c : cases) {
        const RunResult r = RunQzr(terminal + Args{"backup", c.path});
        EXPECT_EQ(r.status, 1) << c.path;
        EXPECT_NE(r.err.find("cannot write " + c.path + ": " + c.message), std::string::npos) << r.err;
        EXPECT_EQ(Snapshot(id).faults.size(), 1u) << "a backup was read for " << c.path;
    }
}

TEST_F(Transfer, TheBackupFileListsTheUsers) {
    const std::string file = dir.File("users");
    const Args terminal = Serve();
    RunResult r = RunQzr(terminal + Args{"backup", file});
    ASSERT_EQ(r.status, 0) << r.err;
    // The library's own rule names the file.
    EXPECT_EQ(r.out, "backed up 3 users, 6 backups from " + terminal[1] + " to " + file + ".dat\nnames, texts, " +
                         "privileges, enabled marks, photos and pass times in " + file + ".dat.marks.json\n");
    r = RunQzr({"usb-users", file + ".dat", "--format", "csv"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "enroll,name,backups\n7,,11\n1001,,0 3 10 12\n1002,,1\n");
}

TEST_F(Transfer, WhatCannotBeDoneLeavesFilesAndTerminalsAlone) {
    int id = 0;
    const Args terminal = Serve(&id);
    WriteText(dir.File("kept.dat"), "an older backup");
    // A terminal whose one backup is a value of 0, which the file cannot hold.
    sim::TerminalState zero;
    zero.users[5].enrollNumber = 5;
    zero.users[5].backups[10].value = 0;
    const struct {
        Args args;
        std::string message;
    } cases[] = {
        {Serve(sim::TerminalState{}) + Args{"backup", dir.File("kept.dat")}, "has no enrolled users (QZR_E_EMPTY, -8)"},
        {terminal + Args{"restore", dir.CopyOf(TestData("not_a_log.txt"))}, "is not a USB enrollment file"},
        {terminal + Args{"restore", dir.File("kept.dat")}, "is not a USB enrollment file"},
        {terminal + Args{"restore", dir.File("missing.dat")}, "cannot open"},
    };
    for (const auto& c : cases) {
        const RunResult r = RunQzr(c.args);
        EXPECT_EQ(r.status, 1) << c.message;
        EXPECT_TRUE(IsOneLine(r.err));
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // The progress lines come first; the failure is the last line.
    const RunResult r = RunQzr(Serve(zero) + Args{"backup", dir.File("kept.dat")});
    EXPECT_EQ(r.status, 1);
    const std::string last = r.err.substr(r.err.rfind('\n', r.err.size() - 2) + 1);
    EXPECT_NE(last.find("no backup of"), std::string::npos) << r.err;
    EXPECT_NE(last.find("can be kept in an enrollment file (QZR_E_EMPTY, -8)"), std::string::npos) << r.err;
    EXPECT_EQ(ReadText(dir.File("kept.dat")), "an older backup");
    EXPECT_TRUE(SameBackups(Snapshot(id), FixtureState()));
    EXPECT_EQ(Snapshot(id).enrollSaves, 0);
}

}  // namespace
}  // namespace qzr::cli::test
