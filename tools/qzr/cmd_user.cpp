// One user on a terminal: show, set and delete what it holds, and photos.
#include <ostream>

#include <fmt/format.h>

#include "commands.h"
#include "enroll_io.h"
#include "errors.h"
#include "local_file.h"
#include "names.h"
#include "ole_date.h"
#include "qzrattend.h"

namespace qzr::cli {
namespace {

// Serves both ways: as the size of the buffer a photo is read into and as the limit for a photo
// file to be sent.
constexpr int64_t kLargestPhoto = 15008;

// The user as the user list has it; a Failure when it is not enrolled.
UserBackups FindUser(Session& session, int32_t enroll) {
    // The whole list is read to find one user, because the entry also carries the backups that
    // show and delete work through.
    for (const UserBackups& u : ReadUserList(session.Slot(), session.Name()))
        if (u.enroll == enroll) return u;
    Fail(QZR_E_DEVICE_1, fmt::format("user {} is not enrolled on {}", enroll, session.Name()),
         "qzr users lists the users there are");
}

std::vector<std::string> BackupKeys(const std::vector<int>& backups) {
    std::vector<std::string> keys;
    for (int b : backups) keys.push_back(BackupKey(b));
    return keys;
}

// Zero is treated as no date; as an OLE date it would otherwise print as 1899-12-30. A number that
// FromOleDate cannot convert gives empty text as well.
std::string DateText(double date) {
    const std::optional<DateTime> t = FromOleDate(date);
    return date == 0.0 || !t ? std::string() : fmt::format("{:04}-{:02}-{:02}", t->year, t->month, t->day);
}

}  // namespace

void RunUserShow(Session& session, Console& console, int32_t enroll, Format format) {
    const UserDetails d = ReadUserDetails(session.Slot(), session.Name(), FindUser(session, enroll));
    Section user{"", "", {}};
    user.fields = {{"enroll", "enroll", int64_t{d.enroll}},
                   {"name", "name (text 1)", d.text1},
                   {"text2", "text 2", d.text2},
                   {"text3", "text 3", d.text3},
                   {"privilege", "privilege", int64_t{d.privilege}},
                   {"enabled", "enabled", d.enabled},
                   {"option", "option", int64_t{d.option}},
                   {"flag", "flag", d.flag != 0},
                   {"date", "date", DateText(d.date)},
                   {"backups", "backups", BackupKeys(d.backups)}};
    // The values have no entry for the other backups, so the index moves on only at a 10 or 11.
    // With backups 0 and 11, the value of 11 is values[0], not values[1].
    size_t value = 0;
    for (int b : d.backups)
        if (b == 10 || b == 11)
            user.fields.push_back({BackupKey(b), std::string(BackupKey(b)), int64_t{d.values[value++]}});
    user.fields.push_back({"photoBytes", "photo (bytes)", int64_t(d.hasPhoto ? d.photo.size() : 0)});
    // Group and pass times are left out altogether when the terminal gave none, so they are not
    // mistaken for zeros.
    if (d.hasPassTime) {
        user.fields.push_back({"group", "group", int64_t{d.group}});
        user.fields.push_back({"passTimes", "pass times", d.passTimes});
    }
    WriteSections(format, console.out, {user});
}

// Each part of the change is sent only if it was given, in a fixed order, with a separate call for
// each. An error ends the command there, and what was sent before it is not taken back.
void RunUserSet(Session& session, Console& console, const UserChange& change) {
    const int32_t slot = session.Slot();
    const std::string& name = session.Name();
    // Values first: they enroll a user who is not there yet.
    for (const auto& [backup, value] : change.values)
        Check(TQ_PutEnrollData(slot, change.enroll, backup, nullptr, value),
              fmt::format("writing {} of user {} to {}", BackupKey(backup), change.enroll, name));
    if (change.name || change.text2 || change.text3 || change.option || change.flag || change.date) {
        // The record is written whole: what the command does not change is
        // kept from the one there.
        UserBackups listed;
        // The user list is not searched here; the entry is made up with just the number and no
        // backups, as only the information fields are needed.
        listed.enroll = change.enroll;
        UserDetails d = ReadUserDetails(slot, name, listed);
        if (change.name) d.text1 = *change.name;
        if (change.text2) d.text2 = *change.text2;
        if (change.text3) d.text3 = *change.text3;
        if (change.option) d.option = *change.option;
        // The outer test asks whether the flag was given, the inner one what it is, so a flag
        // given as false is still written, as 0.
        if (change.flag) d.flag = *change.flag ? 1 : 0;
        if (change.date) d.date = *change.date;
        Check(TQ_SetOneUserInfo(slot, change.enroll, d.option, d.flag, d.date, d.text1.c_str(), d.text2.c_str(),
                                d.text3.c_str()),
              fmt::format("writing the information of user {} to {}", change.enroll, name));
    }
    if (change.privilege)
        Check(TQ_ModifyPrivilege(slot, change.enroll, *change.privilege),
              fmt::format("setting the privilege of user {} on {}", change.enroll, name));
    if (change.enabled)
        Check(TQ_EnableUser(slot, change.enroll, *change.enabled ? 1 : 0),
              fmt::format("setting the enabled mark of user {} on {}", change.enroll, name));
    // Saving is asked for only when enrollment values were written; the other changes go without
    // it.
    if (!change.values.empty()) Check(TQ_SaveEnrollData(slot), fmt::format("having {} save its enrollment data", name));
    // The user is read anew from the terminal, so the table shows what it now holds. A user who is
    // not in its list makes the command fail here, after the writes.
    RunUserShow(session, console, change.enroll, Format::Table);
}

// The lookup comes first: it refuses a user who is not enrolled, and its list of backups drives
// the loop below.
void RunUserDelete(Session& session, Console& console, int32_t enroll) {
    const UserBackups u = FindUser(session, enroll);
    const int32_t slot = session.Slot();
    // The photo and the information go first: the user goes with its last backup.
    const int32_t photo = TQ_DeletePhoto(slot, enroll);
    // Many users have no photo or information, so an answer that there is none is passed over;
    // other errors stop the command while the backups are still there.
    if (photo != QZR_OK && !NotThere(photo))
        Check(photo, fmt::format("deleting the photo of user {} on {}", enroll, session.Name()));
    const int32_t info = TQ_DeleteOneUserInfo(slot, enroll);
    if (info != QZR_OK && !NotThere(info))
        Check(info, fmt::format("deleting the information of user {} on {}", enroll, session.Name()));
    for (int backup : u.backups)
        Check(TQ_DeleteEnrollData(slot, enroll, backup),
              fmt::format("deleting {} of user {} on {}", BackupKey(backup), enroll, session.Name()));
    // Reached only when every backup was deleted, since an error in the loop ends the command
    // first.
    Check(TQ_SaveEnrollData(slot), fmt::format("having {} save its enrollment data", session.Name()));
    console.out << fmt::format("deleted user {} ({} backups) on {}\n", enroll, u.backups.size(), session.Name());
}

void RunPhotoGet(Session& session, Console& console, int32_t enroll, const std::string& output) {
    // The output is checked before the photo travels.
    OutputTarget target(console.out, output);
    // The call is given no size, only a place to put the length, so the buffer has to hold the
    // largest photo from the start.
    std::vector<uint8_t> photo(kLargestPhoto);
    int32_t length = 0;
    const int32_t got = TQ_GetPhotoData(session.Slot(), enroll, photo.data(), &length);
    // Tested before Check, so that a user without a photo gets a plain message of its own.
    if (NotThere(got)) Fail(got, fmt::format("user {} has no photo on {}", enroll, session.Name()), "nothing to get");
    Check(got, fmt::format("reading the photo of user {} from {}", enroll, session.Name()));
    // Only the bytes received are written; the rest of the buffer is still zeros.
    target.Stream().write(reinterpret_cast<const char*>(photo.data()), length);
    target.Commit();
    if (target.ToFile()) console.out << fmt::format("wrote {} bytes to {}\n", length, target.Path());
}

// The file is read in full before the terminal is called, and its bytes are sent as they are, with
// no look at the image format.
void RunPhotoSet(Session& session, Console& console, int32_t enroll, const std::string& input) {
    std::string bytes;
    if (!ReadSmallFileIfThere(input, kLargestPhoto, bytes))
        throw Failure(fmt::format("cannot read {}: there is no such file", input));
    Check(TQ_SetPhotoData(session.Slot(), enroll, reinterpret_cast<const uint8_t*>(bytes.data()),
                          static_cast<int32_t>(bytes.size())),
          fmt::format("writing the photo of user {} to {}", enroll, session.Name()));
    console.out << fmt::format("wrote a photo of {} bytes for user {} to {}\n", bytes.size(), enroll, session.Name());
}

void RunPhotoDelete(Session& session, Console& console, int32_t enroll) {
    // NotThere is not consulted here, unlike in RunUserDelete: the photo is all this command is
    // about, so its absence is not passed over.
    Check(TQ_DeletePhoto(session.Slot(), enroll),
          fmt::format("deleting the photo of user {} on {}", enroll, session.Name()));
    console.out << fmt::format("deleted the photo of user {} on {}\n", enroll, session.Name());
}

}  // namespace qzr::cli
