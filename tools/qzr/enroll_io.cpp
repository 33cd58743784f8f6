/*
 * Lists enrolled users and carries them between a terminal and a USB enrollment file. Enrollment
 * files are loaded, walked and built in the library's offline slot, so a file must be loaded there
 * before it is walked. What that format lacks goes into a JSON sidecar beside it, which WriteMarks
 * writes and ReadMarks checks and parses. BackupToFile downloads everything before it writes,
 * while RestoreFromFile validates both files before it touches the terminal, then writes, saves
 * and compares. Library result codes become exceptions, so a failing step ends the whole
 * operation.
 */
#include "enroll_io.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "checksum.h"
#include "errors.h"
#include "local_file.h"
#include "names.h"
#include "ole_date.h"
#include "qzrattend.h"
#include "session.h"

namespace qzr::cli {
namespace {

// Buffers that receive a backup of unknown kind have this size, so that the largest block fits
// whichever backup comes.
constexpr size_t kLargestBackup = 17520;  // backup 12
constexpr size_t kTemplateSize = 816;
constexpr size_t kUserTextRoom = 64;  // 8 UTF-16 units as 8-bit text, and more
constexpr size_t kLongestEnrollName = 248;
constexpr size_t kInfoText1Room = 205, kInfoText2Room = 52, kInfoText3Room = 157;
constexpr size_t kLargestPhoto = 15008;  // the name as given, before the library completes it

struct Pair {
    int32_t enroll, backup;
};

// What the sidecar keeps of a user beside the backups.

constexpr int kSidecarFormat = 2;

// Does not return: each case throws. The message names the completed path, so for a missing
// "users" it speaks of "users.dat", while the length test looks at the name as it was given.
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
    // One buffer serves all records, so the data pointer given to the callback is good only during
    // that call; whoever needs the bytes later must copy them, as RestoreFromFile does. An
    // exception from the callback ends the walk partway.
    std::vector<uint8_t> data(kLargestBackup);
    char text[kUserTextRoom];
    for (;;) {
        int32_t enroll = 0, backup = 0, value = 0;
        // Cleared for each record, so that one whose text the library leaves alone does not show
        // the name of the record before it.
        text[0] = '\0';
        char* textOut = text;
        const int32_t result = TQ_USBGetOneEnrollData(kOfflineSlot, &enroll, &backup, data.data(), &value, &textOut);
        // Running out of records is the normal end and is tested before Check, which is there to
        // turn failures into exceptions.
        if (result == QZR_E_NO_MORE) return;
        Check(result, "reading the enrollment file");
        each(enroll, backup, data.data(), value, text);
    }
}

// Returns the number of backups, not of users: a user with two fingers and a card counts three
// times. RestoreFromFile builds its progress total on this.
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
    // A terminal without users is no error here: both results stay empty. A listing then has no
    // rows, while BackupToFile refuses to go on.
    if (loaded == QZR_E_EMPTY) return pairs;
    Check(loaded, fmt::format("downloading the user list from {}", terminalName));
    for (;;) {
        int32_t enroll = 0, backup = 0, privilege = 0, enabled = 0;
        const int32_t result = TQ_GetAllUserID(slot, &enroll, &backup, &privilege, &enabled);
        if (result == QZR_E_NO_MORE) break;
        Check(result, "reading the user list");
        pairs.push_back({enroll, backup});
        // Grouping relies on a user's entries being next to each other: (7,0), (7,1), (9,10) gives
        // user 7 with backups 0 and 1, then user 9. The privilege and the enabled mark are taken
        // from the user's first entry. The name is left empty, to be filled in by a caller that
        // wants it.
        if (users.empty() || users.back().enroll != enroll)
            users.push_back(UserBackups{enroll, privilege, enabled != 0, {}, {}});
        users.back().backups.push_back(backup);
    }
    return pairs;
}

// Two lowercase digits per byte, with a leading zero where needed: the bytes 10 and 255 become
// "0aff". FromPlainHex depends on this fixed width.
std::string PlainHex(const std::vector<uint8_t>& bytes) {
    std::string text;
    for (uint8_t b : bytes) text += fmt::format("{:02x}", b);
    return text;
}

