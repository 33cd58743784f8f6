// Writes the seed inputs of the four fuzzers: a few small valid and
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
#include "transport/frame.h"
#include "usbfile/usb_enroll_format.h"
#include "usbfile/usb_log_parser.h"

namespace {
namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

struct Seed {
    std::string fuzzer, name;
    Bytes bytes;
};

Bytes FromText(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes Scrambled(Bytes text) {
    for (uint8_t& c : text) c ^= qzr::usbfile::kScrambleByte;
    return text;
}

void AddLogSeeds(std::vector<Seed>& seeds) {
    const std::string general =
        "No,flag,Enroll,Verify,Attend,Time\r\n"
        "1,1001,3,1,2024/05/06 07:08:09\r\n"
        "2,1002,1,0,2024/05/06 17:30:00\r\n"
        "3,4294967295,15,5,1899/12/31 23:59:59\r\n";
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
    withNul[super.find("2,11")] = '\0';
    seeds.push_back({"usb_log", "super_nul", FromText(withNul)});
    seeds.push_back({"usb_log", "general_lone_ends", FromText("o,Flag\r\n1,5\r2,6\n3,7\r\n\r\n4,8")});
    seeds.push_back({"usb_log", "marker_too_late", FromText("No,abcdefghijklmflag\r\n1,5\r\n")});
    seeds.push_back({"usb_log", "header_only", FromText("NO,MANI,FLAG\r\n")});
}

// A user record of the table, as sets build it.
struct User {
    int32_t enrollNumber;
    int32_t value10 = 0, value11 = 0;
    std::vector<int32_t> templates;
    bool backup12 = false;
};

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
    qzr::WireWriter(file.data(), file.size()).I32(0, userCount);
    int32_t ordinal = 0;
    for (const User& u : users) {
        Bytes record(kUserRecordSize);
        qzr::WireWriter r(record.data(), record.size());
        r.I32(kRecEnrollNumber, u.enrollNumber);
        r.I32(kRecCreated, 1);
        r.U16(kRecMarker, 1);
        r.I32(kRecValue10, u.value10);
        r.I32(kRecValue11, u.value11);
        const char16_t name[] = u"Ann";
        for (size_t i = 0; i + 1 < sizeof name / sizeof name[0]; ++i) r.U16(kRecUserText + 2 * i, name[i]);
        r.U8(kRecCreatedFlag, 1);
        for (int32_t n : u.templates) r.U32(TemplatePresenceField(n), 1);
        if (u.backup12) r.U32(kRecBackup12Presence, 1);
        uint8_t header[kUserHeaderSize];
        BuildUserHeader(record.data(), ++ordinal, header);
        qzr::WireWriter h(header, sizeof header);
        h.U16(kUhTemplateSize, templateSize);
        h.U16(kUhBackup12Size, backup12Size);
        file.insert(file.end(), header, header + sizeof header);
        for (int32_t n : u.templates) {
            Bytes t = Block(qzr::enroll::kTemplateSize, u.enrollNumber, qzr::enroll::kTemplateKind,
                            static_cast<uint16_t>(n + 1), static_cast<uint8_t>(0x10 + n));
            file.insert(file.end(), t.begin(), t.begin() + templateSize);
        }
        if (u.backup12) {
            Bytes b = Block(qzr::enroll::kBackup12Size, u.enrollNumber, qzr::enroll::kBackup12Kind, 0, 0x77);
            file.insert(file.end(), b.begin(), b.begin() + backup12Size);
        }
    }
    return file;
}

void AddEnrollSeeds(std::vector<Seed>& seeds) {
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
    seeds.push_back({"usb_enroll", "huge_count", EnrollFile(0x7FFFFFFF, {second}, 8, 6)});
    seeds.push_back({"usb_enroll", "count_3000", EnrollFile(3000, {second}, 8, 6)});
    seeds.push_back({"usb_enroll", "count_zero", EnrollFile(0, {second}, 8, 6)});
    Bytes cut = EnrollFile(1, {second});
    cut.resize(cut.size() - 400);
    seeds.push_back({"usb_enroll", "cut_template", cut});
    Bytes shortBackup = EnrollFile(1, {full}, 8, 6);
    shortBackup.pop_back();
    seeds.push_back({"usb_enroll", "short_backup12", shortBackup});
}

// The first two bytes are the capacity (16-bit, little-endian), the rest
// the text.
Bytes HexSeed(int16_t capacity, const std::string& text) {
    Bytes b(2 + text.size());
    qzr::WireWriter w(b.data(), b.size());
    w.U16(0, static_cast<uint16_t>(capacity));
    w.Bytes(2, text.data(), text.size());
    return b;
}

void AddHexSeeds(std::vector<Seed>& seeds) {
    seeds.push_back({"hex_text", "formatted", HexSeed(16, "01 ab ff 00 7f")});
    seeds.push_back({"hex_text", "packed_mixed_case", HexSeed(16, "0102FFaB")});
    seeds.push_back({"hex_text", "lone_digits", HexSeed(16, "1 2 3 abc g7 0x1f a")});
    seeds.push_back({"hex_text", "capacity_cuts", HexSeed(3, "01 02 03 04")});
    seeds.push_back({"hex_text", "capacity_zero", HexSeed(0, "01 02")});
    seeds.push_back({"hex_text", "capacity_negative", HexSeed(-7, "01 02")});
    seeds.push_back({"hex_text", "no_digits", HexSeed(16, "xyz? -- !")});
    seeds.push_back({"hex_text", "template_length", HexSeed(816, std::string(2447, '5'))});
}

void AddFrameSeeds(std::vector<Seed>& seeds) {
    using namespace qzr::transport;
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
    damaged[kHeaderSize + 1] ^= 1;
    stream.insert(stream.end(), damaged.begin(), damaged.end());
    stream.insert(stream.end(), two.begin(), two.end() - 3);
    seeds.push_back({"frame", "stream", stream});
}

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
    std::vector<Seed> seeds;
    AddLogSeeds(seeds);
    AddEnrollSeeds(seeds);
    AddHexSeeds(seeds);
    AddFrameSeeds(seeds);
    int differ = 0;
    for (const Seed& s : seeds) {
        const fs::path path = root / s.fuzzer / s.name;
        if (check) {
            Bytes present;
            if (!ReadWhole(path, present) || present != s.bytes) {
                std::fprintf(stderr, "make_corpus: %s is missing or out of date\n", path.string().c_str());
                ++differ;
            }
            continue;
        }
        std::error_code error;
        fs::create_directories(path.parent_path(), error);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(s.bytes.data()), static_cast<std::streamsize>(s.bytes.size()));
        if (!out) {
            std::fprintf(stderr, "make_corpus: cannot write %s\n", path.string().c_str());
            return 1;
        }
    }
    std::printf("%s %zu seeds\n", check ? "checked" : "wrote", seeds.size());
    return differ ? 1 : 0;
}
