// Writes the seed inputs of the fuzzers: a few small valid and
// near-valid inputs each, made with the library's own writers where it has
// them. `make_corpus DIR` (re)writes DIR/<fuzzer>/<seed>; files of other
// names in DIR, such as crash inputs kept as regressions, are left alone.
// `make_corpus --check DIR` only compares, so that a test notices seeds
// that no longer match this program.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "device/wire.h"
#include "ops/enroll_records.h"
#include "ops/log_record.h"
#include "transport/frame.h"
#include "transport/protocol.h"
#include "usbfile/usb_enroll_format.h"
#include "usbfile/usb_log_parser.h"

namespace {
namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// One corpus file: main writes or compares it at DIR/fuzzer/name. The pair must be unique, because
// a second seed of the same pair would overwrite the first and `--check` would then report the
// first as out of date.
struct Seed {
    std::string fuzzer, name;
    Bytes bytes;
};

// Copies exactly the string's length, so a NUL inside the text is kept and none is added at the
// end.
Bytes FromText(const std::string& text) { return Bytes(text.begin(), text.end()); }

// XORs every byte with the one scramble byte, so applying it twice gives the plain text back. It
// works on its own copy and leaves the caller's bytes alone.
Bytes Scrambled(Bytes text) {
    for (uint8_t& c : text) c ^= qzr::usbfile::kScrambleByte;
    return text;
}

void AddLogSeeds(std::vector<Seed>& seeds) {
    // The last row holds the largest unsigned 32-bit number, 4294967295, and a date before 1900,
    // next to two ordinary rows.
    const std::string general =
        "No,flag,Enroll,Verify,Attend,Time\r\n"
        "1,1001,3,1,2024/05/06 07:08:09\r\n"
        "2,1002,1,0,2024/05/06 17:30:00\r\n"
        "3,4294967295,15,5,1899/12/31 23:59:59\r\n";
    // The two rows write their time differently: slashes and a space in the first, dashes and a T
    // in the second.
    const std::string super =
        "No,mani,Manager,Enroll,Operation,Verify,Time\r\n"
        "1,11,22,3,4,2024/05/06 07:08:09\r\n"
        "2,11,23,5,1,2024-05-07T08:09:10\r\n";
    seeds.push_back({"usb_log", "general_plain", FromText(general)});
    seeds.push_back({"usb_log", "general_scrambled", Scrambled(FromText(general))});
    seeds.push_back({"usb_log", "super_plain", FromText(super)});
    seeds.push_back({"usb_log", "super_scrambled", Scrambled(FromText(super))});
    // Near misses: the last line cut inside a number, a NUL in the middle,
    // lone CR and LF, a marker past its window, and a header only.
    seeds.push_back({"usb_log", "general_cut", FromText(general.substr(0, general.size() - 9))});
    std::string withNul = super;
    // The first "2,11" in the text is the start of the second row ("1,11,22,..." does not contain
    // it), so the NUL replaces that row's number and the file keeps its length.
    withNul[super.find("2,11")] = '\0';
    seeds.push_back({"usb_log", "super_nul", FromText(withNul)});
    seeds.push_back({"usb_log", "general_lone_ends", FromText("o,Flag\r\n1,5\r2,6\n3,7\r\n\r\n4,8")});
    // "flag" starts at offset 16 here: three characters of "No," and thirteen letters come before
    // it.
    seeds.push_back({"usb_log", "marker_too_late", FromText("No,abcdefghijklmflag\r\n1,5\r\n")});
    seeds.push_back({"usb_log", "header_only", FromText("NO,MANI,FLAG\r\n")});
}

// A user record of the table, as sets build it.
struct User {
    // The one field without a default. The seeds fill this struct by position, so the order of the
    // fields matters.
    int32_t enrollNumber;
    int32_t value10 = 0, value11 = 0;
    // Template numbers counted from 0. EnrollFile writes the blocks in the order of this list; the
    // seeds keep it ascending.
    std::vector<int32_t> templates;
    bool backup12 = false;
};

// Fills the whole block first and then writes the fields over the filling. The size, not the kind,
// decides whether the index word is written, so a template block has to be asked for at its full
// size to get one.
Bytes Block(size_t size, int32_t enrollNumber, uint16_t kind, uint16_t indexWord, uint8_t fill) {
    Bytes b(size, fill);
    qzr::WireWriter w(b.data(), b.size());
    w.I32(qzr::enroll::kBlockEnrollNumber, enrollNumber);
    w.U16(qzr::enroll::kBlockKindMark, kind);
    if (size == static_cast<size_t>(qzr::enroll::kTemplateSize)) w.U16(qzr::enroll::kTemplateIndexWord, indexWord);
    return b;
}

// An enrollment file as the library writes it, with the template and
// backup-12 sizes of its headers optionally shrunk (the reader takes them
// from the header), which keeps a seed small.
Bytes EnrollFile(int32_t userCount, const std::vector<User>& users, uint16_t templateSize = qzr::enroll::kTemplateSize,
                 uint16_t backup12Size = qzr::enroll::kBackup12Size) {
    using namespace qzr::usbfile;
    Bytes file(kUserCountSize);
    // The count is written as given and never compared with the number of users, which is what
    // lets the near-miss seeds claim more or fewer users than follow.
    qzr::WireWriter(file.data(), file.size()).I32(0, userCount);
    // Runs over the whole file and is raised before use, so the first user's header gets 1, the
    // second 2.
    int32_t ordinal = 0;
    for (const User& u : users) {
        // Starts as all zeros, so fields not set below, presence fields included, stay 0.
        Bytes record(kUserRecordSize);
        qzr::WireWriter r(record.data(), record.size());
        r.I32(kRecEnrollNumber, u.enrollNumber);
        r.I32(kRecCreated, 1);
        r.U16(kRecMarker, 1);
        r.I32(kRecValue10, u.value10);
        r.I32(kRecValue11, u.value11);
        const char16_t name[] = u"Ann";
        // The array has four units with its NUL, so the loop writes three, two bytes apart; the
        // zeroed record supplies the end of the text.
        for (size_t i = 0; i + 1 < sizeof name / sizeof name[0]; ++i) r.U16(kRecUserText + 2 * i, name[i]);
        r.U8(kRecCreatedFlag, 1);
        for (int32_t n : u.templates) r.U32(TemplatePresenceField(n), 1);
        if (u.backup12) r.U32(kRecBackup12Presence, 1);
        uint8_t header[kUserHeaderSize];
        // The header array is uninitialised until this call fills it. The two sizes are patched
        // afterwards, so that the caller's sizes are the ones that remain.
        BuildUserHeader(record.data(), ++ordinal, header);
        qzr::WireWriter h(header, sizeof header);
        h.U16(kUhTemplateSize, templateSize);
        h.U16(kUhBackup12Size, backup12Size);
        file.insert(file.end(), header, header + sizeof header);
        for (int32_t n : u.templates) {
            // The index word is one above the template number and the filling tells the blocks
            // apart: template 3 gets index 4 and bytes of 0x13.
            Bytes t = Block(qzr::enroll::kTemplateSize, u.enrollNumber, qzr::enroll::kTemplateKind,
                            static_cast<uint16_t>(n + 1), static_cast<uint8_t>(0x10 + n));
            // Only the front of the full block is copied, 8 bytes of it with a template size of 8.
            // The size may not exceed kTemplateSize, or the copy would run past the block.
            file.insert(file.end(), t.begin(), t.begin() + templateSize);
        }
        // The backup-12 block comes after all of the user's templates, so for a user who has one
        // it is the last thing before the next header.
        if (u.backup12) {
            Bytes b = Block(qzr::enroll::kBackup12Size, u.enrollNumber, qzr::enroll::kBackup12Kind, 0, 0x77);
            file.insert(file.end(), b.begin(), b.begin() + backup12Size);
        }
    }
    return file;
}

void AddEnrollSeeds(std::vector<Seed>& seeds) {
    // User 7 with value 10 set to 3, value 11 set to -2, templates 0, 3 and 9, and a backup 12:
    // every optional part at once.
    User full{7, 3, -2, {0, 3, 9}, true};
    User second{8, 0, 5, {1}, false};
    seeds.push_back({"usb_enroll", "one_user_full", EnrollFile(1, {full})});
    seeds.push_back({"usb_enroll", "two_users", EnrollFile(2, {User{7, 1, 0, {0, 2}, false}, second})});
    // The same shapes with tiny blocks, so that mutations reach every
    // field quickly.
    seeds.push_back({"usb_enroll", "two_users_small_blocks", EnrollFile(2, {full, second}, 8, 6)});
    // Near misses: one user block too few, a huge user count, a count of 0,
    // a cut template, and a short backup-12 block at the end.
    seeds.push_back({"usb_enroll", "count_above_blocks", EnrollFile(3, {full, second}, 8, 6)});
    // The largest positive 32-bit count in front of a single user block, so a reader has to stop
    // at the end of the data and not at the count.
    seeds.push_back({"usb_enroll", "huge_count", EnrollFile(0x7FFFFFFF, {second}, 8, 6)});
    seeds.push_back({"usb_enroll", "count_3000", EnrollFile(3000, {second}, 8, 6)});
    seeds.push_back({"usb_enroll", "count_zero", EnrollFile(0, {second}, 8, 6)});
    // This user has one template and no backup 12, so the file ends with the template. Taking off
    // 400 bytes cuts inside it only as long as a full template is longer than that.
    Bytes cut = EnrollFile(1, {second});
    cut.resize(cut.size() - 400);
    seeds.push_back({"usb_enroll", "cut_template", cut});
    Bytes shortBackup = EnrollFile(1, {full}, 8, 6);
    // The file ends with the 6-byte backup-12 block, so 5 of its bytes remain.
    shortBackup.pop_back();
    seeds.push_back({"usb_enroll", "short_backup12", shortBackup});
}

// The first two bytes are the capacity (16-bit, little-endian), the rest
// the text.
Bytes HexSeed(int16_t capacity, const std::string& text) {
    // No NUL is stored after the text, since the fuzzer appends its own.
    Bytes b(2 + text.size());
    qzr::WireWriter w(b.data(), b.size());
    // The cast keeps the bits of a negative capacity: -7 becomes 0xFFF9, stored as F9 FF, and the
    // fuzzer reads it back as a signed 16-bit -7.
    w.U16(0, static_cast<uint16_t>(capacity));
    w.Bytes(2, text.data(), text.size());
    return b;
}

void AddHexSeeds(std::vector<Seed>& seeds) {
    seeds.push_back({"hex_text", "formatted", HexSeed(16, "01 ab ff 00 7f")});
    seeds.push_back({"hex_text", "packed_mixed_case", HexSeed(16, "0102FFaB")});
    seeds.push_back({"hex_text", "lone_digits", HexSeed(16, "1 2 3 abc g7 0x1f a")});
    // Four bytes of text with room for three; the fuzzer expects the stored count to be the
    // smaller of the room and the full parse.
    seeds.push_back({"hex_text", "capacity_cuts", HexSeed(3, "01 02 03 04")});
    seeds.push_back({"hex_text", "capacity_zero", HexSeed(0, "01 02")});
    // The fuzzer gives any capacity below 1 a room of 0 bytes, and so expects nothing to be
    // stored.
    seeds.push_back({"hex_text", "capacity_negative", HexSeed(-7, "01 02")});
    seeds.push_back({"hex_text", "no_digits", HexSeed(16, "xyz? -- !")});
    // 2447 is 816 * 3 - 1, the length of 816 bytes written as hex pairs with single spaces. Here
    // it is one unbroken run of digits, and an odd number of them.
    seeds.push_back({"hex_text", "template_length", HexSeed(816, std::string(2447, '5'))});
}

void AddFrameSeeds(std::vector<Seed>& seeds) {
    using namespace qzr::transport;
    // The wide fields get values whose bytes all differ, so a swapped byte order changes the
    // frame.
    FrameHeader request;
    request.type = FrameType::Request;
    request.address = 7;
    request.command = 180;
    request.id = 0x01020304;
    request.param = 8;
    request.reply2 = 0xAABBCCDD;
    request.reply1 = 0x1122;
    FrameHeader data;
    data.type = FrameType::Data;
    data.address = 1;
    data.command = 164;
    data.id = 9;
    data.value = 24;
    const uint8_t payload[] = {'a', 'b', 'c', 0, 0x51, 0xA5, 1};
    Bytes one, two, stream;
    // The header's payload length is not set here; the length goes to EncodeFrame as its own
    // argument. The payload has a zero byte inside, so it could not be measured as a string.
    EncodeFrame(request, nullptr, 0, one);
    EncodeFrame(data, payload, sizeof payload, two);
    seeds.push_back({"frame", "request", one});
    seeds.push_back({"frame", "data", two});
    // Noise with half a marker, two frames, one with a damaged payload, and
    // a last frame cut short.
    stream = {0x00, 0x51, 0x13, 0x51};
    stream.insert(stream.end(), one.begin(), one.end());
    stream.insert(stream.end(), two.begin(), two.end());
    Bytes damaged = two;
    // Flips the lowest bit of the second payload byte, 'b' (0x62) to 'c' (0x63). The header stays
    // sound, so the decoder gets as far as the payload before it finds the damage.
    damaged[kHeaderSize + 1] ^= 1;
    stream.insert(stream.end(), damaged.begin(), damaged.end());
    // Three bytes short, so walking the stream ends with the decoder asking for more.
    stream.insert(stream.end(), two.begin(), two.end() - 3);
    seeds.push_back({"frame", "stream", stream});
}

// Little-endian words appended to a seed.
void Put16(Bytes& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(Bytes& b, uint32_t v) {
    // Low half first, and Put16 puts the low byte first: 0x01020304 becomes 04 03 02 01.
    Put16(b, static_cast<uint16_t>(v));
    Put16(b, static_cast<uint16_t>(v >> 16));
}
// `more` must not be `b` itself, since a vector cannot insert a range of its own elements.
void Append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

// The session fuzzer's script: the call, then the terminal's moves, each
// followed by the byte that says where the host's next receive is cut
// (0: not at all).
Bytes SessionCall(uint8_t call, uint16_t total, uint8_t chunk, uint8_t address) {
    // Always eight bytes, with the total in little-endian order: 300 is stored as 2C 01. The moves
    // appended afterwards rely on this fixed length.
    Bytes b{call};
    Put16(b, total);
    b.push_back(0x33);  // the content's seed
    b.push_back(chunk);
    b.push_back(address);
    b.push_back(40);  // the command, 140
    b.push_back(0);   // the long deadline
    return b;
}
Bytes Welcome() {
    Bytes b{0x00, 0, 0};
    // The counter is a single byte, so the loop ends only while kNonceSize is below 256.
    for (uint8_t i = 0; i < qzr::transport::kNonceSize; ++i) b.push_back(static_cast<uint8_t>(0xA0 + i));
    b.push_back(0);
    return b;
}
// An answer of status 0 whose value is what the host expects; `proof` 1
// carries the terminal's password proof.
Bytes AnswerMove(uint8_t proof = 0) {
    Bytes b{0x01, 0, 0};
    Put16(b, 0x1234);
    Put32(b, 0x01020304);
    b.push_back(proof);
    b.push_back(0);
    return b;
}
Bytes GoMove() { return {0x02, 0, 0}; }
// A chunk at the offset the host acknowledged last; a damaged one has a
// byte of its header changed.
Bytes DataMove(uint8_t size, bool damaged = false) {
    // The size is stored less one, 200 as 199, so `size` must be at least 1: a 0 would wrap to
    // 255.
    if (!damaged) return {0x03, 0, static_cast<uint8_t>(size - 1), 0};
    // The move byte has its top bit set and three more bytes come before the closing cut byte, so
    // a damaged chunk takes seven bytes of script where a plain one takes four.
    return {0x83, 0, static_cast<uint8_t>(size - 1), 20, 0, 0x40, 0};
}
Bytes AckMove(uint8_t which) { return {0x04, which, 0}; }
Bytes NakMove() { return {0x05, 1, 0}; }  // back to what the host has sent... or less
// The 5 matches the five noise bytes after it; the last 0 is the cut byte.
Bytes NoiseMove() { return {0x06, 5, 0x51, 0x00, 0xA5, 0x51, 0x13, 0}; }

void AddSessionSeeds(std::vector<Seed>& seeds) {
    Bytes open = SessionCall(0, 0, 0, 1);
    Append(open, Welcome());
    seeds.push_back({"session", "open", open});
    Bytes command = SessionCall(1, 0, 0, 0);
    Append(command, AnswerMove());
    seeds.push_back({"session", "command", command});
    Bytes password = SessionCall(2, 0, 0, 2);
    Append(password, Welcome());
    // This is the one seed whose answer carries the proof. It follows the welcome, which brings
    // the nonce.
    Append(password, AnswerMove(1));
    seeds.push_back({"session", "password", password});
    // A read of 300 bytes in chunks of 200 and 100.
    Bytes read = SessionCall(3, 300, 100, 1);
    Append(read, AnswerMove());
    Append(read, DataMove(200));
    Append(read, DataMove(100));
    seeds.push_back({"session", "read", read});
    // The same with noise and a damaged chunk sent again.
    Bytes noisy = SessionCall(3, 300, 100, 1);
    Append(noisy, NoiseMove());
    Append(noisy, AnswerMove());
    // The damaged chunk comes before its good copy. The host has not acknowledged it, so the next
    // chunk of 200 starts at the same offset, and 200 + 100 still makes the 300 bytes.
    Append(noisy, DataMove(200, true));
    Append(noisy, DataMove(200));
    Append(noisy, DataMove(100));
    seeds.push_back({"session", "read_noisy", noisy});
    // A write of 300 bytes in chunks of 100, all out after the go.
    Bytes write = SessionCall(4, 300, 100, 1);
    // The go has to come first, then the acknowledgement of the data, and last the answer that
    // ends the call.
    Append(write, GoMove());
    Append(write, AckMove(0));
    Append(write, AnswerMove());
    seeds.push_back({"session", "write", write});
    Bytes nak = SessionCall(4, 300, 100, 0);
    Append(nak, GoMove());
    Append(nak, NakMove());
    Append(nak, AckMove(1));
    Append(nak, AnswerMove());
    seeds.push_back({"session", "write_nak", nak});
}

// The ops fuzzer's script: the family and its arguments, then each
// transport call's answer: a control byte (0: success), reply1, reply2 (or
// a count for a status read: 0, then 16 bits), and a read's bytes.
Bytes Reply(uint32_t reply2 = 0) {
    // Seven bytes: the control byte, 16 bits of reply1 and 32 bits of reply2.
    Bytes b{0};
    Put16(b, 0);
    Put32(b, reply2);
    return b;
}
Bytes CountReply(uint16_t count) {
    // Six bytes, one fewer than Reply. Using the wrong one of the two would shift everything after
    // it in the script.
    Bytes b{0};
    Put16(b, 0);
    b.push_back(0);
    Put16(b, count);
    return b;
}

void AddOpsSeeds(std::vector<Seed>& seeds) {
    using namespace qzr::ops;
    // Three general-log records: two that pass the time check, one from 1944.
    Bytes general(3 * kGeneralLogRecordSize);
    // The records below are placed at multiples of 12, which must agree with
    // kGeneralLogRecordSize.
    qzr::WireWriter g(general.data(), general.size());
    WriteGeneralLogRecord(g, 0, GeneralLogRecord{1001, 2, 1, 9, EncodeLogTime(2024, 5, 6, 7, 8)});
    WriteGeneralLogRecord(g, 12, GeneralLogRecord{1002, 7, 30, 59, EncodeLogTime(1944, 12, 31, 23, 59)});
    // 31 February and a negative enroll number: this is one of the two records that pass the time
    // check, although no such day exists.
    WriteGeneralLogRecord(g, 24, GeneralLogRecord{-5, 0, 21, 0, EncodeLogTime(2023, 2, 31, 0, 0)});
    Bytes all{0, 0};
    Append(all, CountReply(3));
    Append(all, Reply());
    Append(all, general);
    seeds.push_back({"ops", "general_log_all", all});
    // The new records only, marked read afterwards.
    Bytes fresh{0, 1};
    Append(fresh, CountReply(3));
    Append(fresh, Reply());
    Append(fresh, general);
    // One answer more than in the seed above, for the call that marks the records as read.
    Append(fresh, Reply());
    seeds.push_back({"ops", "general_log_new", fresh});
    Bytes super(2 * kSuperLogRecordSize);
    qzr::WireWriter w(super.data(), super.size());
    WriteSuperLogRecord(w, 0, SuperLogRecord{1, 7, 3, 1, 5, EncodeLogTime(2024, 5, 5, 17, 0)});
    WriteSuperLogRecord(w, 16, SuperLogRecord{2, 8, 42, 13, 60, EncodeLogTime(2024, 1, 1, 0, 0)});
    Bytes superLog{1, 0};
    Append(superLog, CountReply(2));
    Append(superLog, Reply());
    Append(superLog, super);
    seeds.push_back({"ops", "super_log", superLog});

    // Two users: one with templates 0 and 9 and value 10, one disabled
    // manager with backup 12.
    Bytes users{2};
    Append(users, CountReply(2));
    Append(users, Reply());
    // Each user is a 32-bit number and a 32-bit word of flags.
    Put32(users, 7);
    // Template n sits at bit 19 + n, so templates 0 and 9 are bits 19 and 28; bit 16 stands for
    // value 10.
    Put32(users, (1u << 19) | (1u << 28) | (1u << 16));
    Put32(users, 8);
    // Bit 18 stands for backup 12, and the low bits 0x0101 make the disabled manager.
    Put32(users, (1u << 18) | 0x0101);
    seeds.push_back({"ops", "user_list", users});

    // Puts a script together in the order it is read: family, enroll number, backup number, a
    // successful answer, then the record's bytes.
    auto backup = [&](const char* name, uint8_t family, int32_t enroll, uint8_t number, const Bytes& record) {
        Bytes b{family};
        Put32(b, static_cast<uint32_t>(enroll));
        b.push_back(number);
        Append(b, Reply());
        Append(b, record);
        seeds.push_back({"ops", name, b});
    };
    // Eight bytes of fields; the resize then adds 0x5A up to 24 bytes and leaves those eight as
    // they are. Index word 4 goes with template number 3, as in EnrollFile.
    Bytes templateHead;
    Put32(templateHead, 7);
    Put16(templateHead, qzr::enroll::kTemplateKind);
    Put16(templateHead, 4);
    templateHead.resize(24, 0x5A);
    backup("backup_template", 3, 7, 3, templateHead);
    Bytes value;
    Put32(value, 7);
    // As a signed number this is -123.
    Put32(value, 0xFFFFFF85);
    value.push_back(1);
    backup("backup_value", 3, 7, 11, value);
    backup("backup_value_text", 4, 7, 10, value);
    Bytes b12Head;
    Put32(b12Head, 9);
    Put16(b12Head, qzr::enroll::kBackup12Kind);
    b12Head.resize(16, 0x77);
    backup("backup12_text", 4, 9, 12, b12Head);

    // User info: option 1, flag kept, 1981-01-11, texts in UTF-16, one of
    // them outside the basic plane.
    Bytes info(204);
    qzr::WireWriter i(info.data(), info.size());
    i.I32(0, 42);
    i.U16(8, 1);
    i.U8(10, 1);
    i.U16(64, 1981);
    i.U8(66, 1);
    i.U8(67, 11);
    const char16_t t1[] = u"Ada \u00e9\u4e2d", t3[] = u"x\U0001F600";
    // Stops at the NUL without writing it; the zeroed record ends the text.
    for (size_t k = 0; t1[k]; ++k) i.U16(68 + 2 * k, t1[k]);
    // The character past the basic plane takes two units, a surrogate pair, so three units are
    // written in all.
    for (size_t k = 0; t3[k]; ++k) i.U16(100 + 2 * k, t3[k]);
    // Seventeen units, 'a' to 'q', with no NUL among them and starting at an odd offset. They end
    // at 169 + 34 = 203, inside the 204 bytes.
    for (size_t k = 0; k < 17; ++k) i.U16(169 + 2 * k, static_cast<uint16_t>('a' + k));
    Bytes userInfo{5};
    Put32(userInfo, 42);
    Append(userInfo, Reply());
    Append(userInfo, info);
    seeds.push_back({"ops", "user_info", userInfo});

    Bytes photo(8 + 5);
    qzr::WireWriter p(photo.data(), photo.size());
    p.I32(0, 3);
    p.U16(4, 1);
    // The length of the picture, which must match the five bytes written from offset 8 on.
    p.U16(6, 5);
    for (size_t k = 0; k < 5; ++k) p.U8(8 + k, static_cast<uint8_t>(0xF0 + k));
    // Both families get the same answer and photo, and only the family byte differs.
    for (uint8_t family : {6, 7}) {
        Bytes b{family};
        Put16(b, 5);  // user 3
        Append(b, Reply());
        Append(b, photo);
        seeds.push_back({"ops", family == 6 ? "photo" : "photo_for_log_text", b});
    }

    Bytes block(296);
    qzr::WireWriter pb(block.data(), block.size());
    pb.U16(0, 1);
    pb.I32(4, 20240506);
    const std::string text = "  QZR-T100 ";
    pb.Bytes(136, text.data(), text.size());
    // The sum is taken while its own field at offset 2 is still zero, so it covers all the other
    // bytes. Every other field has to be written before this loop; the low 16 bits are kept.
    uint32_t sum = 0;
    for (uint8_t c : block) sum += c;
    pb.U16(2, static_cast<uint16_t>(sum));
    Bytes product{8, 1, 1};
    Append(product, Reply());
    Append(product, block);
    product.push_back(2);
    seeds.push_back({"ops", "product", product});

    Bytes files{9};
    Append(files, Reply());
    // A line end stands between the two entries but not after the last one, which the NUL below
    // closes.
    const std::string list = "2024-05-06 07:08\r\n2024-05-06 09:10";
    files.insert(files.end(), list.begin(), list.end());
    files.push_back(0);
    seeds.push_back({"ops", "recorded_files", files});

    Bytes clock{10};
    Append(clock, Reply());
    Put16(clock, 2024);
    for (uint8_t v : {5, 6, 1, 7, 8, 9, 0}) clock.push_back(v);
    seeds.push_back({"ops", "clock", clock});

    Bytes status{11, 9};
    Append(status, CountReply(55));
    // The 8 stands between the two answers, so this script serves two calls, one after the other.
    status.push_back(8);
    Append(status, Reply(5));
    seeds.push_back({"ops", "status_and_setting", status});
}

void AddSimSeeds(std::vector<Seed>& seeds) {
    seeds.push_back({"sim_state", "empty", FromText("{}")});
    seeds.push_back({"sim_state", "small", FromText(R"({
 "machineNumber": 3, "password": 1234, "clock": "2024-05-06 07:08:09", "clockRunning": false,
 "settings": {"3": 3, "40": 4294967295},
 "users": [{"enrollNumber": 1, "privilege": 1, "enabled": false,
            "backups": {"0": "0102", "10": -5, "12": "ff"},
            "info": {"option": 1, "flag": false, "date": "1981-01-11", "text1": "Ad\u00e9", "text2": "", "text3": "x"},
            "photo": "ffd8", "passTime": "01020304"}],
 "generalLog": {"readMark": 1, "records": [
   {"enrollNumber": 1, "attendCode": 0, "verifyCode": 1, "time": "2024-05-06 08:30:00"},
   {"raw": "010000000001010100000000"}]},
 "superLog": {"readMark": 0, "records": [
   {"managerNumber": 1, "enrollNumber": 3, "operationCode": 3, "verifyCode": 1, "time": "2024-05-05 17:00:00"}]},
 "logPhotos": [{"enrollNumber": 1, "time": "2024-05-06 08:30:00", "photo": "ff"}],
 "bellTable": "0800", "doorStatus": 2, "passTimes": {"1": "0800"},
 "groupPassTimes": ["010203", "010000"], "groupMatch": [1, 12],
 "recordedFiles": [{"time": "2024-05-06 07:08", "size": 16, "fill": 3}, {"time": "2024-05-07 07:08", "data": "00ff"}],
 "recordTime": "0008", "product": {"number": 7, "texts": {"1": "T", "8": "made"}},
 "faults": [{"kind": "refuse", "command": 145, "times": 1, "error": 2}, {"kind": "delay", "ms": 5}],
 "enrollSaves": 2
})")});
    // The lines run in order and build on each other: the machine is made, changed, given a fault
    // and removed, then asked for again once it is gone. The last line has an unknown command and
    // no line end.
    seeds.push_back({"sim_control", "lines",
                     FromText("new {\"machineNumber\": 2}\n"
                              "get 0\n"
                              "set 0 /machineNumber 5\n"
                              "get 0 /machineNumber\n"
                              "set 0 /users/0 {\"enrollNumber\": 9, \"backups\": {\"10\": 1}}\n"
                              "fault 0 {\"kind\": \"refuse\", \"command\": 145}\n"
                              "get 0 /faults\n"
                              "remove 0\n"
                              "get 0\n"
                              "bogus 1")});
    seeds.push_back(
        {"sim_control", "errors", FromText("new {\"users\": 5}\nget\nset 0 x\nfault 0 {\"kind\": \"no\"}\nremove 9")});
}

void AddToolSeeds(std::vector<Seed>& seeds) {
    seeds.push_back({"qzr_marks", "backup_wrote",
                     FromText("{\n \"users\": [\n  {\n   \"enabled\": true,\n   \"enroll\": 1,\n"
                              "   \"privilege\": 1\n  },\n  {\n   \"enabled\": false,\n"
                              "   \"enroll\": 2147483647,\n   \"privilege\": 0\n  }\n ]\n}\n")});
    seeds.push_back({"qzr_marks", "no_users", FromText("{\"users\": []}")});
    // Well-formed JSON with the enroll number as a string where the other seeds have a number.
    seeds.push_back({"qzr_marks", "not_marks", FromText("{\"users\": [{\"enroll\": \"1\"}]}")});
    seeds.push_back({"qzr_text", "iso_seconds", FromText("2024-05-06T07:08:09")});
    // 29 February exists in 2024 but not in 2023, the year of the next seed.
    seeds.push_back({"qzr_text", "iso_space_minutes", FromText("2024-02-29 23:59")});
    seeds.push_back({"qzr_text", "iso_bad_day", FromText("2023-02-29T00:00:00")});
    seeds.push_back({"qzr_text", "host_port", FromText("10.0.0.5:5005")});
    // The largest port, behind a bracketed address with a zone; the brackets keep the address's
    // own colons apart from the one before the port.
    seeds.push_back({"qzr_text", "ipv6_port", FromText("[fe80::1%eth0]:65535")});
    seeds.push_back({"qzr_text", "ipv6_bare", FromText("::1")});
    seeds.push_back({"qzr_text", "port_zero", FromText("terminal.local:0")});
}

// Gives false only when the file cannot be opened; otherwise it replaces whatever `bytes` held.
bool ReadWhole(const fs::path& path, Bytes& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}
}  // namespace

int main(int argc, char** argv) {
    const bool check = argc == 3 && std::strcmp(argv[1], "--check") == 0;
    if (argc != 2 && !check) {
        std::fprintf(stderr, "usage: %s [--check] CORPUS_DIR\n", argv[0]);
        return 2;
    }
    const fs::path root = argv[argc - 1];
    // Nothing in the seeds depends on the clock or on chance, so two runs build the same bytes and
    // `--check` can compare them exactly.
    std::vector<Seed> seeds;
    AddLogSeeds(seeds);
    AddEnrollSeeds(seeds);
    AddHexSeeds(seeds);
    AddFrameSeeds(seeds);
    AddSessionSeeds(seeds);
    AddOpsSeeds(seeds);
    AddSimSeeds(seeds);
    AddToolSeeds(seeds);
    int differ = 0;
    for (const Seed& s : seeds) {
        const fs::path path = root / s.fuzzer / s.name;
        if (check) {
            Bytes present;
            // A file that is missing and one that differs count alike. The loop goes on, so that
            // one run names every stale seed.
            if (!ReadWhole(path, present) || present != s.bytes) {
                std::fprintf(stderr, "make_corpus: %s is missing or out of date\n", path.string().c_str());
                ++differ;
            }
            continue;
        }
        std::error_code error;
        // The error is not looked at here: without the folder the stream below fails to open, and
        // the test after the write reports it.
        fs::create_directories(path.parent_path(), error);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(s.bytes.data()), static_cast<std::streamsize>(s.bytes.size()));
        if (!out) {
            std::fprintf(stderr, "make_corpus: cannot write %s\n", path.string().c_str());
            return 1;
        }
    }
    std::printf("%s %zu seeds\n", check ? "checked" : "wrote", seeds.size());
    // In writing mode `differ` stays 0. A stale seed or a failed write ends with 1, wrong
    // arguments with 2.
    return differ ? 1 : 0;
}