// Gives nothing for an odd length or a character that is no hex digit; an empty text is valid and
// gives no bytes.
std::optional<std::vector<uint8_t>> FromPlainHex(const std::string& text) {
    if (text.size() % 2) return std::nullopt;
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < text.size(); i += 2) {
        const std::string pair = text.substr(i, 2);
        // The digits are checked before std::stoi sees them, because it would take "+f" or " f"
        // for 15 and would throw its own exception on "zz".
        if (pair.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return std::nullopt;
        bytes.push_back(static_cast<uint8_t>(std::stoi(pair, nullptr, 16)));
    }
    return bytes;
}

// A date of 0.0 stands for no date and gives an empty text, as does a value that does not convert.
// The time of day is dropped, so two dates on the same day give equal texts, which the comparison
// after a restore uses.
std::string DateOnly(double date) {
    const std::optional<DateTime> t = FromOleDate(date);
    return date == 0.0 || !t ? std::string() : fmt::format("{:04}-{:02}-{:02}", t->year, t->month, t->day);
}

// The width is fixed at 8 digits because checks are compared as text: 0x1a2b is always "00001a2b".
std::string Hex32(uint32_t v) { return fmt::format("{:08x}", v); }

// The size and check of the enrollment file, so that a sidecar is never
// taken for another file's.
nlohmann::ordered_json FileStamp(const std::string& path) {
    // The whole file is read, so it must already be in its final state. A missing file is an error
    // here, unlike in ReadMarks, where a missing sidecar is allowed.
    std::string bytes;
    if (!ReadSmallFileIfThere(path, int64_t{1} << 31, bytes)) throw Failure(fmt::format("cannot read {}", path));
    return {{"bytes", bytes.size()}, {"crc32c", Hex32(Crc32c(bytes))}};
}

// Writes the sidecar beside the file, whole or not at all: every user's
// marks, information record, photo and pass times, with a check over them.
void WriteMarks(const std::string& path, const std::string& enrollPath, const std::vector<UserDetails>& users) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const UserDetails& u : users) {
        nlohmann::ordered_json entry = {{"enroll", u.enroll}, {"privilege", u.privilege}, {"enabled", u.enabled}};
        // Parts that the terminal did not have are left out rather than written empty, so that a
        // restore leaves them alone. The date goes in as a day such as "2024-05-01", or as an
        // empty text.
        if (u.hasInfo)
            entry["info"] = {{"option", u.option}, {"flag", u.flag != 0}, {"date", DateOnly(u.date)},
                             {"name", u.text1},    {"text2", u.text2},    {"text3", u.text3}};
        if (u.hasPhoto) entry["photo"] = PlainHex(u.photo);
        // A user without pass times reads as group 1 with none; writing
        // that back would give the user a record it did not have.
        const bool noPassTimes = u.group == 1 && u.passTimes == std::vector<int>{0, 0, 0};
        if (u.hasPassTime && !noPassTimes) {
            entry["group"] = u.group;
            entry["passTimes"] = u.passTimes;
        }
        list.push_back(entry);
    }
    // The checksum covers the compact dump of the user list, not the indented text of the file.
    // ReadMarks parses the list and dumps it again to compare, which works because ordered_json
    // keeps the keys in their written order; a type that sorts its keys would give another text.
    const nlohmann::ordered_json doc = {{"format", kSidecarFormat},
                                        {"enrollFile", FileStamp(enrollPath)},
                                        {"users", list},
                                        {"checksum", Hex32(Crc32c(list.dump()))}};
    // Writing goes to a second name first, so a failure partway leaves an existing sidecar as it
    // was.
    const std::string partial = path + ".partial";
    {
        std::ofstream out(partial, std::ios::trunc);
        out << doc.dump(1) << '\n';
        // Flushing before the test brings out write errors, such as a full disk, that buffering
        // would otherwise hide until the close. The enclosing block then closes the stream before
        // the file is moved.
        out.flush();
        if (!out) {
            out.close();
            std::remove(partial.c_str());
            throw Failure(fmt::format("cannot write {}: is the directory writable?", path));
        }
    }
    if (!ReplaceWith(partial, path)) {
        std::remove(partial.c_str());
        throw Failure(fmt::format("cannot put {} in place: is the directory writable?", path));
    }
}

