// Enrolled users through the public API: the user list of a terminal, the
// USB enrollment file, and moving every backup between the two.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "output.h"

namespace qzr::cli {

struct UserBackups {
    int32_t enroll = 0;
    int32_t privilege = 0;  // terminal users only
    bool enabled = true;    // terminal users only
    std::string name;       // the name: a file's user text, a terminal's text 1
    std::vector<int> backups;
};

// Everything a terminal holds for one user beyond the backups' data.
struct UserDetails {
    int32_t enroll = 0;
    int32_t privilege = 0;
    bool enabled = true;
    std::vector<int> backups;
    bool hasInfo = false;  // the user-information record
    int32_t option = 0;
    int32_t flag = 0;
    double date = 0.0;  // 0: none
    std::string text1, text2, text3;
    std::vector<int32_t> values;  // backups 10 and 11 in that order, for those the user has
    bool hasPhoto = false;
    std::vector<uint8_t> photo;
    bool hasPassTime = false;  // a terminal with access control
    int32_t group = 0;
    std::vector<int> passTimes;  // three bytes
};

// A refusal that says the record is not there (or the user is not).
bool NotThere(int32_t code);
// Text 1 of the user's information record; empty when there is none.
std::string ReadUserName(int32_t slot, const std::string& terminalName, int32_t enroll);
// Reads the user's information record, photo, values and pass times.
UserDetails ReadUserDetails(int32_t slot, const std::string& terminalName, const UserBackups& listed);

// The user list of a connected terminal, one entry per user, backups ascending.
std::vector<UserBackups> ReadUserList(int32_t slot, const std::string& terminalName);
// The users of a USB enrollment file.
std::vector<UserBackups> ReadEnrollFile(const std::string& path);

std::vector<Column> TerminalUserColumns();
Row TerminalUserRow(const UserBackups& user);
std::vector<Column> FileUserColumns();
Row FileUserRow(const UserBackups& user);

// Called with (done, total) as backups move.
using ProgressFn = std::function<void(int64_t done, int64_t total)>;

struct TransferSummary {
    int64_t users = 0;
    int64_t backups = 0;
    int64_t notKept = 0;  // backups the file format cannot hold (a value of 0, a user number below 1)
    std::string path;     // the file as written
    // The enrollment file keeps no privilege, enabled mark, information
    // record, photo or pass times; the marks file beside it does. Restore: users whose marks were set, or, without
    // a marks file, users left with the terminal's own marks.
    std::string marksPath;
    int64_t marksSet = 0;
    bool noMarks = false;
    std::vector<int32_t> privilegeNotSet;  // privileges above 1, which the library cannot set
    std::vector<int32_t> passTimesNotSet;  // the terminal keeps no pass times
    bool verified = false;                 // restore: everything read back as written
};

// Every backup of every user of the terminal into a USB enrollment file. The
// file is complete or untouched: it is written beside and renamed into place.
TransferSummary BackupToFile(int32_t slot, const std::string& terminalName, const std::string& path,
                             const ProgressFn& progress);
// Every backup of a USB enrollment file onto the terminal, then saved there.
TransferSummary RestoreFromFile(int32_t slot, const std::string& terminalName, const std::string& path,
                                const ProgressFn& progress);

// The path that the library makes of an enrollment file name: a name without
// a dot gets ".dat", or "/QZRUser.dat" when it names a directory.
std::string EnrollFilePath(const std::string& name);
// Where backup keeps the users' privilege and enabled marks: beside the file.
std::string MarksPath(const std::string& enrollFilePath);

// What backup keeps of a user beside the enrollment file.
struct Marks {
    int32_t privilege = 0;
    bool enabled = true;
    bool hasInfo = false;
    int32_t option = 0;
    bool flag = false;
    double date = 0.0;
    std::string name, text2, text3;
    bool hasPhoto = false;
    std::vector<uint8_t> photo;
    bool hasPassTime = false;
    int32_t group = 0;
    std::vector<int> passTimes;
};
// The marks in the file at `path`, by user, checked against the enrollment
// file at `enrollPath`; false when there is no such file. Throws a Failure
// for a file that is not a marks file that backup wrote for that file.
bool ReadMarks(const std::string& path, const std::string& enrollPath, std::map<int32_t, Marks>& marks);

}  // namespace qzr::cli
