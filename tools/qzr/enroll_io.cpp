#include "enroll_io.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "errors.h"
#include "local_file.h"
#include "qzrattend.h"
#include "session.h"

namespace qzr::cli {
namespace {

constexpr size_t kLargestBackup = 17520;    // backup 12; templates take 816
constexpr size_t kUserTextRoom = 64;        // 8 UTF-16 units as 8-bit text, and more
constexpr size_t kLongestEnrollName = 248;
constexpr size_t kInfoText1Room = 205, kInfoText2Room = 52, kInfoText3Room = 157;
constexpr size_t kLargestPhoto = 15008;  // the name as given, before the library completes it

struct Pair {
    int32_t enroll, backup;
};

[[noreturn]] void FileFailed(int32_t code, const std::string& name) {
    const std::string path = EnrollFilePath(name);
    switch (code) {
        case QZR_E_ARGUMENT:
            Fail(code, fmt::format("cannot open {}", path),
                 name.size() > kLongestEnrollName ? WhyNotReadable(name, {}, kLongestEnrollName)
                                                  : WhyNotReadable(path, "does another program hold it open?"));
        case QZR_E_BAD_DATA:
        case QZR_E_NO_MEMORY:
            Fail(code, fmt::format("{} is not a USB enrollment file", path),
                 "give a file that a terminal or `qzr backup` wrote");
        default: Fail(code, fmt::format("reading {} failed", path));
    }
}

// Walks the enrollment file that the offline device holds.
void WalkEnrollFile(const std::function<void(int32_t enroll, int32_t backup, const uint8_t* data, int32_t value,
                                             const std::string& name)>& each) {
    std::vector<uint8_t> data(kLargestBackup);
    char text[kUserTextRoom];
    for (;;) {
        int32_t enroll = 0, backup = 0, value = 0;
        text[0] = '\0';
        char* textOut = text;
        const int32_t result = TQ_USBGetOneEnrollData(kOfflineSlot, &enroll, &backup, data.data(), &value, &textOut);
        if (result == QZR_E_NO_MORE) return;
        Check(result, "reading the enrollment file");
        each(enroll, backup, data.data(), value, text);
    }
}

int64_t ReadEnrollFileIntoOffline(const std::string& path) {
    const int32_t result = TQ_USBReadAllEnrollDataFromFile(kOfflineSlot, path.c_str());
    if (result != QZR_OK) FileFailed(result, path);
    int32_t count = 0;
    Check(TQ_USBReadAllEnrollDataCount(kOfflineSlot, &count), "counting the enrollment file");
    return count;
}

// The user list as (user, backup) pairs, and grouped by user.
std::vector<Pair> ReadPairs(int32_t slot, const std::string& terminalName, std::vector<UserBackups>& users) {
    std::vector<Pair> pairs;
    const int32_t loaded = TQ_ReadAllUserID(slot);
    if (loaded == QZR_E_EMPTY) return pairs;
    Check(loaded, fmt::format("downloading the user list from {}", terminalName));
    for (;;) {
        int32_t enroll = 0, backup = 0, privilege = 0, enabled = 0;
        const int32_t result = TQ_GetAllUserID(slot, &enroll, &backup, &privilege, &enabled);
        if (result == QZR_E_NO_MORE) break;
        Check(result, "reading the user list");
        pairs.push_back({enroll, backup});
        if (users.empty() || users.back().enroll != enroll)
            users.push_back(UserBackups{enroll, privilege, enabled != 0, {}, {}});
        users.back().backups.push_back(backup);
    }
    return pairs;
}

// Writes the marks beside the file, whole or not at all.
void WriteMarks(const std::string& path, const std::vector<UserBackups>& users) {
    nlohmann::json list = nlohmann::json::array();
    for (const UserBackups& u : users)
        list.push_back({{"enroll", u.enroll}, {"privilege", u.privilege}, {"enabled", u.enabled}});
    const std::string partial = path + ".partial";
    {
        std::ofstream out(partial, std::ios::trunc);
        out << nlohmann::json{{"users", list}}.dump(1) << '\n';
        out.flush();
        if (!out) {
            out.close();
            std::remove(partial.c_str());
            throw Failure(fmt::format("cannot write {}: is the directory writable?", path));
        }
    }
    if (std::rename(partial.c_str(), path.c_str()) != 0) {
        std::remove(partial.c_str());
        throw Failure(fmt::format("cannot put {} in place: is the directory writable?", path));
    }
}

struct Marks {
    int32_t privilege = 0;
    bool enabled = true;
};

constexpr int64_t kLargestMarksFile = 64 << 20;  // a million users take about 60 MB

// The whole of a marks file; false when there is none. Opened without
// blocking and read only when it is a regular file, so that a named pipe or
// a device in its place cannot hold the restore.
bool ReadMarksText(const std::string& path, std::string& text) {
    const int fd = OpenRegularFile(path);
    if (fd < 0) {
        if (errno == ENOENT) return false;
        if (errno == EINVAL)
            throw Failure(fmt::format("{} is not a regular file: move it away to restore without marks", path));
        throw Failure(fmt::format("cannot read {}: {}", path, std::strerror(errno)));
    }
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } closer{fd};
    struct stat info {};
    if (fstat(fd, &info) != 0) throw Failure(fmt::format("cannot read {}: {}", path, std::strerror(errno)));
    if (info.st_size > kLargestMarksFile)
        throw Failure(
            fmt::format("{} is larger than any marks file `qzr backup` writes: move it away to restore "
                        "without it",
                        path));
    text.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n == 0) return true;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw Failure(fmt::format("cannot read {}: {}", path, std::strerror(errno)));
        text.append(buffer, static_cast<size_t>(n));
        if (static_cast<int64_t>(text.size()) > kLargestMarksFile)
            throw Failure(fmt::format("{} grew while it was read: restore again", path));
    }
}

