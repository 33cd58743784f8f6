/*
 * Holds fixed tables that pair a number with a key and a label, and looks entries up in them. Each
 * table is a function-local static, built on the first call and shared by later ones, so
 * references and pointers to its entries stay valid between calls. The two Find functions first
 * try the text as a decimal number, and compare keys without regard to case only when it is not
 * one. BackupKey goes the other way, from number to key.
 */
#include "names.h"

#include <cctype>
#include <cstdlib>

#include <fmt/format.h>

namespace qzr::cli {
namespace {

bool SameKey(const std::string& a, const char* b) {
    size_t i = 0;
    // The casts matter: a plain char may be negative, and tolower is undefined for negative values
    // other than EOF.
    for (; i < a.size() && b[i]; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    // Both texts must end together, so a mere prefix fails: "setting" against "setting1" stops at
    // i = 7 with '1' left over.
    return i == a.size() && !b[i];
}

std::optional<int64_t> Number(const std::string& text) {
    // Signs, spaces and an empty text are no number. Ten digits at most keep the value far inside
    // int64_t, so strtoll cannot overflow; leading zeros count towards the ten, and "007" gives 7.
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::strtoll(text.c_str(), nullptr, 10);
}

}  // namespace

// From the protocol page's list of counters (command 180); 14 to 23 are
// kept at 0 by terminals and have no meaning of their own.
const std::vector<Named>& StatusNames() {
    static const std::vector<Named> names = [] {
        std::vector<Named> n = {
            {0, "managers", "managers (users with a privilege)"},
            {1, "enrolledUsers", "enrolled users"},
            {2, "templates", "templates (backups 0-9)"},
            {3, "backups10", "backups 10"},
            {4, "backups11", "backups 11"},
            {5, "backups12", "backups 12"},
            {6, "userInfos", "user-information records"},
            {7, "photos", "photos"},
            {8, "newAttendanceRecords", "new attendance records"},
            {9, "newManagementRecords", "new management records"},
            {10, "attendanceRecords", "attendance records"},
            {11, "managementRecords", "management records"},
            {12, "logPhotos", "log photos"},
            {13, "recordedFiles", "recorded files"},
        };
        static const char* const reserved[] = {"reserved14", "reserved15", "reserved16", "reserved17", "reserved18",
                                               "reserved19", "reserved20", "reserved21", "reserved22", "reserved23"};
        // Continues where the rows above stop, so each entry's number equals its index: 14 takes
        // reserved[0], 23 takes reserved[9]. Key and label are the same text here.
        for (int32_t i = 14; i <= 23; ++i) n.push_back({i, reserved[i - 14], reserved[i - 14]});
        return n;
    }();
    return names;
}

// What a setting means belongs to the terminal; the library knows each by
// its number, the terminal's code for it and the values it takes, and so
// does this table. Setting 40 is the bell setting.
const std::vector<SettingName>& SettingNames() {
    static const std::vector<SettingName> names = {
        {1, "setting1", "setting 1 (terminal code 9)", 0, 255},
        {2, "setting2", "setting 2 (terminal code 10)", 0, 2},
        {3, "setting3", "setting 3 (terminal code 23)", 0, 240},
        {4, "setting4", "setting 4 (terminal code 24)", 0, 1},
        {5, "setting5", "setting 5 (terminal code 11)", 0, 1000},
        {6, "setting6", "setting 6 (terminal code 12)", 0, 100},
        {7, "setting7", "setting 7 (terminal code 22)", 0, 60},
        {8, "setting8", "setting 8 (terminal code 3)", 3, 7},
        {9, "setting9", "setting 9 (terminal code 28)", 0, 1},
        {40, "bellSetting", "setting 40: the bell setting", 0, 65535},
    };
    return names;
}

// The number is matched against kind, not the terminal code in the label: "9" finds setting9, not
// setting1 with its code 9. "10" finds nothing. The limits low and high are left to the caller.
const SettingName* FindSetting(const std::string& nameOrNumber) {
    const std::optional<int64_t> n = Number(nameOrNumber);
    for (const SettingName& s : SettingNames())
        if (n ? *n == s.kind : SameKey(nameOrNumber, s.key)) return &s;
    return nullptr;
}

// The product data block: item 2 is the product number; the texts are the
// terminal's own.
const std::vector<Named>& ProductNames() {
    static const std::vector<Named> names = {
        {1, "text1", "text 1"}, {2, "productNumber", "product number"},
        {3, "text3", "text 3"}, {4, "text4", "text 4"},
        {5, "text5", "text 5"}, {6, "text6", "text 6"},
        {7, "text7", "text 7"}, {8, "text8", "text 8"},
    };
    return names;
}

const std::vector<Named>& BackupNames() {
    static const std::vector<Named> names = {
        {0, "template0", "template 0"}, {1, "template1", "template 1"}, {2, "template2", "template 2"},
        {3, "template3", "template 3"}, {4, "template4", "template 4"}, {5, "template5", "template 5"},
        {6, "template6", "template 6"}, {7, "template7", "template 7"}, {8, "template8", "template 8"},
        {9, "template9", "template 9"}, {10, "value10", "value 10"},    {11, "value11", "value 11"},
        {12, "block12", "block 12"},
    };
    return names;
}

std::string BackupKey(int32_t backup) {
    for (const Named& n : BackupNames())
        if (n.number == backup) return n.key;
    // A number outside the table still gets a distinct key, such as "backup13", but FindNamed will
    // not find that key in BackupNames.
    return fmt::format("backup{}", backup);
}

// The result points into the caller's table, so it lasts only as long as that table stays alive
// and unchanged; null means no match.
const Named* FindNamed(const std::vector<Named>& table, const std::string& nameOrNumber) {
    const std::optional<int64_t> n = Number(nameOrNumber);
    // The comparison is made in 64 bits, so 4294967297 is not cut down to 1 and matches nothing.
    for (const Named& entry : table)
        if (n ? *n == entry.number : SameKey(nameOrNumber, entry.key)) return &entry;
    return nullptr;
}

}  // namespace qzr::cli