constexpr int64_t kLargestMarksFile = int64_t{1} << 30;  // photos take up to 30 kB a user

// A whole number in [low, high], or nothing: no fraction, no exponent, no
// wrap-around.
std::optional<int64_t> WholeNumber(const nlohmann::json& value, int64_t low, int64_t high) {
    int64_t n = 0;
    if (value.is_number_unsigned()) {
        // The bound is tested while the value is still unsigned: 18446744073709551615 would turn
        // into -1 if cast first and could then pass a range that allows negative numbers. This
        // needs high to be zero or more.
        const uint64_t u = value.get<uint64_t>();
        if (u > static_cast<uint64_t>(high)) return std::nullopt;
        n = static_cast<int64_t>(u);
    } else if (value.is_number_integer()) {
        // Parsed text gets here only with negative numbers, as the parser stores the others as
        // unsigned. The unsigned test must stay first, since is_number_integer is true for both
        // kinds.
        n = value.get<int64_t>();
    } else {
        return std::nullopt;
    }
    if (n < low || n > high) return std::nullopt;
    return n;
}

}  // namespace

// The sidecar that a backup wrote beside the enrollment file (or the marks
// file of older backups, which holds only privileges and enabled marks);
// false when there is none. Anything in it that a backup cannot have
// written stops the restore with the reason.
bool ReadMarks(const std::string& path, const std::string& enrollPath, std::map<int32_t, Marks>& marks) {
    std::string text;
    try {
        // Only a missing sidecar gives false; one that exists but cannot be read throws, so a
        // restore does not quietly go on without the marks.
        if (!ReadSmallFileIfThere(path, kLargestMarksFile, text)) return false;
    } catch (const Failure& f) {
        throw Failure(std::string(f.what()) + ": move it away to restore without it");
    }
    // Builds the exception without throwing it, so each check below shows its own throw.
    const auto bad = [&path](const std::string& why) {
        return Failure(
            fmt::format("{} is not a marks file that `qzr backup` wrote ({}): move it away to restore "
                        "without it",
                        path, why));
    };
    // The parser takes a NUL for the end of the text and would pass over
    // whatever follows it; JSON holds no NUL byte.
    if (text.find('\0') != std::string::npos) throw bad("it holds a NUL byte");
    // With exceptions turned off, a syntax error gives a discarded value, which is reported with
    // the path and advice like the other faults.
    const nlohmann::ordered_json doc = nlohmann::ordered_json::parse(text, nullptr, false);
    if (doc.is_discarded()) throw bad("it is not JSON");
    if (!doc.is_object() || !doc.contains("users") || !doc.at("users").is_array()) throw bad("it has no list of users");
    // Files with a checksum must match it and also carry the stamp of this very enrollment file;
    // older files without one skip both tests. The checksum comes first, as it needs no further
    // file, while the stamp reads the whole enrollment file.
    if (doc.contains("checksum")) {
        if (!doc.at("checksum").is_string() ||
            doc.at("checksum").get<std::string>() != Hex32(Crc32c(doc.at("users").dump())))
            throw bad("its checksum does not match its users: was it changed?");
        if (!doc.contains("enrollFile") || FileStamp(enrollPath) != doc.at("enrollFile"))
            throw bad(fmt::format("it belongs to another enrollment file than {}", enrollPath));
    }
    size_t entry = 0;
    for (const nlohmann::ordered_json& u : doc.at("users")) {
        ++entry;
        if (!u.is_object() || !u.contains("enroll") || !u.contains("privilege") || !u.contains("enabled"))
            throw bad(fmt::format("entry {} lacks enroll, privilege or enabled", entry));
        const auto enroll = WholeNumber(u.at("enroll"), INT32_MIN, INT32_MAX);
        if (!enroll) throw bad(fmt::format("entry {}: enroll {} is no user number", entry, u.at("enroll").dump()));
        // The range is wider than what can be set: a privilege of 2 to 255 is accepted here, and
        // RestoreFromFile reports it instead of sending it.
        const auto privilege = WholeNumber(u.at("privilege"), 0, 255);
        if (!privilege)
            throw bad(fmt::format("user {}: privilege {} is not one from 0 to 255", *enroll, u.at("privilege").dump()));
        if (!u.at("enabled").is_boolean())
            throw bad(fmt::format("user {}: enabled {} is neither true nor false", *enroll, u.at("enabled").dump()));
        Marks m;
        m.privilege = static_cast<int32_t>(*privilege);
        m.enabled = u.at("enabled").get<bool>();
        if (u.contains("info")) {
            const nlohmann::ordered_json& i = u.at("info");
            // This text hides the outer one, which holds the whole sidecar. It throws when the key
            // is missing or is no string, so an info part is taken complete or not at all.
            const auto text = [&](const char* key) -> std::string {
                if (!i.contains(key) || !i.at(key).is_string())
                    throw bad(fmt::format("user {}: info lacks the text {}", *enroll, key));
                return i.at(key).get<std::string>();
            };
            if (!i.is_object() || !i.contains("option") || !WholeNumber(i.at("option"), 0, 1) || !i.contains("flag") ||
                !i.at("flag").is_boolean())
                throw bad(fmt::format("user {}: info needs an option of 0 or 1 and a flag of true or false", *enroll));
            const std::string date = text("date");
            std::optional<DateTime> day;
            // Only the day is stored, so midnight is added for the parser: "2024-05-01" is read as
            // "2024-05-01T00:00". An empty date is allowed and becomes 0.0.
            if (!date.empty() && !(day = ParseIso(date + "T00:00")))
                throw bad(fmt::format("user {}: info date {} is no date", *enroll, date));
            m.hasInfo = true;
            m.option = static_cast<int32_t>(*WholeNumber(i.at("option"), 0, 1));
            m.flag = i.at("flag").get<bool>();
            m.date = day ? *ToOleDate(*day) : 0.0;
            m.name = text("name");
            m.text2 = text("text2");
            m.text3 = text("text3");
        }
        if (u.contains("photo")) {
            const auto photo =
                u.at("photo").is_string() ? FromPlainHex(u.at("photo").get<std::string>()) : std::nullopt;
            // The limit equals the buffer ReadUserDetails reads photos into: 15008 bytes, or 30016
            // hex digits. Without it a restore could send a photo that the read-back has no room
            // for.
            if (!photo || photo->size() > kLargestPhoto)
                throw bad(fmt::format("user {}: photo is not hex text of at most {} bytes", *enroll, kLargestPhoto));
            m.hasPhoto = true;
            m.photo = *photo;
        }
        if (u.contains("group") || u.contains("passTimes")) {
            const auto group = u.contains("group") ? WholeNumber(u.at("group"), 1, 5) : std::nullopt;
            const nlohmann::ordered_json times = u.value("passTimes", nlohmann::ordered_json());
            // Either key demands the other. A missing passTimes became a null value above, which
            // is no array and so fails here too.
            if (!group || !times.is_array() || times.size() != 3)
                throw bad(fmt::format("user {}: needs a group of 1 to 5 and three pass-time bytes", *enroll));
            for (const auto& t : times)
                if (!WholeNumber(t, 0, 255))
                    throw bad(fmt::format("user {}: pass time {} is no byte", *enroll, t.dump()));
            m.hasPassTime = true;
            m.group = static_cast<int32_t>(*group);
            // The loop above has checked that each value lies between 0 and 255, so the casts lose
            // nothing, and RestoreFromFile may count on exactly three entries.
            for (const auto& t : times) m.passTimes.push_back(static_cast<int>(t.get<int64_t>()));
        }
        // emplace does not overwrite, so a second entry for the same user is noticed here instead
        // of silently losing to the first.
        if (!marks.emplace(static_cast<int32_t>(*enroll), std::move(m)).second)
            throw bad(fmt::format("user {} is in it twice", *enroll));
    }
    return true;
}

