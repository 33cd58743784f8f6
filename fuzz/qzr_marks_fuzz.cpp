// qzr's marks file (what `qzr backup` writes beside an enrollment file, and
// restore reads back) on arbitrary bytes, through the tool's own reader on
// a file in a folder of the fuzzer's own. A file is either refused with the
// tool's failure or taken whole: then it is one JSON document and nothing
// else (no NUL byte either), every user in it has exactly the enroll
// number, privilege and enabled mark the document gives, the enroll numbers
// are whole numbers of 32 bits and unique, and the privilege is one a
// terminal can hold.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "enroll_io.h"
#include "errors.h"

namespace {
using nlohmann::json;

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

// Removed again when the fuzzer exits. In memory where the system has a
// place for it: a file written and read per run is the fuzzer's bottleneck.
struct Folder {
    Folder() {
        const char* tmp = std::getenv("TMPDIR");
        struct stat shm {};
        const std::string base = tmp && *tmp                                           ? tmp
                                 : stat("/dev/shm", &shm) == 0 && S_ISDIR(shm.st_mode) ? "/dev/shm"
                                                                                       : "/tmp";
        std::string pattern = base + "/qzr_marks_fuzz.XXXXXX";
        if (!mkdtemp(pattern.data())) std::abort();
        path = pattern;
        file = path + "/users.dat.marks.json";
    }
    ~Folder() {
        std::remove(file.c_str());
        rmdir(path.c_str());
    }
    std::string path, file;
};

Folder& TheFolder() {
    static Folder folder;
    return folder;
}
const std::string& MarksFile() { return TheFolder().file; }
// The enrollment file the marks belong to; there is none, so a marks file
// with a checksum (which names its enrollment file) is refused.
const std::string& EnrollFile() {
    static const std::string file = TheFolder().path + "/users.dat";
    return file;
}

bool IsInt32(const json& v) {
    if (v.is_number_unsigned()) return v.get<uint64_t>() <= 0x7FFFFFFF;
    return v.is_number_integer() && v.get<int64_t>() >= INT32_MIN && v.get<int64_t>() <= INT32_MAX;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = MarksFile();
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out || std::fwrite(data, 1, size, out) != size || std::fclose(out) != 0) std::abort();

    std::map<int32_t, qzr::cli::Marks> marks;
    try {
        Check(qzr::cli::ReadMarks(path, EnrollFile(), marks));
    } catch (const qzr::cli::Failure&) {
        return 0;
    }
    // Taken: the whole file is the document, with nothing after it. The
    // JSON reader takes a NUL byte for the end of its input, and no JSON
    // text holds one.
    Check(std::memchr(data, 0, size) == nullptr);
    const json doc = json::parse(data, data + size, nullptr, false);
    Check(!doc.is_discarded() && doc.is_object() && doc.contains("users") && doc["users"].is_array());
    const json& users = doc["users"];
    Check(marks.size() == users.size());
    for (const json& u : users) {
        Check(u.is_object() && IsInt32(u["enroll"]) && IsInt32(u["privilege"]) && u["enabled"].is_boolean());
        const auto m = marks.find(u["enroll"].get<int32_t>());
        Check(m != marks.end());
        const int32_t privilege = u["privilege"].get<int32_t>();
        Check(privilege >= 0 && privilege <= 255);
        Check(m->second.privilege == privilege && m->second.enabled == u["enabled"].get<bool>());
    }
    return 0;
}