// A whole number in [low, high], or nothing: no fraction, no exponent, no
// wrap-around.
std::optional<int64_t> WholeNumber(const nlohmann::json& value, int64_t low, int64_t high) {
    int64_t n = 0;
    if (value.is_number_unsigned()) {
        const uint64_t u = value.get<uint64_t>();
        if (u > static_cast<uint64_t>(high)) return std::nullopt;
        n = static_cast<int64_t>(u);
    } else if (value.is_number_integer()) {
        n = value.get<int64_t>();
    } else {
        return std::nullopt;
    }
    if (n < low || n > high) return std::nullopt;
    return n;
}

// The marks that a backup wrote beside the enrollment file; false when
// there are none. Anything in them that a backup cannot have written stops
// the restore with the reason.
bool ReadMarks(const std::string& path, std::map<int32_t, Marks>& marks) {
    std::string text;
    if (!ReadMarksText(path, text)) return false;
    const auto bad = [&path](const std::string& why) {
        return Failure(
            fmt::format("{} is not a marks file that `qzr backup` wrote ({}): move it away to restore "
                        "without it",
                        path, why));
    };
    // The parser takes a NUL for the end of the text and would pass over
    // whatever follows it; JSON holds no NUL byte.
    if (text.find('\0') != std::string::npos) throw bad("it holds a NUL byte");
    const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded()) throw bad("it is not JSON");
    if (!doc.is_object() || !doc.contains("users") || !doc.at("users").is_array()) throw bad("it has no list of users");
    size_t entry = 0;
    for (const nlohmann::json& u : doc.at("users")) {
        ++entry;
        if (!u.is_object() || !u.contains("enroll") || !u.contains("privilege") || !u.contains("enabled"))
            throw bad(fmt::format("entry {} lacks enroll, privilege or enabled", entry));
        const auto enroll = WholeNumber(u.at("enroll"), INT32_MIN, INT32_MAX);
        if (!enroll) throw bad(fmt::format("entry {}: enroll {} is no user number", entry, u.at("enroll").dump()));
        const auto privilege = WholeNumber(u.at("privilege"), 0, 255);
        if (!privilege)
            throw bad(fmt::format("user {}: privilege {} is not one from 0 to 255", *enroll, u.at("privilege").dump()));
        if (!u.at("enabled").is_boolean())
            throw bad(fmt::format("user {}: enabled {} is neither true nor false", *enroll, u.at("enabled").dump()));
        const bool added = marks
                               .emplace(static_cast<int32_t>(*enroll),
                                        Marks{static_cast<int32_t>(*privilege), u.at("enabled").get<bool>()})
                               .second;
        if (!added) throw bad(fmt::format("user {} is in it twice", *enroll));
    }
    return true;
}

}  // namespace

bool NotThere(int32_t code) {
    return code == QZR_E_WRITE_REFUSED || code == QZR_E_DEVICE_1 || code == QZR_E_DEVICE_2 || code == QZR_E_DEVICE;
}