// The codes taken to mean that a user has no such record, or that the terminal will not give it.
// Readers treat them as an absent part; other failures go to Check. Adding a code here makes
// backups leave that part out without a word.
bool NotThere(int32_t code) {
    return code == QZR_E_WRITE_REFUSED || code == QZR_E_DEVICE_1 || code == QZR_E_DEVICE_2 || code == QZR_E_DEVICE;
}

// Gives an empty name when the terminal has no information record for the user. The record comes
// as a whole, so buffers for the other texts are passed as well and their contents dropped.
std::string ReadUserName(int32_t slot, const std::string& terminalName, int32_t enroll) {
    char text1[kInfoText1Room] = {}, text2[kInfoText2Room] = {}, text3[kInfoText3Room] = {};
    char *out1 = text1, *out2 = text2, *out3 = text3;
    int32_t option = 0, flag = 0, reserved = 0;
    double date = 0.0;
    const int32_t info = TQ_GetOneUserInfo(slot, enroll, &option, &flag, &date, &out1, &out2, &out3, &reserved);
    if (info == QZR_OK) return text1;
    if (!NotThere(info)) Check(info, fmt::format("reading the information of user {} from {}", enroll, terminalName));
    return {};
}

// Collects one user's marks, information, photo and pass times, with a has-flag for each part that
// may be absent. BackupToFile stores the result in the sidecar; RestoreFromFile calls it again to
// compare the terminal with that sidecar.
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
    // Backups 10 and 11 consist of a value and no block, which is why no data buffer is passed.
    // Only these two add to values, so backups 0, 10 and 11 give two entries, in list order.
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
        // The buffer starts at the largest size and is cut to the length the terminal reported, so
        // that later comparisons see only the photo's own bytes.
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

