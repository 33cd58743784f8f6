// The guard of every export that takes a slot, one row each: what a slot
// that is not connected answers, with real arguments and with null ones, and
// that nothing else happens (no traffic, the host's buffers as they were, the
// offline device used only by the exports that fall back to it).
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>

#include "api/globals.h"
#include "qzrattend.h"
#include "support/library_fixture.h"

namespace qzr::test {
namespace {

// The host's side of a call: every buffer an export may be handed, filled
// with a pattern before each call so that any write shows.
struct Host {
    static constexpr size_t kBytes = 51200;  // one recorded-file block, the largest binary output
    // Three characters for each byte, two digits and a separator, with the NUL in the place of the
    // last separator: 17520 * 3 = 52560.
    static constexpr size_t kText = 52560;   // hex text of a 17520-byte backup with its NUL
    uint8_t bytes[kBytes];
    int32_t ints[4];
    double date;
    char texts[3][kText];
    // These point into this object's own arrays. A copied Host would still point at the buffers of
    // the one it was copied from, so hosts are built in place and not copied.
    char* out[3] = {texts[0], texts[1], texts[2]};
    char* none = nullptr;  // a textOut whose buffer pointer is null

    // Leaves out and none alone. An export that replaced one of those pointers would therefore be
    // reported for the call that did it and for every later call on the same host.
    void Fill() {
        std::memset(bytes, 0xA5, sizeof bytes);
        std::memset(ints, 0xA5, sizeof ints);
        std::memset(&date, 0xA5, sizeof date);
        std::memset(texts, 0xA5, sizeof texts);
    }
    // The parts that differ from `expected`, empty when none does.
    std::string Changes(const Host& expected) const {
        std::string changed;
        // Collects the names of all parts that differ, so one failure message lists everything a
        // call wrote instead of stopping at the first difference.
        auto check = [&](bool same, const char* what) { changed += same ? "" : std::string(what) + " "; };
        check(std::memcmp(bytes, expected.bytes, sizeof bytes) == 0, "bytes");
        check(std::memcmp(ints, expected.ints, sizeof ints) == 0, "ints");
        // Compared as bytes, not as a number, so a write that leaves an equal value in another bit
        // pattern, such as -0.0 for 0.0, would still count as a change.
        check(std::memcmp(&date, &expected.date, sizeof date) == 0, "date");
        for (int i = 0; i < 3; ++i) check(std::memcmp(texts[i], expected.texts[i], kText) == 0, "text");
        // The pointers are compared with this host's own arrays and not with those of expected,
        // whose addresses differ by nature.
        check(out[0] == texts[0] && out[1] == texts[1] && out[2] == texts[2] && !none, "text pointers");
        return changed;
    }
};

// The order of checks inside an export decides its kind: whether missing arguments are noticed
// before the slot, and whether an unusable slot ends the call or hands it to the offline device.
// Expected turns the kind into a result and a flag for the offline device.
enum class Guard {
    Plain,             // 0, and nothing else happens
    ArgsFirst,         // -5 for a missing argument before the slot is looked at, then as Plain
    TextOut,           // -5 for a null textOut or a null buffer behind it, then as Plain
    Offline,           // the offline device runs the operation
    OfflineArgsFirst,  // -5 for a missing text output, the offline device untouched; then as Offline
};

using Invoke = int32_t (*)(Host&, int32_t slot);

// Rows are filled by position, and fields left off at the end keep their defaults. A row that
// needs writes must therefore spell out both offline answers first, even where its guard never
// reads them, as TQ_GetAllRecFileName does with 0, 0.
struct Row {
    const char* name;
    Guard guard;
    Invoke call;                      // real arguments, buffers large enough
    // Left null for an export that takes no pointers; the test then skips the pass with null
    // arguments.
    Invoke withNulls = nullptr;       // null pointers, and a null buffer behind each textOut
    // The offline device is not renewed between the calls of one test, so this answer has to hold
    // on repetition. TQ_USBSetOneEnrollData, for example, stores the same user once for each of
    // the six slots and must answer QZR_OK every time.
    int32_t offline = 0;              // Offline: what a fresh offline device answers to `call`
    int32_t offlineWithNulls = 0;     // and to `withNulls`
    // Applied to the expected host only, and only for call. TQ_USBReadAllEnrollDataCount sets its
    // count to 0, for instance, so the expected ints[0] becomes 0 while the other three keep the
    // pattern.
    void (*writes)(Host&) = nullptr;  // what `call` writes into the host's buffers all the same
};

// GoogleTest finds this by argument-dependent lookup and uses it to print the parameter. Without
// it a failing test would show the raw bytes of the row, function pointers included.
void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

// The USB log rows count on no file of this name in the working folder: QZR_E_ARGUMENT is the
// answer expected for a file that cannot be read.
constexpr const char* kAbsentLog = "qzr-guard-absent-log.txt";
// Used for reading and for writing. The write row expects QZR_E_EMPTY from a device without a
// table; if it created the file all the same, the read row would find one on a later run in the
// same folder.
constexpr const char* kAbsentUsers = "qzr-guard-absent-users.dat";
// Three bytes as hex text, handed to the setters that take a string. In the Plain rows its length
// does not matter, since the slot is refused before the text could be judged.
constexpr const char* kHex = "01 02 03";

using G = Guard;
using H = Host;

// In a Plain row the call with nulls must give the same answer as the real one, which shows that
// the slot is checked before any pointer is used. An export that reports missing arguments first
// belongs under ArgsFirst or TextOut. A new export that takes a slot needs a row here and a higher
// count in the assertion below.
const Row kRows[] = {
    // ---- Terminal control
    {"TQ_EnableDevice", G::Plain, [](H&, int32_t s) { return TQ_EnableDevice(s, 1); }},
    {"TQ_PowerOffDevice", G::Plain, [](H&, int32_t s) { return TQ_PowerOffDevice(s); }},

    // ---- Status, settings, clock
    {"TQ_GetDeviceStatus", G::Plain, [](H& h, int32_t s) { return TQ_GetDeviceStatus(s, 1, &h.ints[0]); },
     [](H&, int32_t s) { return TQ_GetDeviceStatus(s, 1, nullptr); }},
    {"TQ_GetDeviceInfo", G::Plain, [](H& h, int32_t s) { return TQ_GetDeviceInfo(s, 1, &h.ints[0]); },
     [](H&, int32_t s) { return TQ_GetDeviceInfo(s, 1, nullptr); }},
    {"TQ_SetDeviceInfo", G::Plain, [](H&, int32_t s) { return TQ_SetDeviceInfo(s, 1, 5); }},
    {"TQ_GetDeviceTime", G::Plain, [](H& h, int32_t s) { return TQ_GetDeviceTime(s, &h.date); },
     [](H&, int32_t s) { return TQ_GetDeviceTime(s, nullptr); }},
    {"TQ_SetDeviceTime", G::Plain, [](H&, int32_t s) { return TQ_SetDeviceTime(s, 45000.5); }},

    // ---- Logs: the walks fall back to the offline device, which has nothing loaded
    {"TQ_LoadSuperLogData", G::Plain, [](H&, int32_t s) { return TQ_LoadSuperLogData(s, 1); }},
    {"TQ_GetSuperLogData", G::Offline,
     [](H& h, int32_t s) { return TQ_GetSuperLogData(s, &h.ints[0], &h.ints[1], &h.ints[2], &h.ints[3], &h.date); },
     [](H&, int32_t s) { return TQ_GetSuperLogData(s, nullptr, nullptr, nullptr, nullptr, nullptr); }, QZR_E_NO_MORE,
     QZR_E_NO_MORE},
    {"TQ_EmptySuperLogData", G::Plain, [](H&, int32_t s) { return TQ_EmptySuperLogData(s); }},
    {"TQ_LoadGeneralLogData", G::Plain, [](H&, int32_t s) { return TQ_LoadGeneralLogData(s, 1); }},
    {"TQ_GetGeneralLogData", G::Offline,
     [](H& h, int32_t s) { return TQ_GetGeneralLogData(s, &h.ints[0], &h.ints[1], &h.ints[2], &h.date); },
     [](H&, int32_t s) { return TQ_GetGeneralLogData(s, nullptr, nullptr, nullptr, nullptr); }, QZR_E_NO_MORE,
     QZR_E_NO_MORE},
    {"TQ_EmptyGeneralLogData", G::Plain, [](H&, int32_t s) { return TQ_EmptyGeneralLogData(s); }},

    // ---- USB log files: a file that is not there
    {"TQ_USBLoadSuperLogDataFromFile", G::Offline,
     [](H&, int32_t s) { return TQ_USBLoadSuperLogDataFromFile(s, kAbsentLog); },
     [](H&, int32_t s) { return TQ_USBLoadSuperLogDataFromFile(s, nullptr); }, QZR_E_ARGUMENT, QZR_E_ARGUMENT},
    {"TQ_USBLoadGeneralLogDataFromFile", G::Offline,
     [](H&, int32_t s) { return TQ_USBLoadGeneralLogDataFromFile(s, kAbsentLog); },
     [](H&, int32_t s) { return TQ_USBLoadGeneralLogDataFromFile(s, nullptr); }, QZR_E_ARGUMENT, QZR_E_ARGUMENT},

    // ---- Enrollment data and user list
    {"TQ_GetEnrollData", G::Plain, [](H& h, int32_t s) { return TQ_GetEnrollData(s, 1, 0, h.bytes, &h.ints[0]); },
     [](H&, int32_t s) { return TQ_GetEnrollData(s, 1, 0, nullptr, nullptr); }},
    {"TQ_GetEnrollDataWithString", G::TextOut,
     [](H& h, int32_t s) { return TQ_GetEnrollDataWithString(s, 1, 12, &h.out[0]); },
     [](H& h, int32_t s) { return TQ_GetEnrollDataWithString(s, 1, 12, &h.none); }},
    {"TQ_PutEnrollData", G::Plain, [](H& h, int32_t s) { return TQ_PutEnrollData(s, 1, 0, h.bytes, 0); },
     [](H&, int32_t s) { return TQ_PutEnrollData(s, 1, 0, nullptr, 0); }},
    {"TQ_PutEnrollDataWithString", G::Plain, [](H&, int32_t s) { return TQ_PutEnrollDataWithString(s, 1, 0, kHex); },
     [](H&, int32_t s) { return TQ_PutEnrollDataWithString(s, 1, 0, nullptr); }},
    {"TQ_DeleteEnrollData", G::Plain, [](H&, int32_t s) { return TQ_DeleteEnrollData(s, 1, 0); }},
    {"TQ_SaveEnrollData", G::Plain, [](H&, int32_t s) { return TQ_SaveEnrollData(s); }},
    {"TQ_EnableUser", G::Plain, [](H&, int32_t s) { return TQ_EnableUser(s, 1, 1); }},
    {"TQ_ModifyPrivilege", G::Plain, [](H&, int32_t s) { return TQ_ModifyPrivilege(s, 1, 1); }},
    {"TQ_ReadAllUserID", G::Plain, [](H&, int32_t s) { return TQ_ReadAllUserID(s); }},
    {"TQ_GetAllUserID", G::Plain,
     [](H& h, int32_t s) { return TQ_GetAllUserID(s, &h.ints[0], &h.ints[1], &h.ints[2], &h.ints[3]); },
     [](H&, int32_t s) { return TQ_GetAllUserID(s, nullptr, nullptr, nullptr, nullptr); }},
    {"TQ_EmptyEnrollData", G::Plain, [](H&, int32_t s) { return TQ_EmptyEnrollData(s); }},
    {"TQ_ClearMorvekData", G::Plain, [](H&, int32_t s) { return TQ_ClearMorvekData(s); }},

    // ---- USB enrollment file: a fresh offline device has no table
    {"TQ_USBReadAllEnrollDataFromFile", G::Offline,
     [](H&, int32_t s) { return TQ_USBReadAllEnrollDataFromFile(s, kAbsentUsers); },
     [](H&, int32_t s) { return TQ_USBReadAllEnrollDataFromFile(s, nullptr); }, QZR_E_ARGUMENT, QZR_E_ARGUMENT},
    {"TQ_USBReadAllEnrollDataCount", G::Offline,
     [](H& h, int32_t s) { return TQ_USBReadAllEnrollDataCount(s, &h.ints[0]); },
     [](H&, int32_t s) { return TQ_USBReadAllEnrollDataCount(s, nullptr); }, QZR_OK, QZR_E_ARGUMENT,
     [](H& h) { h.ints[0] = 0; }},
    {"TQ_USBGetOneEnrollData", G::OfflineArgsFirst,
     [](H& h, int32_t s) { return TQ_USBGetOneEnrollData(s, &h.ints[0], &h.ints[1], h.bytes, &h.ints[2], &h.out[0]); },
     [](H& h, int32_t s) { return TQ_USBGetOneEnrollData(s, nullptr, nullptr, nullptr, nullptr, &h.none); },
     QZR_E_ARGUMENT},
    {"TQ_USBGetOneEnrollDataWithString", G::OfflineArgsFirst,
     [](H& h, int32_t s) { return TQ_USBGetOneEnrollDataWithString(s, &h.ints[0], &h.ints[1], &h.out[0], &h.out[1]); },
     [](H& h, int32_t s) { return TQ_USBGetOneEnrollDataWithString(s, nullptr, nullptr, &h.none, &h.none); },
     QZR_E_ARGUMENT},
    {"TQ_USBSetOneEnrollData", G::Offline,
     [](H& h, int32_t s) { return TQ_USBSetOneEnrollData(s, 1, 0, h.bytes, 0, "ab"); },
     [](H&, int32_t s) { return TQ_USBSetOneEnrollData(s, 1, 0, nullptr, 0, nullptr); }, QZR_OK, QZR_E_ARGUMENT},
    {"TQ_USBSetOneEnrollDataWithString", G::Offline,
     [](H&, int32_t s) { return TQ_USBSetOneEnrollDataWithString(s, 1, 0, kHex, "ab"); },
     [](H&, int32_t s) { return TQ_USBSetOneEnrollDataWithString(s, 1, 0, nullptr, nullptr); }, QZR_OK, QZR_E_ARGUMENT},
    {"TQ_USBWriteAllEnrollDataToFile", G::Offline,
     [](H&, int32_t s) { return TQ_USBWriteAllEnrollDataToFile(s, kAbsentUsers); },
     [](H&, int32_t s) { return TQ_USBWriteAllEnrollDataToFile(s, nullptr); }, QZR_E_EMPTY, QZR_E_EMPTY},

    // ---- Bell schedule, door and managers
    {"TQ_GetBellTime", G::Plain, [](H& h, int32_t s) { return TQ_GetBellTime(s, &h.ints[0], h.bytes); },
     [](H&, int32_t s) { return TQ_GetBellTime(s, nullptr, nullptr); }},
    {"TQ_SetBellTime", G::Plain, [](H& h, int32_t s) { return TQ_SetBellTime(s, 1, h.bytes); },
     [](H&, int32_t s) { return TQ_SetBellTime(s, 1, nullptr); }},
    {"TQ_SetBellTimeWithString", G::Plain, [](H&, int32_t s) { return TQ_SetBellTimeWithString(s, 1, kHex); },
     [](H&, int32_t s) { return TQ_SetBellTimeWithString(s, 1, nullptr); }},
    {"TQ_GetBellTimeWithString", G::TextOut,
     [](H& h, int32_t s) { return TQ_GetBellTimeWithString(s, &h.ints[0], &h.out[0]); },
     [](H& h, int32_t s) { return TQ_GetBellTimeWithString(s, nullptr, &h.none); }},
    {"TQ_GetDoorStatus", G::Plain, [](H& h, int32_t s) { return TQ_GetDoorStatus(s, &h.ints[0]); },
     [](H&, int32_t s) { return TQ_GetDoorStatus(s, nullptr); }},
    {"TQ_SetDoorStatus", G::Plain, [](H&, int32_t s) { return TQ_SetDoorStatus(s, 1); }},
    {"TQ_BenumbAllManager", G::Plain, [](H&, int32_t s) { return TQ_BenumbAllManager(s); }},

    // ---- Pass times
    {"TQ_GetPassTime", G::Plain, [](H& h, int32_t s) { return TQ_GetPassTime(s, 1, h.bytes, 28); },
     [](H&, int32_t s) { return TQ_GetPassTime(s, 1, nullptr, 28); }},
    {"TQ_SetPassTime", G::Plain, [](H& h, int32_t s) { return TQ_SetPassTime(s, 1, h.bytes, 28); },
     [](H&, int32_t s) { return TQ_SetPassTime(s, 1, nullptr, 28); }},
    {"TQ_SetPassTimeWithString", G::Plain, [](H&, int32_t s) { return TQ_SetPassTimeWithString(s, 1, kHex); },
     [](H&, int32_t s) { return TQ_SetPassTimeWithString(s, 1, nullptr); }},
    {"TQ_GetPassTimeWithString", G::TextOut, [](H& h, int32_t s) { return TQ_GetPassTimeWithString(s, 1, &h.out[0]); },
     [](H& h, int32_t s) { return TQ_GetPassTimeWithString(s, 1, &h.none); }},
    {"TQ_GetUserPassTime", G::Plain, [](H& h, int32_t s) { return TQ_GetUserPassTime(s, 1, &h.ints[0], h.bytes, 3); },
     [](H&, int32_t s) { return TQ_GetUserPassTime(s, 1, nullptr, nullptr, 3); }},
    {"TQ_SetUserPassTime", G::Plain, [](H& h, int32_t s) { return TQ_SetUserPassTime(s, 1, 1, h.bytes, 3); },
     [](H&, int32_t s) { return TQ_SetUserPassTime(s, 1, 1, nullptr, 3); }},
    {"TQ_SetUserPassTimeWithString", G::Plain,
     [](H&, int32_t s) { return TQ_SetUserPassTimeWithString(s, 1, 1, kHex); },
     [](H&, int32_t s) { return TQ_SetUserPassTimeWithString(s, 1, 1, nullptr); }},
    {"TQ_GetUserPassTimeWithString", G::TextOut,
     [](H& h, int32_t s) { return TQ_GetUserPassTimeWithString(s, 1, &h.ints[0], &h.out[0]); },
     [](H& h, int32_t s) { return TQ_GetUserPassTimeWithString(s, 1, nullptr, &h.none); }},
    {"TQ_GetGroupPassTime", G::Plain, [](H& h, int32_t s) { return TQ_GetGroupPassTime(s, 1, h.bytes, 3); },
     [](H&, int32_t s) { return TQ_GetGroupPassTime(s, 1, nullptr, 3); }},
    {"TQ_SetGroupPassTime", G::Plain, [](H& h, int32_t s) { return TQ_SetGroupPassTime(s, 1, h.bytes, 3); },
     [](H&, int32_t s) { return TQ_SetGroupPassTime(s, 1, nullptr, 3); }},
    {"TQ_SetGroupPassTimeWithString", G::Plain, [](H&, int32_t s) { return TQ_SetGroupPassTimeWithString(s, 1, kHex); },
     [](H&, int32_t s) { return TQ_SetGroupPassTimeWithString(s, 1, nullptr); }},
    {"TQ_GetGroupPassTimeWithString", G::TextOut,
     [](H& h, int32_t s) { return TQ_GetGroupPassTimeWithString(s, 1, &h.out[0]); },
     [](H& h, int32_t s) { return TQ_GetGroupPassTimeWithString(s, 1, &h.none); }},

    // ---- Group matching
    {"TQ_GetGroupMatch", G::Plain, [](H& h, int32_t s) { return TQ_GetGroupMatch(s, h.bytes, 20); },
     [](H&, int32_t s) { return TQ_GetGroupMatch(s, nullptr, 20); }},
    {"TQ_SetGroupMatch", G::Plain, [](H& h, int32_t s) { return TQ_SetGroupMatch(s, h.bytes, 20); },
     [](H&, int32_t s) { return TQ_SetGroupMatch(s, nullptr, 20); }},
    {"TQ_SetGroupMatchWithString", G::Plain, [](H&, int32_t s) { return TQ_SetGroupMatchWithString(s, kHex); },
     [](H&, int32_t s) { return TQ_SetGroupMatchWithString(s, nullptr); }},
    {"TQ_GetGroupMatchWithString", G::TextOut, [](H& h, int32_t s) { return TQ_GetGroupMatchWithString(s, &h.out[0]); },
     [](H& h, int32_t s) { return TQ_GetGroupMatchWithString(s, &h.none); }},

    // ---- User information
    {"TQ_SetOneUserInfo", G::Plain, [](H&, int32_t s) { return TQ_SetOneUserInfo(s, 1, 0, 0, 45000.0, "a", "b", "c"); },
     [](H&, int32_t s) { return TQ_SetOneUserInfo(s, 1, 0, 0, 45000.0, nullptr, nullptr, nullptr); }},
    {"TQ_GetOneUserInfo", G::ArgsFirst,
     [](H& h, int32_t s) {
         // The one call that hands over three text outputs at the same time, which is why a Host
         // carries three text buffers.
         return TQ_GetOneUserInfo(s, 1, &h.ints[0], &h.ints[1], &h.date, &h.out[0], &h.out[1], &h.out[2], h.bytes);
     },
     [](H& h, int32_t s) {
         // All the outputs are missing at once, so this shows that a missing argument is noticed
         // before the slot, but not which of them is required.
         return TQ_GetOneUserInfo(s, 1, nullptr, nullptr, nullptr, &h.none, &h.none, &h.none, nullptr);
     }},
    {"TQ_DeleteOneUserInfo", G::Plain, [](H&, int32_t s) { return TQ_DeleteOneUserInfo(s, 1); }},

    // ---- Photos
    {"TQ_GetPhotoData", G::Plain, [](H& h, int32_t s) { return TQ_GetPhotoData(s, 1, h.bytes, &h.ints[0]); },
     [](H&, int32_t s) { return TQ_GetPhotoData(s, 1, nullptr, nullptr); }},
    {"TQ_GetPhotoDataWithString", G::TextOut,
     [](H& h, int32_t s) { return TQ_GetPhotoDataWithString(s, 1, &h.out[0]); },
     [](H& h, int32_t s) { return TQ_GetPhotoDataWithString(s, 1, &h.none); }},
    {"TQ_SetPhotoData", G::Plain, [](H& h, int32_t s) { return TQ_SetPhotoData(s, 1, h.bytes, 4); },
     [](H&, int32_t s) { return TQ_SetPhotoData(s, 1, nullptr, 4); }},
    {"TQ_SetPhotoDataWithString", G::ArgsFirst, [](H&, int32_t s) { return TQ_SetPhotoDataWithString(s, 1, kHex); },
     [](H&, int32_t s) { return TQ_SetPhotoDataWithString(s, 1, nullptr); }},
    {"TQ_DeletePhoto", G::Plain, [](H&, int32_t s) { return TQ_DeletePhoto(s, 1); }},
    {"TQ_GetPhotoDataforLog", G::Plain,
     [](H& h, int32_t s) { return TQ_GetPhotoDataforLog(s, 1, 2024, 5, 6, 7, 8, 9, h.bytes, &h.ints[0]); },
     [](H&, int32_t s) { return TQ_GetPhotoDataforLog(s, 1, 2024, 5, 6, 7, 8, 9, nullptr, nullptr); }},
    {"TQ_GetPhotoDataforLogWithString", G::TextOut,
     [](H& h, int32_t s) { return TQ_GetPhotoDataforLogWithString(s, 1, 2024, 5, 6, 7, 8, 9, &h.out[0]); },
     [](H& h, int32_t s) { return TQ_GetPhotoDataforLogWithString(s, 1, 2024, 5, 6, 7, 8, 9, &h.none); }},

    // ---- Recorded files, record time, product data
    // The list export leaves an empty text in the host's buffer whatever the outcome.
    {"TQ_GetAllRecFileName", G::ArgsFirst, [](H& h, int32_t s) { return TQ_GetAllRecFileName(s, h.texts[0]); },
     [](H&, int32_t s) { return TQ_GetAllRecFileName(s, nullptr); }, 0, 0, [](H& h) { h.texts[0][0] = '\0'; }},
    {"TQ_GetRecFileSize", G::Plain, [](H& h, int32_t s) { return TQ_GetRecFileSize(s, 2024, 5, 6, 7, 8, &h.ints[0]); },
     [](H&, int32_t s) { return TQ_GetRecFileSize(s, 2024, 5, 6, 7, 8, nullptr); }},
    {"TQ_GetRecFileData", G::Plain,
     [](H& h, int32_t s) { return TQ_GetRecFileData(s, 0, 2024, 5, 6, 7, 8, h.bytes, &h.ints[0]); },
     [](H&, int32_t s) { return TQ_GetRecFileData(s, 0, 2024, 5, 6, 7, 8, nullptr, nullptr); }},
    {"TQ_GetRecordTime", G::Plain, [](H& h, int32_t s) { return TQ_GetRecordTime(s, h.bytes); },
     [](H&, int32_t s) { return TQ_GetRecordTime(s, nullptr); }},
    {"TQ_SetRecordTime", G::Plain, [](H& h, int32_t s) { return TQ_SetRecordTime(s, h.bytes); },
     [](H&, int32_t s) { return TQ_SetRecordTime(s, nullptr); }},
    {"TQ_GetRecordTimeWithString", G::TextOut, [](H& h, int32_t s) { return TQ_GetRecordTimeWithString(s, &h.out[0]); },
     [](H& h, int32_t s) { return TQ_GetRecordTimeWithString(s, &h.none); }},
    {"TQ_SetRecordTimeWithString", G::Plain, [](H&, int32_t s) { return TQ_SetRecordTimeWithString(s, kHex); },
     [](H&, int32_t s) { return TQ_SetRecordTimeWithString(s, nullptr); }},
    {"TQ_GetProductData", G::ArgsFirst, [](H& h, int32_t s) { return TQ_GetProductData(s, 1, h.texts[0]); },
     [](H&, int32_t s) { return TQ_GetProductData(s, 1, nullptr); }},
};
// Every export but the three connects, TQ_DisConnect and TQ_PowerOnAllDevice.
static_assert(std::size(kRows) == 75, "one row per export that takes a slot");

// What the guard answers for a slot that is not connected, and whether the
// offline device ran the operation.
struct Outcome {
    int32_t result;
    // When false, the status of the offline device must still hold the marker value after the
    // call.
    bool offlineRuns;
};

// The slot number plays no part: every slot the test tries is unconnected and must get the same
// answer. What the offline device answers comes from the row, because it depends on the operation
// and not on the guard.
Outcome Expected(const Row& row, bool withNulls) {
    switch (row.guard) {
        case G::Plain: return {QZR_NOT_CONNECTED, false};
        // Ignores withNulls, as the slot is refused before the arguments are looked at.
        case G::ArgsFirst:
        // Both kinds answer alike here. They differ in what is missing: a plain argument, or a
        // text output that is null or leads to a null buffer.
        case G::TextOut: return {withNulls ? QZR_E_ARGUMENT : QZR_NOT_CONNECTED, false};
        case G::Offline: return {withNulls ? row.offlineWithNulls : row.offline, true};
        // With nulls the call ends before the offline device is reached, so offlineWithNulls is
        // not read for this kind.
        case G::OfflineArgsFirst: return withNulls ? Outcome{QZR_E_ARGUMENT, false} : Outcome{row.offline, true};
    }
    // Reached only by a value outside the enum; it gives the function a return on every path.
    return {};
}

// No operation ever stores this.
constexpr int32_t kUntouched = 0x7E57;

// LibraryTest is already a complete fixture, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class ExportGuard : public LibraryTest, public ::testing::WithParamInterface<Row> {};

// One test per row. Each call starts from freshly filled buffers, a marked offline device and an
// empty call list, and is then checked four ways: the result, the offline status, the terminal's
// traffic and the host's memory.
TEST_P(ExportGuard, SlotsThatAreNotConnected) {
    const Row& row = GetParam();
    // Slot 1 idle below a connected slot 2: a guard that lands on the wrong
    // slot reaches the terminal.
    int32_t idle = ConnectNet();
    // The slots have to be neighbours, since only then does an index that is off by one from the
    // idle slot land on the connected one. Without that the rest would prove less, so the test
    // stops here.
    ASSERT_EQ(ConnectNet(), idle + 1);
    // Released only after the second connect; released earlier, the same slot could be handed out
    // again and there would be no idle one below.
    TQ_DisConnect(idle);
    CAttendDevice& offline = api::OfflineDevice();
    // A Host is about 209 KB, mostly the three text buffers, so the two of them go on the heap
    // instead of the stack.
    auto host = std::make_unique<Host>();
    auto expectedHost = std::make_unique<Host>();

    // Zero, the slot just released, one far too high, a negative one and both ends of the range.
    // At the ends a guard that computes slot - 1 or slot + 1 before comparing would overflow.
    for (int32_t slot : {0, idle, 5000, -1, INT32_MIN, INT32_MAX}) {
        for (bool withNulls : {false, true}) {
            Invoke invoke = withNulls ? row.withNulls : row.call;
            if (!invoke) continue;
            SCOPED_TRACE(testing::Message() << "slot " << slot << (withNulls ? ", null arguments" : ""));
            host->Fill();
            expectedHost->Fill();
            // Both hosts hold the same pattern at this point, so whatever the row declares here is
            // the only difference the call may make. With null arguments there is no buffer to
            // write to, so nothing is declared.
            if (!withNulls && row.writes) row.writes(*expectedHost);
            // Set again before each call; otherwise the result left by the previous slot could
            // pass for one stored by this call, or hide that the offline device did not run.
            offline.status.result = kUntouched;
            // Drops the traffic of the connects and the disconnect above, which would otherwise be
            // blamed on the first export call.
            terminal.ClearCalls();

            int32_t result = invoke(*host, slot);

            Outcome expected = Expected(row, withNulls);
            EXPECT_EQ(result, expected.result);
            // An operation that runs on the offline device leaves its result in the status, so the
            // status must equal the returned value. In the other case the marker has to be intact,
            // which shows that the device was not touched.
            EXPECT_EQ(offline.status.result, expected.offlineRuns ? expected.result : kUntouched);
            // Slot 2 is still connected to this terminal, so a call sent through the wrong slot
            // appears here even if the returned value happens to be right.
            EXPECT_TRUE(terminal.Calls().empty());
            // Compared with an empty string rather than tested as a bool, so that a failure prints
            // which parts were changed.
            EXPECT_EQ(host->Changes(*expectedHost), "");
        }
    }
}

// The export's name becomes the last part of the test name, so one export can be run alone with a
// filter. GoogleTest accepts only letters, digits and underscores there and refuses duplicates, so
// an export cannot have two rows.
INSTANTIATE_TEST_SUITE_P(Exports, ExportGuard, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qzr::test