UserDetails ReadUserDetails(int32_t slot, const std::string& terminalName, const UserBackups& listed) {
    UserDetails d;
    d.enroll = listed.enroll;
    d.privilege = listed.privilege;
    d.enabled = listed.enabled;
    d.backups = listed.backups;
    char text1[kInfoText1Room] = {}, text2[kInfoText2Room] = {}, text3[kInfoText3Room] = {};
    char *out1 = text1, *out2 = text2, *out3 = text3;
    int32_t reserved = 0;
    const int32_t info = TQ_GetOneUserInfo(slot, d.enroll, &d.option, &d.flag, &d.date, &out1, &out2, &out3, &reserved);
    if (info == QZR_OK) {
        d.hasInfo = true;
        d.text1 = text1;
        d.text2 = text2;
        d.text3 = text3;
    } else if (!NotThere(info)) {
        Check(info, fmt::format("reading the information of user {} from {}", d.enroll, terminalName));
    }
    for (int backup : d.backups) {
        if (backup != 10 && backup != 11) continue;
        int32_t value = 0;
        Check(TQ_GetEnrollData(slot, d.enroll, backup, nullptr, &value),
              fmt::format("reading backup {} of user {} from {}", backup, d.enroll, terminalName));
        d.values.push_back(value);
    }
    std::vector<uint8_t> photo(kLargestPhoto);
    int32_t length = 0;
    const int32_t got = TQ_GetPhotoData(slot, d.enroll, photo.data(), &length);
    if (got == QZR_OK) {
        d.hasPhoto = true;
        photo.resize(static_cast<size_t>(length));
        d.photo = std::move(photo);
    } else if (!NotThere(got)) {
        Check(got, fmt::format("reading the photo of user {} from {}", d.enroll, terminalName));
    }
    uint8_t times[3] = {};
    const int32_t pass = TQ_GetUserPassTime(slot, d.enroll, &d.group, times, sizeof times);
    if (pass == QZR_OK) {
        d.hasPassTime = true;
        d.passTimes.assign(times, times + sizeof times);
    } else if (pass != QZR_NOT_CONNECTED && !NotThere(pass)) {
        // 0: the terminal has no access control, and keeps no pass times.
        Check(pass, fmt::format("reading the pass times of user {} from {}", d.enroll, terminalName));
    }
    return d;
}

std::string MarksPath(const std::string& enrollFilePath) { return enrollFilePath + ".marks.json"; }

std::vector<UserBackups> ReadUserList(int32_t slot, const std::string& terminalName) {
    std::vector<UserBackups> users;
    ReadPairs(slot, terminalName, users);
    return users;
}

std::vector<UserBackups> ReadEnrollFile(const std::string& path) {
    ReadEnrollFileIntoOffline(path);
    std::vector<UserBackups> users;
    WalkEnrollFile([&](int32_t enroll, int32_t backup, const uint8_t*, int32_t, const std::string& name) {
        if (users.empty() || users.back().enroll != enroll) users.push_back(UserBackups{enroll, 0, true, name, {}});
        users.back().backups.push_back(backup);
    });
    return users;
}

std::vector<Column> TerminalUserColumns() { return {{"enroll", 8}, {"privilege", 0}, {"enabled", 0}, {"backups", 0}}; }
Row TerminalUserRow(const UserBackups& u) { return {int64_t{u.enroll}, int64_t{u.privilege}, u.enabled, u.backups}; }
std::vector<Column> FileUserColumns() { return {{"enroll", 8}, {"name", 8}, {"backups", 0}}; }
Row FileUserRow(const UserBackups& u) { return {int64_t{u.enroll}, u.name, u.backups}; }

std::string EnrollFilePath(const std::string& name) {
    if (name.find('.') != std::string::npos) return name;
    if (!name.empty() && name.back() == '/') return name + "QZRUser.dat";
    struct stat info {};
    if (stat(name.c_str(), &info) != 0) return name + ".dat";
    return S_ISDIR(info.st_mode) ? name + "/QZRUser.dat" : name;
}