// Expects the completed path: "users.dat" gives "users.dat.marks.json". A bare "users" would lead
// to a sidecar name that no backup writes.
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
        // As in ReadPairs, a new user starts when the number changes, and the name comes from the
        // first record. Privilege 0 and enabled are mere fillers, and FileUserColumns shows
        // neither.
        if (users.empty() || users.back().enroll != enroll) users.push_back(UserBackups{enroll, 0, true, name, {}});
        users.back().backups.push_back(backup);
    });
    return users;
}

std::vector<Column> TerminalUserColumns() {
    return {{"enroll", 8}, {"name", 8}, {"privilege", 0}, {"enabled", 0}, {"backups", 0}};
}
// The cells follow the order of TerminalUserColumns, and the two must be changed together. Backups
// appear here as the keys from BackupKey, while FileUserRow gives the plain numbers.
Row TerminalUserRow(const UserBackups& u) {
    std::vector<std::string> keys;
    for (int b : u.backups) keys.push_back(BackupKey(b));
    return {int64_t{u.enroll}, u.name, int64_t{u.privilege}, u.enabled, keys};
}
std::vector<Column> FileUserColumns() { return {{"enroll", 8}, {"name", 8}, {"backups", 0}}; }
Row FileUserRow(const UserBackups& u) { return {int64_t{u.enroll}, u.name, u.backups}; }

// Completes a name: "usb/" becomes "usb/QZRUser.dat", an existing directory "usb" the same, and a
// "users" that does not exist "users.dat". A dot anywhere, even in a directory part as in
// "./users", leaves the name unchanged. RestoreFromFile gives the library the name as typed but
// looks for the sidecar through this function, so both must arrive at the same file.
std::string EnrollFilePath(const std::string& name) {
    if (name.find('.') != std::string::npos) return name;
    if (!name.empty() && name.back() == '/') return name + "QZRUser.dat";
    struct stat info {};
    if (stat(name.c_str(), &info) != 0) return name + ".dat";
    return S_ISDIR(info.st_mode) ? name + "/QZRUser.dat" : name;
}

