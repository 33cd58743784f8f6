/*
 * Answers the commands of a simulated terminal by reading or changing its in-memory state. A
 * caller passes a request to Admit, which checks operation and length against the kCommands table,
 * and then to Execute, which finds the same table row and runs its handler. Handlers check their
 * own arguments, work on TerminalState and build the answer through a few small helpers that fill
 * in a Reply. Execute does not repeat Admit's checks, and write handlers rely on them for the size
 * of the delivered data, so Admit has to come first. No lock is taken here, so the caller must
 * serialise access to a state.
 */
#include "sim/commands.h"

#include <algorithm>
#include <cstring>

#include "device/wire.h"
#include "sim/records.h"

namespace qzr::sim {
namespace {
using transport::AnswerStatus;
using transport::Operation;

// Marks two things: a table row without a fixed length, and, as a result of BackupLength, a backup
// number that does not exist.
constexpr uint32_t kAnyLength = 0xFFFFFFFFu;

// Every handler's reply begins here as a success that echoes the request's reply1 and reply2.
// Helpers then overwrite only what differs, so a read that sets no value of its own hands reply2
// back unchanged.
Reply Start(const Call& c) {
    Reply r;
    r.reply1 = c.reply1;
    r.reply2 = c.reply2;
    return r;
}

// The error number replaces the echoed reply2, and no bytes are attached. Handlers return this
// before they change users, logs or settings, so a refused call leaves those as they were.
Reply Refuse(const Call& c, uint32_t error) {
    Reply r = Start(c);
    r.status = AnswerStatus::Refused;
    r.reply2 = error;
    return r;
}

Reply WithValue(const Call& c, uint32_t value) {
    Reply r = Start(c);
    r.reply2 = value;
    return r;
}

// The size is taken before the vector is moved from; after the move it could no longer be relied
// on.
Reply WithBytes(const Call& c, std::vector<uint8_t> bytes) {
    Reply r = Start(c);
    r.size = bytes.size();
    r.bytes = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
    return r;
}

// The reply takes a share in the buffer, which therefore lives until the reply is dropped, even if
// the log has let go of it by then. Offset and size must lie within the buffer, as nothing checks
// them here.
Reply WithShared(const Call& c, std::shared_ptr<const std::vector<uint8_t>> bytes, size_t offset, size_t size) {
    Reply r = Start(c);
    r.bytes = std::move(bytes);
    r.offset = offset;
    r.size = size;
    return r;
}

// Looks up without inserting, unlike the operator[] used by the write handlers. The unsigned
// number from the wire is taken as signed, so 0xFFFFFFFF looks for user -1. The pointer dies with
// the user's entry, so don't use it after an erase.
User* FindUser(TerminalState& s, uint32_t enrollNumber) {
    auto it = s.users.find(static_cast<int32_t>(enrollNumber));
    return it == s.users.end() ? nullptr : &it->second;
}

// The backup number alone fixes the record's size: 0 to 9 are templates, 10 and 11 are plain
// values, 12 has a block size of its own. Backup 7 gives kTemplateSize and 13 gives kAnyLength,
// which the callers treat as a bad number.
uint32_t BackupLength(uint32_t backup) {
    if (backup <= 9) return kTemplateSize;
    if (backup <= 11) return kValueSize;
    if (backup == 12) return kBlock12Size;
    return kAnyLength;
}

// ---- identity, status, settings, clock ----------------------------------

struct SettingRange {
    uint32_t code, low, high;
};
// Both the list of known setting codes and their inclusive limits. A code missing here can be
// neither read nor written, so a new setting needs a row.
constexpr SettingRange kSettingRanges[] = {{9, 0, 255},  {10, 0, 2},  {23, 0, 240}, {24, 0, 1}, {11, 0, 1000},
                                           {12, 0, 100}, {22, 0, 60}, {3, 3, 7},    {28, 0, 1}, {40, 0, 0xFFFF}};

const SettingRange* FindSetting(uint32_t code) {
    for (const SettingRange& s : kSettingRanges)
        if (s.code == code) return &s;
    return nullptr;
}

Reply DeviceInfo(TerminalState& s, const Call& c) { return WithBytes(c, DeviceInfoBlock(s)); }

// The flag also matters outside the command table: the control line "punch" is refused while it is
// false.
Reply Enable(TerminalState& s, const Call& c) {
    if (c.param > 1) return Refuse(c, kErrArgument);
    s.enabled = c.param == 1;
    return Start(c);
}

// Leaves the state alone and only raises a flag in the reply, so the answer exists before the
// caller acts on it.
Reply PowerOff(TerminalState&, const Call& c) {
    Reply r = Start(c);
    r.powerOff = true;
    return r;
}

Reply SettingRead(TerminalState& s, const Call& c) {
    // Checking the code first keeps the operator[] below from being reached with an unknown code.
    if (!FindSetting(c.param)) return Refuse(c, kErrArgument);
    return WithValue(c, s.settings[c.param]);
}

// The setting code rides in the upper half of the parameter word.
Reply SettingWrite(TerminalState& s, const Call& c) {
    // For example, 0x000A0002 splits into code 10 and value 2, which is the top of that setting's
    // range and is stored. 0x00030008 is code 3 with value 8, above its limit of 7, and is
    // refused.
    uint32_t code = c.param >> 16, value = c.param & 0xFFFF;
    const SettingRange* range = FindSetting(code);
    if (!range || value < range->low || value > range->high) return Refuse(c, kErrArgument);
    s.settings[code] = value;
    return Start(c);
}

Reply ClockRead(TerminalState& s, const Call& c) { return WithBytes(c, ClockRecord(s.Now())); }

Reply ClockWrite(TerminalState& s, const Call& c) {
    ClockTime t;
    // The clock is set only once the whole record has parsed, so a malformed one leaves the time
    // untouched.
    if (!ParseClockRecord(*c.data, t)) return Refuse(c, kErrArgument);
    s.SetClock(t);
    return Start(c);
}

// Counts backups, not users, with both limits inclusive: someone with backups 0, 1 and 10 adds two
// to the range 0 to 9 and one to the range 10 to 10.
uint32_t CountBackups(const TerminalState& s, int low, int high) {
    uint32_t n = 0;
    for (const auto& entry : s.users)
        for (const auto& b : entry.second.backups) n += b.first >= low && b.first <= high;
    return n;
}

Reply StatusRead(TerminalState& s, const Call& c) {
    uint32_t value = 0;
    switch (c.param) {
        case 0:
            for (const auto& entry : s.users) value += entry.second.privilege > 0;
            break;
        case 1: value = static_cast<uint32_t>(s.users.size()); break;
        case 2: value = CountBackups(s, 0, 9); break;
        case 3: value = CountBackups(s, 10, 10); break;
        case 4: value = CountBackups(s, 11, 11); break;
        case 5: value = CountBackups(s, 12, 12); break;
        case 6:
            for (const auto& entry : s.users) value += entry.second.info.has_value();
            break;
        case 7:
            for (const auto& entry : s.users) value += entry.second.photo.has_value();
            break;
        case 8: value = static_cast<uint32_t>(s.generalLog.Unread()); break;
        case 9: value = static_cast<uint32_t>(s.superLog.Unread()); break;
        case 10: value = static_cast<uint32_t>(s.generalLog.Count()); break;
        case 11: value = static_cast<uint32_t>(s.superLog.Count()); break;
        case 12: value = static_cast<uint32_t>(s.logPhotos.size()); break;
        case 13: value = static_cast<uint32_t>(s.recordedFiles.size()); break;
        default:
            // Codes 14 to 23 are accepted and answered with the zero that value started with; 24
            // and above are refused.
            if (c.param > 23) return Refuse(c, kErrArgument);
    }
    return WithValue(c, value);
}

// ---- logs -------------------------------------------------------------------

Reply LogRead(LogBook& log, const Call& c, bool unreadOnly) {
    size_t first = unreadOnly ? log.readMark : 0;
    size_t available = log.Count() - first;
    size_t wanted = c.length / log.recordSize;
    size_t served = std::min(available, wanted);
    // Only what went out is marked read later: a record that came in after
    // the count was read waits for the next download.
    if (unreadOnly) log.lastUnreadSent = served;
    return WithShared(c, log.records, first * log.recordSize, served * log.recordSize);
}

Reply SuperUnread(TerminalState& s, const Call& c) { return LogRead(s.superLog, c, true); }
Reply GeneralUnread(TerminalState& s, const Call& c) { return LogRead(s.generalLog, c, true); }
Reply SuperAll(TerminalState& s, const Call& c) { return LogRead(s.superLog, c, false); }
Reply GeneralAll(TerminalState& s, const Call& c) { return LogRead(s.generalLog, c, false); }

// Second step of an unread download: moves the mark past what the last unread read served. After 3
// records sent from mark 6 it becomes 9. The min keeps the mark within the log.
Reply MarkRead(TerminalState& s, const Call& c) {
    LogBook* log = c.param == 1 ? &s.superLog : c.param == 2 ? &s.generalLog : nullptr;
    if (!log) return Refuse(c, kErrArgument);
    log->readMark = std::min(log->Count(), log->readMark + log->lastUnreadSent);
    // Without this reset, a repeated mark command would skip records that were never sent.
    log->lastUnreadSent = 0;
    return Start(c);
}

Reply SuperErase(TerminalState& s, const Call& c) {
    s.superLog.Clear();
    return Start(c);
}

Reply GeneralErase(TerminalState& s, const Call& c) {
    s.generalLog.Clear();
    return Start(c);
}

// ---- enrollment -------------------------------------------------------------

Reply BackupRead(TerminalState& s, const Call& c) {
    // The backup number arrives in reply2 and the user in param; the echoed reply2 tells the host
    // which backup it got.
    uint32_t backup = c.reply2;
    if (BackupLength(backup) == kAnyLength) return Refuse(c, kErrArgument);
    User* u = FindUser(s, c.param);
    if (!u) return Refuse(c, kErrNoUser);
    auto b = u->backups.find(static_cast<int>(backup));
    int32_t number = static_cast<int32_t>(c.param);
    // Faults planted by a test spoil an otherwise normal answer: wrongUser reports the next user
    // number, and badMark puts a 2 where the valid mark belongs.
    if (s.TakeFault("wrongUser", c.command)) ++number;
    bool badMark = s.TakeFault("badMark", c.command).has_value();
    std::vector<uint8_t> r(BackupLength(backup));
    WireWriter w(r.data(), r.size());
    w.I32(0, number);
    if (backup == 10 || backup == 11) {
        // An absent value is answered, marked not valid.
        if (b != u->backups.end()) w.I32(4, b->second.value);
        w.U8(8, b != u->backups.end() ? (badMark ? 2 : 1) : 0);
        return WithBytes(c, std::move(r));
    }
    // Unlike the plain values above, a missing template or block has no "not valid" form and is
    // refused.
    if (b == u->backups.end()) return Refuse(c, kErrNoData);
    if (backup == 12) {
        w.U16(4, badMark ? 2 : kBlock12Kind);
        // The min stops the copy at the record's end when the stored data is longer; shorter data
        // leaves the zeros the vector was created with.
        w.Bytes(kBlock12Header, b->second.data.data(), std::min(b->second.data.size(), r.size() - kBlock12Header));
    } else {
        w.U16(4, badMark ? 2 : kTemplateKind);
        w.U16(6, static_cast<uint16_t>(backup));
        w.Bytes(kTemplateHeader, b->second.data.data(), std::min(b->second.data.size(), r.size() - kTemplateHeader));
    }
    return WithBytes(c, std::move(r));
}

Reply BackupWrite(TerminalState& s, const Call& c) {
    uint32_t backup = c.reply2;
    if (BackupLength(backup) == kAnyLength || c.data->size() != BackupLength(backup)) return Refuse(c, kErrArgument);
    WireReader r(c.data->data(), c.data->size());
    // The record names its user as well, and both numbers must agree, so a record can't be stored
    // under someone else.
    if (r.U32(0) != c.param) return Refuse(c, kErrMismatch);
    // The backup is built completely before the user entry is touched. A record refused for its
    // marks therefore creates no empty user and leaves an existing backup in place.
    Backup b;
    if (backup == 10 || backup == 11) {
        if (r.U8(8) != 1) return Refuse(c, kErrArgument);
        b.value = r.I32(4);
    } else if (backup == 12) {
        if (r.U16(4) != kBlock12Kind) return Refuse(c, kErrArgument);
        b.data.assign(c.data->begin() + kBlock12Header, c.data->end());
    } else {
        if (r.U16(4) != kTemplateKind || r.U16(6) != backup) return Refuse(c, kErrArgument);
        b.data.assign(c.data->begin() + kTemplateHeader, c.data->end());
    }
    // operator[] enrolls the user if the number is new, which is why enrollNumber is set each
    // time. An existing user keeps the other backups, info and photo.
    User& u = s.users[static_cast<int32_t>(c.param)];
    u.enrollNumber = static_cast<int32_t>(c.param);
    u.backups[static_cast<int>(backup)] = std::move(b);
    return Start(c);
}

// Only counts the request, since BackupWrite has already stored its data in the state.
Reply SaveEnroll(TerminalState& s, const Call& c) {
    ++s.enrollSaves;
    return Start(c);
}

Reply BackupDelete(TerminalState& s, const Call& c) {
    if (BackupLength(c.reply2) == kAnyLength) return Refuse(c, kErrArgument);
    User* u = FindUser(s, c.param);
    if (!u) return Refuse(c, kErrNoUser);
    if (u->backups.erase(static_cast<int>(c.reply2)) == 0) return Refuse(c, kErrNoData);
    // A user whose last backup goes is no longer enrolled.
    if (u->backups.empty()) s.users.erase(static_cast<int32_t>(c.param));
    return Start(c);
}

Reply UserEnable(TerminalState& s, const Call& c) {
    User* u = FindUser(s, c.param);
    if (!u) return Refuse(c, kErrNoUser);
    // One handler serves two table rows: 148 enables the user and 149 disables.
    u->enabled = c.command == 148;
    return Start(c);
}

Reply Privilege(TerminalState& s, const Call& c) {
    User* u = FindUser(s, c.param);
    if (!u) return Refuse(c, kErrNoUser);
    // The field is a single byte; without this check 256 would be stored as 0.
    if (c.reply2 > 255) return Refuse(c, kErrArgument);
    u->privilege = static_cast<uint8_t>(c.reply2);
    return Start(c);
}

// Each record holds the number at offset 0 and the flags at offset 4. The list is built in full
// and then cut to the length asked for, so a short request gets the first users and may end inside
// a record.
Reply UserList(TerminalState& s, const Call& c) {
    std::vector<uint8_t> list(s.users.size() * kUserListRecord);
    WireWriter w(list.data(), list.size());
    size_t at = 0;
    for (const auto& entry : s.users) {
        w.I32(at, entry.first);
        w.U32(at + 4, UserListFlags(entry.second));
        at += kUserListRecord;
    }
    list.resize(std::min<size_t>(list.size(), c.length));
    return WithBytes(c, std::move(list));
}

// Parameter 0 clears users, both logs and the log photos; 1 clears the users alone. Recorded files
// and settings stay in either case.
Reply EmptyData(TerminalState& s, const Call& c) {
    if (c.param > 1) return Refuse(c, kErrArgument);
    s.users.clear();
    if (c.param == 0) {
        s.generalLog.Clear();
        s.superLog.Clear();
        s.logPhotos.clear();
    }
    return Start(c);
}

Reply BenumbManagers(TerminalState& s, const Call& c) {
    for (auto& entry : s.users) entry.second.privilege = 0;
    return Start(c);
}

// ---- access control -------------------------------------------------------

Reply BellRead(TerminalState& s, const Call& c) { return WithBytes(c, {s.bellTable.begin(), s.bellTable.end()}); }

// The copy runs for as long as the delivered data, so it needs the length that Admit has held to
// kBellSize. The other fixed-size writes that copy straight into an array depend on Admit in the
// same way.
Reply BellWrite(TerminalState& s, const Call& c) {
    std::copy(c.data->begin(), c.data->end(), s.bellTable.begin());
    return Start(c);
}

Reply DoorRead(TerminalState& s, const Call& c) { return WithValue(c, s.doorStatus); }

Reply DoorWrite(TerminalState& s, const Call& c) {
    if (c.param < 1 || c.param > 3) return Refuse(c, kErrArgument);
    s.doorStatus = c.param;
    return Start(c);
}

// Pass times are numbered from 1 to 50, while the group pass times below are counted from 0. The
// check also comes before operator[], so an index out of range never adds an entry.
bool PassTimeIndex(uint32_t index) { return index >= 1 && index <= 50; }

Reply PassTimeRead(TerminalState& s, const Call& c) {
    if (!PassTimeIndex(c.param)) return Refuse(c, kErrArgument);
    auto& record = s.passTimes[static_cast<int32_t>(c.param)];
    return WithBytes(c, {record.begin(), record.end()});
}

Reply PassTimeWrite(TerminalState& s, const Call& c) {
    if (!PassTimeIndex(c.param)) return Refuse(c, kErrArgument);
    std::copy(c.data->begin(), c.data->end(), s.passTimes[static_cast<int32_t>(c.param)].begin());
    return Start(c);
}

Reply GroupPassRead(TerminalState& s, const Call& c) {
    if (c.param >= s.groupPassTimes.size()) return Refuse(c, kErrArgument);
    auto& g = s.groupPassTimes[c.param];
    return WithBytes(c, {g.begin(), g.end()});
}

Reply GroupPassWrite(TerminalState& s, const Call& c) {
    if (c.param >= s.groupPassTimes.size()) return Refuse(c, kErrArgument);
    std::copy(c.data->begin(), c.data->end(), s.groupPassTimes[c.param].begin());
    return Start(c);
}

// Packs the entries as consecutive 16-bit words, entry 3 at byte 6 for example. GroupMatchWrite
// reads them back from the same offsets, so the two must change together.
Reply GroupMatchRead(TerminalState& s, const Call& c) {
    std::vector<uint8_t> r(kGroupMatchSize);
    WireWriter w(r.data(), r.size());
    for (size_t i = 0; i < s.groupMatch.size(); ++i) w.U16(2 * i, s.groupMatch[i]);
    return WithBytes(c, std::move(r));
}

Reply GroupMatchWrite(TerminalState& s, const Call& c) {
    WireReader r(c.data->data(), c.data->size());
    for (size_t i = 0; i < s.groupMatch.size(); ++i) s.groupMatch[i] = r.U16(2 * i);
    return Start(c);
}

Reply UserPassRead(TerminalState& s, const Call& c) {
    User* u = FindUser(s, c.param);
    if (!u) return Refuse(c, kErrNoUser);
    // A user who never had a pass time reads as 1, 0, 0, 0, whose first byte lies within the 1 to
    // 5 that UserPassWrite accepts. The default is not stored.
    std::array<uint8_t, 4> record = u->passTime.value_or(std::array<uint8_t, 4>{1, 0, 0, 0});
    return WithBytes(c, {record.begin(), record.end()});
}

Reply UserPassWrite(TerminalState& s, const Call& c) {
    User* u = FindUser(s, c.param);
    if (!u) return Refuse(c, kErrNoUser);
    if ((*c.data)[0] < 1 || (*c.data)[0] > 5) return Refuse(c, kErrArgument);
    std::array<uint8_t, 4> record;
    std::copy(c.data->begin(), c.data->end(), record.begin());
    u->passTime = record;
    return Start(c);
}

// ---- user information and photos ---------------------------------------------

Reply InfoRead(TerminalState& s, const Call& c) {
    User* u = FindUser(s, c.param);
    if (!u) return Refuse(c, kErrNoUser);
    if (!u->info) return Refuse(c, kErrNoData);
    int32_t number = static_cast<int32_t>(c.param);
    if (s.TakeFault("wrongUser", c.command)) ++number;
    std::vector<uint8_t> r = UserInfoRecord(number, *u->info);
    if (s.TakeFault("badMark", c.command)) WireWriter(r.data(), r.size()).U16(8, 2);
    return WithBytes(c, std::move(r));
}

// Both checks come before the user is looked up with operator[], so a refused record enrolls
// nobody. A good one for an unknown number creates a user who has info but no backups.
Reply InfoWrite(TerminalState& s, const Call& c) {
    UserInfo info;
    if (WireReader(c.data->data(), c.data->size()).U32(0) != c.param) return Refuse(c, kErrMismatch);
    if (!ParseUserInfoRecord(*c.data, info)) return Refuse(c, kErrArgument);
    User& u = s.users[static_cast<int32_t>(c.param)];
    u.enrollNumber = static_cast<int32_t>(c.param);
    u.info = info;
    return Start(c);
}

Reply InfoDelete(TerminalState& s, const Call& c) {
    User* u = FindUser(s, c.param);
    if (!u) return Refuse(c, kErrNoUser);
    if (!u->info) return Refuse(c, kErrNoData);
    u->info.reset();
    return Start(c);
}

// Shared by the user photos and the log photos, so both answer in one layout and react to the same
// planted faults.
std::vector<uint8_t> PhotoAnswer(TerminalState& s, const Call& c, int32_t number, const std::vector<uint8_t>& photo) {
    if (s.TakeFault("wrongUser", c.command)) ++number;
    std::vector<uint8_t> r = PhotoRecord(number, photo);
    // A length word beyond the record's data area.
    if (s.TakeFault("oversizedPhoto", c.command)) WireWriter(r.data(), r.size()).U16(6, 20000);
    return r;
}

Reply PhotoRead(TerminalState& s, const Call& c) {
    User* u = FindUser(s, c.param);
    if (!u) return Refuse(c, kErrNoUser);
    if (!u->photo) return Refuse(c, kErrNoData);
    return WithBytes(c, PhotoAnswer(s, c, static_cast<int32_t>(c.param), *u->photo));
}

Reply PhotoWrite(TerminalState& s, const Call& c) {
    WireReader r(c.data->data(), c.data->size());
    if (r.U32(0) != c.param) return Refuse(c, kErrMismatch);
    uint16_t length = r.U16(6);
    // The length word comes from the host and decides how far the copy below runs, so it is
    // bounded by the record's data area first. A length of 0 passes and stores an empty photo,
    // which still counts as present.
    if (length > kPhotoData) return Refuse(c, kErrArgument);
    User& u = s.users[static_cast<int32_t>(c.param)];
    u.enrollNumber = static_cast<int32_t>(c.param);
    u.photo = std::vector<uint8_t>(c.data->begin() + 8, c.data->begin() + 8 + length);
    return Start(c);
}

Reply PhotoDelete(TerminalState& s, const Call& c) {
    User* u = FindUser(s, c.param);
    if (!u) return Refuse(c, kErrNoUser);
    if (!u->photo) return Refuse(c, kErrNoData);
    u->photo.reset();
    return Start(c);
}

// The request carries the user's number in the upper half of the parameter
// (its upper bits lost on the way), the second in the lower half, and the
// minute in reply2.
Reply LogPhotoRead(TerminalState& s, const Call& c) {
    ClockTime minute = UnpackRequestTime(c.reply2);
    uint32_t second = c.param & 0xFFFF, user = c.param >> 16;
    for (const LogPhoto& p : s.logPhotos) {
        ClockTime t = p.time;
        int photoSecond = t.second;
        t.second = 0;
        // Only the low 16 bits of the user's number can be compared: user 70000 is asked for as
        // 4464. If two users share those bits and the time, the first photo in the list is
        // answered, with its full number. The seconds are compared separately because the packed
        // minute does not carry them.
        if ((static_cast<uint32_t>(p.enrollNumber) & 0xFFFF) == user && static_cast<uint32_t>(photoSecond) == second &&
            t == minute)
            return WithBytes(c, PhotoAnswer(s, c, p.enrollNumber, p.photo));
    }
    return Refuse(c, kErrNoData);
}

// ---- recorded files, record time, product data --------------------------------

const RecordedFile* FindFile(const TerminalState& s, uint32_t requestTime) {
    ClockTime minute = UnpackRequestTime(requestTime);
    for (const RecordedFile& f : s.recordedFiles)
        if (f.time == minute) return &f;
    return nullptr;
}

Reply FileList(TerminalState& s, const Call& c) {
    std::string text;
    for (const RecordedFile& f : s.recordedFiles) text += f.name + " " + std::to_string(f.data.size()) + "\r\n";
    // The host reads the list up to its first zero byte.
    if (text.size() > kFileListSize - 1) text.resize(kFileListSize - 1);
    return WithBytes(c, std::vector<uint8_t>(text.begin(), text.end()));
}

Reply FileBlock(TerminalState& s, const Call& c) {
    const RecordedFile* f = FindFile(s, c.reply2);
    if (!f) return Refuse(c, kErrNoData);
    // Multiplied in 64 bits so that a large block number can't wrap round to a valid position.
    uint64_t start = static_cast<uint64_t>(c.param) * kFileBlockSize;
    // A file of kFileBlockSize + 10 bytes has a full block 0 and a block 1 of 10 bytes; block 2 is
    // refused. Block 0 of an empty file is the exception and succeeds with no bytes.
    if (start >= f->data.size() && !(start == 0 && f->data.empty())) return Refuse(c, kErrArgument);
    size_t size = std::min<uint64_t>(kFileBlockSize, f->data.size() - start);
    return WithBytes(c, std::vector<uint8_t>(f->data.begin() + static_cast<ptrdiff_t>(start),
                                             f->data.begin() + static_cast<ptrdiff_t>(start + size)));
}

Reply FileSize(TerminalState& s, const Call& c) {
    const RecordedFile* f = FindFile(s, c.reply2);
    if (!f) return Refuse(c, kErrNoData);
    std::vector<uint8_t> r(4);
    WireWriter(r.data(), r.size()).U32(0, static_cast<uint32_t>(f->data.size()));
    return WithBytes(c, std::move(r));
}

Reply RecordTimeRead(TerminalState& s, const Call& c) {
    return WithBytes(c, {s.recordTime.begin(), s.recordTime.end()});
}

Reply RecordTimeWrite(TerminalState& s, const Call& c) {
    std::copy(c.data->begin(), c.data->end(), s.recordTime.begin());
    return Start(c);
}

Reply ProductRead(TerminalState& s, const Call& c) {
    // The host states the size in the parameter as well as in the length; Admit checks the length
    // and this line the parameter.
    if (c.param != kProductSize) return Refuse(c, kErrArgument);
    std::vector<uint8_t> block = ProductBlock(s.product);
    if (s.TakeFault("badProduct", c.command)) {
        WireWriter w(block.data(), block.size());
        // The badProduct fault raises the 16-bit word at offset 2 by one, so the block no longer
        // matches what ProductBlock made.
        w.U16(2, static_cast<uint16_t>(WireReader(block.data(), block.size()).U16(2) + 1));
    }
    return WithBytes(c, std::move(block));
}

struct Entry {
    uint16_t code;
    Operation op;
    uint32_t length;  // kAnyLength: what the host asks for
    Reply (*run)(TerminalState&, const Call&);
};

// Codes must be unique, because Find stops at the first match. Command rows have length 0, so
// Admit turns away a command that announces data. A write handler that depends on an exact size
// needs that size in its row.
const Entry kCommands[] = {
    {19, Operation::Read, kDeviceInfoSize, DeviceInfo},
    {129, Operation::Command, 0, Enable},
    {130, Operation::Command, 0, PowerOff},
    {145, Operation::Read, kAnyLength, BackupRead},
    {146, Operation::Command, 0, SaveEnroll},
    {147, Operation::Command, 0, BackupDelete},
    {148, Operation::Command, 0, UserEnable},
    {149, Operation::Command, 0, UserEnable},
    {150, Operation::Command, 0, Privilege},
    {151, Operation::Read, kAnyLength, UserList},
    {152, Operation::Read, kUserInfoSize, InfoRead},
    {153, Operation::Write, kUserInfoSize, InfoWrite},
    {154, Operation::Command, 0, InfoDelete},
    {155, Operation::Write, kAnyLength, BackupWrite},
    {156, Operation::Read, kPhotoSize, PhotoRead},
    {157, Operation::Write, kPhotoSize, PhotoWrite},
    {158, Operation::Command, 0, PhotoDelete},
    {159, Operation::Read, kPhotoSize, LogPhotoRead},
    {160, Operation::Read, kAnyLength, SuperUnread},
    {161, Operation::Read, kAnyLength, GeneralUnread},
    {162, Operation::Command, 0, MarkRead},
    {163, Operation::Read, kAnyLength, SuperAll},
    {164, Operation::Read, kAnyLength, GeneralAll},
    {167, Operation::Command, 0, SuperErase},
    {168, Operation::Command, 0, GeneralErase},
    {173, Operation::Command, 0, BenumbManagers},
    {176, Operation::Command, 0, SettingRead},
    {177, Operation::Command, 0, SettingWrite},
    {178, Operation::Read, kClockSize, ClockRead},
    {179, Operation::Write, kClockSize, ClockWrite},
    {180, Operation::Command, 0, StatusRead},
    {193, Operation::Command, 0, EmptyData},
    {195, Operation::Read, kProductSize, ProductRead},
    {197, Operation::Read, kBellSize, BellRead},
    {198, Operation::Write, kBellSize, BellWrite},
    {224, Operation::Command, 0, DoorRead},
    {225, Operation::Command, 0, DoorWrite},
    {226, Operation::Read, kPassTimeSize, PassTimeRead},
    {227, Operation::Write, kPassTimeSize, PassTimeWrite},
    {228, Operation::Read, kGroupPassSize, GroupPassRead},
    {229, Operation::Write, kGroupPassSize, GroupPassWrite},
    {230, Operation::Read, kGroupMatchSize, GroupMatchRead},
    {231, Operation::Write, kGroupMatchSize, GroupMatchWrite},
    {232, Operation::Read, kUserPassSize, UserPassRead},
    {233, Operation::Write, kUserPassSize, UserPassWrite},
    {240, Operation::Read, kFileListSize, FileList},
    {241, Operation::Read, kFileBlockSize, FileBlock},
    {242, Operation::Read, kRecordTimeSize, RecordTimeRead},
    {243, Operation::Write, kRecordTimeSize, RecordTimeWrite},
    {244, Operation::Read, 4, FileSize},
};

const Entry* Find(uint16_t code) {
    for (const Entry& e : kCommands)
        if (e.code == code) return &e;
    return nullptr;
}
}  // namespace

AnswerStatus Admit(const Call& call) {
    const Entry* e = Find(call.command);
    if (!e) return AnswerStatus::UnknownCommand;
    if (e->op != call.op) return AnswerStatus::BadRequest;
    uint32_t length = e->length;
    // A backup's length follows from its number, which comes in reply2.
    if (call.command == 145 || call.command == 155) length = BackupLength(call.reply2);
    // A write is only ever taken in a size the terminal knows.
    if (length == kAnyLength) return call.op == Operation::Write ? AnswerStatus::BadRequest : AnswerStatus::Ok;
    return call.length == length ? AnswerStatus::Ok : AnswerStatus::BadRequest;
}

// The lookup is repeated so that an unknown code gets a proper answer and not a null dereference.
// Operation and length are taken as already admitted, and for a write call.data must point to the
// delivered bytes.
Reply Execute(TerminalState& state, const Call& call) {
    const Entry* e = Find(call.command);
    if (!e) {
        Reply r = Start(call);
        r.status = AnswerStatus::UnknownCommand;
        return r;
    }
    return e->run(state, call);
}

}  // namespace qzr::sim