TransferSummary BackupToFile(int32_t slot, const std::string& terminalName, const std::string& path,
                             const ProgressFn& progress) {
    TransferSummary summary;
    std::vector<UserBackups> users;
    const std::vector<Pair> pairs = ReadPairs(slot, terminalName, users);
    if (pairs.empty()) Fail(QZR_E_EMPTY, fmt::format("{} has no enrolled users", terminalName), "nothing to back up");

    // The table is built in the offline device, so the terminal's slot
    // keeps its own downloads.
    std::vector<uint8_t> data(kLargestBackup);
    int64_t done = 0;
    if (progress) progress(0, static_cast<int64_t>(pairs.size()));
    for (const Pair& p : pairs) {
        int32_t value = 0;
        Check(TQ_GetEnrollData(slot, p.enroll, p.backup, data.data(), &value),
              fmt::format("reading backup {} of user {} from {}", p.backup, p.enroll, terminalName));
        if (p.enroll < 1 || ((p.backup == 10 || p.backup == 11) && value == 0)) {
            ++summary.notKept;
        } else {
            Check(TQ_USBSetOneEnrollData(kOfflineSlot, p.enroll, p.backup, data.data(), value, ""),
                  fmt::format("adding backup {} of user {} to the file", p.backup, p.enroll));
            ++summary.backups;
        }
        if (progress) progress(++done, static_cast<int64_t>(pairs.size()));
    }

    summary.users = static_cast<int64_t>(users.size());
    summary.path = EnrollFilePath(path);
    const std::string partial = summary.path + ".partial";
    const int32_t written = TQ_USBWriteAllEnrollDataToFile(kOfflineSlot, partial.c_str());
    if (written != QZR_OK) {
        std::remove(partial.c_str());
        if (written == QZR_E_EMPTY)
            Fail(written, fmt::format("no backup of {} can be kept in an enrollment file", terminalName),
                 "its users hold only values of 0 or user numbers below 1");
        Fail(written, fmt::format("writing {} failed", summary.path),
             partial.size() > kLongestLibraryPath
                 ? fmt::format("the library writes it first as {}, a path of {} characters, and opens none longer "
                               "than {}: give a shorter one",
                               partial, partial.size(), kLongestLibraryPath)
                 : "is the directory there and writable?");
    }
    if (std::rename(partial.c_str(), summary.path.c_str()) != 0) {
        std::remove(partial.c_str());
        throw Failure(fmt::format("cannot put {} in place: is the directory writable?", summary.path));
    }
    // Read it back: what the file holds is what a restore will find.
    const int64_t kept = ReadEnrollFileIntoOffline(summary.path);
    summary.notKept += summary.backups - kept;
    summary.backups = kept;
    summary.marksPath = MarksPath(summary.path);
    WriteMarks(summary.marksPath, users);
    return summary;
}

TransferSummary RestoreFromFile(int32_t slot, const std::string& terminalName, const std::string& path,
                                const ProgressFn& progress) {
    TransferSummary summary;
    summary.path = path;
    // The marks are read first: a damaged marks file stops the restore
    // before the terminal is touched.
    std::map<int32_t, Marks> marks;
    summary.marksPath = MarksPath(EnrollFilePath(path));
    summary.noMarks = !ReadMarks(summary.marksPath, marks);
    const int64_t total = ReadEnrollFileIntoOffline(path);
    if (progress) progress(0, total);
    int32_t lastUser = 0;
    std::vector<int32_t> restored;
    WalkEnrollFile([&](int32_t enroll, int32_t backup, const uint8_t* data, int32_t value, const std::string&) {
        Check(TQ_PutEnrollData(slot, enroll, backup, data, value),
              fmt::format("writing backup {} of user {} to {}", backup, enroll, terminalName));
        if (enroll != lastUser || summary.users == 0) {
            ++summary.users;
            restored.push_back(enroll);
        }
        lastUser = enroll;
        if (progress) progress(++summary.backups, total);
    });
    for (int32_t enroll : restored) {
        const auto m = marks.find(enroll);
        if (m == marks.end()) continue;
        if (m->second.privilege == 0 || m->second.privilege == 1)
            Check(TQ_ModifyPrivilege(slot, enroll, m->second.privilege),
                  fmt::format("setting the privilege of user {} on {}", enroll, terminalName));
        else
            summary.privilegeNotSet.push_back(enroll);
        Check(TQ_EnableUser(slot, enroll, m->second.enabled ? 1 : 0),
              fmt::format("setting the enabled mark of user {} on {}", enroll, terminalName));
        ++summary.marksSet;
    }
    Check(TQ_SaveEnrollData(slot), fmt::format("having {} save its enrollment data", terminalName));
    return summary;
}

}  // namespace qzr::cli