namespace {

// Where backup writes a file: a new one or a regular file it replaces
// (through a link), checked before anything is downloaded.
std::string BackupTarget(const std::string& path, mode_t& mode, bool& replaces) {
    // The mode is of use to the caller only when replaces comes back true; a new file keeps the
    // permissions it is created with.
    mode = 0;
    const OutputKind kind = CheckOutputPath(path, &mode);
    if (kind == OutputKind::WriteThrough || kind == OutputKind::StandardOutput)
        throw Failure(
            fmt::format("cannot write {}: a backup is a file (with another beside it), not a pipe or a "
                        "device",
                        path));
    replaces = kind == OutputKind::Replace;
    return FollowLinks(path);
}

// What the restore wrote, to be read back.
struct Written {
    int32_t enroll, backup, value;
    std::vector<uint8_t> data;
};

// Backup 12 is 17520 bytes and those below 10 are 816. A size of 0 marks a backup without a block,
// such as 10 or 11, where only the value counts.
size_t BlockSize(int32_t backup) { return backup == 12 ? kLargestBackup : backup < 10 ? kTemplateSize : 0; }
// The header of a block (enroll number, kind mark, index) is the library's
// to set; what matters is after it.
size_t BlockHeader(int32_t backup) { return backup == 12 ? 6 : 8; }

}  // namespace

// Checks both targets, downloads everything, and only then writes the enrollment file, followed by
// its sidecar. A transfer that fails or runs out of time therefore leaves an earlier backup
// untouched.
TransferSummary BackupToFile(int32_t slot, const std::string& terminalName, const std::string& path,
                             const ProgressFn& progress) {
    TransferSummary summary;
    // Both files are checked before the download: a place that cannot be
    // written is found out at once, not after every backup came.
    mode_t fileMode = 0, marksMode = 0;
    bool fileReplaces = false, marksReplaces = false;
    summary.path = BackupTarget(EnrollFilePath(path), fileMode, fileReplaces);
    summary.marksPath = BackupTarget(MarksPath(summary.path), marksMode, marksReplaces);
    std::vector<UserBackups> users;
    const std::vector<Pair> pairs = ReadPairs(slot, terminalName, users);
    if (pairs.empty()) Fail(QZR_E_EMPTY, fmt::format("{} has no enrolled users", terminalName), "nothing to back up");

    // The table is built in the offline device, so the terminal's slot
    // keeps its own downloads.
    std::vector<uint8_t> data(kLargestBackup);
    int64_t done = 0;
    // One step for each backup and one for each user's details: 5 backups of 2 users make 7.
    const int64_t total = static_cast<int64_t>(pairs.size() + users.size());
    if (progress) progress(0, total);
    for (const Pair& p : pairs) {
        int32_t value = 0;
        Check(TQ_GetEnrollData(slot, p.enroll, p.backup, data.data(), &value),
              fmt::format("reading backup {} of user {} from {}", p.backup, p.enroll, terminalName));
        // Such entries are counted and passed over rather than failing the backup. They still
        // count as a step below, so the progress reaches its total.
        if (p.enroll < 1 || ((p.backup == 10 || p.backup == 11) && value == 0)) {
            ++summary.notKept;
        } else {
            // The name is left empty in the enrollment file; it travels in the sidecar's
            // information record instead.
            Check(TQ_USBSetOneEnrollData(kOfflineSlot, p.enroll, p.backup, data.data(), value, ""),
                  fmt::format("adding backup {} of user {} to the file", p.backup, p.enroll));
            ++summary.backups;
        }
        if (progress) progress(++done, total);
    }
    // Names, texts, photos and pass times, which the enrollment file lacks.
    std::vector<UserDetails> details;
    for (const UserBackups& u : users) {
        details.push_back(ReadUserDetails(slot, terminalName, u));
        if (progress) progress(++done, total);
    }

    summary.users = static_cast<int64_t>(users.size());
    const std::string partial = summary.path + ".partial";
    const int32_t written = TQ_USBWriteAllEnrollDataToFile(kOfflineSlot, partial.c_str());
    if (written != QZR_OK) {
        std::remove(partial.c_str());
        // This happens when every entry was passed over above, so the message explains that
        // instead of blaming the path.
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
    // The file it replaces keeps its permissions.
    if (fileReplaces) chmod(partial.c_str(), fileMode);
    if (!ReplaceWith(partial, summary.path)) {
        std::remove(partial.c_str());
        throw Failure(fmt::format("cannot put {} in place: is the directory writable?", summary.path));
    }
    // Read it back: what the file holds is what a restore will find.
    const int64_t kept = ReadEnrollFileIntoOffline(summary.path);
    // The library may keep fewer backups than it accepted: with 10 added and 9 counted in the
    // file, one moves from backups to notKept. The number of users still counts all those the
    // terminal listed.
    summary.notKept += summary.backups - kept;
    summary.backups = kept;
    // The enrollment file must be in place by now, because its stamp is computed from the file at
    // this path. Should this step fail, the stamp in an older sidecar beside it reveals that the
    // two do not belong together.
    WriteMarks(summary.marksPath, summary.path, details);
    if (marksReplaces) chmod(summary.marksPath.c_str(), marksMode);
    return summary;
}

// Puts the backups on the terminal first, then the marks for those users, then has it save, and at
// last reads everything back. It throws at the first failure and undoes nothing, so the terminal
// may be left partly restored; running it again writes it all anew.
TransferSummary RestoreFromFile(int32_t slot, const std::string& terminalName, const std::string& path,
                                const ProgressFn& progress) {
    TransferSummary summary;
    summary.path = path;
    // The marks are read first: a damaged marks file stops the restore
    // before the terminal is touched.
    std::map<int32_t, Marks> marks;
    summary.marksPath = MarksPath(EnrollFilePath(path));
    summary.noMarks = !ReadMarks(summary.marksPath, EnrollFilePath(path), marks);
    const int64_t backups = ReadEnrollFileIntoOffline(path);
    // Writing each backup, then each user's marks, then reading it all back.
    int64_t done = 0;
    // Each backup counts twice, once written and once read back: 5 backups and 2 marked users make
    // 12. A user in the sidecar without a backup in the file adds no step, so the count may end
    // below the total.
    const int64_t total = 2 * backups + static_cast<int64_t>(marks.size());
    if (progress) progress(0, total);
    int32_t lastUser = 0;
    std::vector<int32_t> restored;
    std::vector<Written> wrote;
    WalkEnrollFile([&](int32_t enroll, int32_t backup, const uint8_t* data, int32_t value, const std::string&) {
        Check(TQ_PutEnrollData(slot, enroll, backup, data, value),
              fmt::format("writing backup {} of user {} to {}", backup, enroll, terminalName));
        // The bytes are copied because the walk reuses its buffer for the next record. Backups
        // without a block get an empty copy, and their value is compared instead.
        wrote.push_back({enroll, backup, value, std::vector<uint8_t>(data, data + BlockSize(backup))});
        // A change of number starts a new user. The second test is for a first record with user
        // number 0, which would equal the initial lastUser and go uncounted.
        if (enroll != lastUser || summary.users == 0) {
            ++summary.users;
            restored.push_back(enroll);
        }
        lastUser = enroll;
        ++summary.backups;
        if (progress) progress(++done, total);
    });
    for (int32_t enroll : restored) {
        const auto found = marks.find(enroll);
        // A user the sidecar does not mention keeps whatever marks the terminal gave on writing,
        // and is left out of the later comparison too.
        if (found == marks.end()) continue;
        const Marks& m = found->second;
        // Only 0 and 1 are sent. A user with a higher privilege is noted for the warning and still
        // gets the other marks.
        if (m.privilege == 0 || m.privilege == 1)
            Check(TQ_ModifyPrivilege(slot, enroll, m.privilege),
                  fmt::format("setting the privilege of user {} on {}", enroll, terminalName));
        else
            summary.privilegeNotSet.push_back(enroll);
        Check(TQ_EnableUser(slot, enroll, m.enabled ? 1 : 0),
              fmt::format("setting the enabled mark of user {} on {}", enroll, terminalName));
        if (m.hasInfo)
            Check(TQ_SetOneUserInfo(slot, enroll, m.option, m.flag ? 1 : 0, m.date, m.name.c_str(), m.text2.c_str(),
                                    m.text3.c_str()),
                  fmt::format("writing the information of user {} to {}", enroll, terminalName));
        if (m.hasPhoto)
            Check(TQ_SetPhotoData(slot, enroll, m.photo.data(), static_cast<int32_t>(m.photo.size())),
                  fmt::format("writing the photo of user {} to {}", enroll, terminalName));
        if (m.hasPassTime) {
            uint8_t times[3];
            for (size_t i = 0; i < 3; ++i) times[i] = static_cast<uint8_t>(m.passTimes[i]);
            const int32_t set = TQ_SetUserPassTime(slot, enroll, m.group, times, sizeof times);
            // 0: this terminal keeps no pass times.
            if (set == QZR_NOT_CONNECTED)
                summary.passTimesNotSet.push_back(enroll);
            else
                Check(set, fmt::format("writing the pass times of user {} to {}", enroll, terminalName));
        }
        ++summary.marksSet;
        if (progress) progress(++done, total);
    }
    // Saving comes after the last write, so that it takes in both the backups and the marks.
    Check(TQ_SaveEnrollData(slot), fmt::format("having {} save its enrollment data", terminalName));

    // Read back what was written: a restore that reports success has it all.
    const auto differs = [&](int32_t enroll, const std::string& what) {
        return Failure(
            fmt::format("restored onto {}, but reading it back, {} of user {} is not what {} holds: "
                        "restore again",
                        terminalName, what, enroll, summary.path));
    };
    std::vector<uint8_t> back(kLargestBackup);
    for (const Written& w : wrote) {
        int32_t value = 0;
        const int32_t got = TQ_GetEnrollData(slot, w.enroll, w.backup, back.data(), &value);
        // Here any failure counts as a difference, even a code NotThere would excuse, since this
        // backup was written moments ago.
        if (got != QZR_OK) throw differs(w.enroll, fmt::format("backup {} ({})", w.backup, CodeName(got)));
        const size_t size = BlockSize(w.backup), header = BlockHeader(w.backup);
        // The library's own header is skipped on both sides: a block of 816 bytes is compared from
        // byte 8, and backup 12 from byte 6.
        const bool same = size == 0 ? value == w.value
                                    : std::equal(back.begin() + header, back.begin() + size, w.data.begin() + header);
        if (!same) throw differs(w.enroll, fmt::format("backup {}", w.backup));
        if (progress) progress(++done, total);
    }
    std::map<int32_t, UserBackups> listed;
    // The list is downloaded again, so the privilege and enabled mark compared below are what the
    // terminal holds now, not what was sent.
    for (const UserBackups& u : ReadUserList(slot, terminalName)) listed[u.enroll] = u;
    for (int32_t enroll : restored) {
        const auto found = marks.find(enroll);
        if (found == marks.end()) continue;
        const Marks& m = found->second;
        const auto l = listed.find(enroll);
        if (l == listed.end()) throw differs(enroll, "the user");
        const UserDetails d = ReadUserDetails(slot, terminalName, l->second);
        // A privilege above 1 was not sent, so it is not compared either; the enabled mark is
        // compared in every case.
        if ((m.privilege <= 1 && d.privilege != m.privilege) || d.enabled != m.enabled)
            throw differs(enroll, "the privilege or enabled mark");
        // The flag is compared as true or false and the date by its day, because the sidecar keeps
        // no more than that of either.
        if (m.hasInfo && (!d.hasInfo || d.option != m.option || (d.flag != 0) != m.flag || d.text1 != m.name ||
                          d.text2 != m.text2 || d.text3 != m.text3 || DateOnly(d.date) != DateOnly(m.date)))
            throw differs(enroll, "the information record");
        if (m.hasPhoto && (!d.hasPhoto || d.photo != m.photo)) throw differs(enroll, "the photo");
        // A terminal that keeps no pass times gives none back, which is no difference: its users
        // are already listed in passTimesNotSet.
        if (m.hasPassTime && d.hasPassTime && (d.group != m.group || d.passTimes != m.passTimes))
            throw differs(enroll, "the pass times");
    }
    summary.verified = true;
    return summary;
}

}  // namespace qzr::cli
