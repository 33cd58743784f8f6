// The one table of what the terminal's numbers mean: status counters,
// settings, product items, backup numbers and the codes in log records.
// Tables print the label, JSON uses the key, and commands that take a
// setting accept the key (or the number).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qzr::cli {

struct Named {
    int32_t number;
    const char* key;    // camelCase, for JSON and for input
    const char* label;  // for a person
};

// Status counters 0 to 23.
const std::vector<Named>& StatusNames();

struct SettingName {
    int32_t kind;  // what the library calls infoKind
    const char* key;
    const char* label;
    uint32_t low, high;  // the values the library accepts
};
// Settings 1 to 9 and 40.
const std::vector<SettingName>& SettingNames();
// By key (any case) or by number; nothing for an unknown one.
const SettingName* FindSetting(const std::string& nameOrNumber);

// Product items 1 to 8.
const std::vector<Named>& ProductNames();

// Backups 0 to 12.
const std::vector<Named>& BackupNames();
std::string BackupKey(int32_t backup);

// Looks a key (any case) or a number up in a table.
const Named* FindNamed(const std::vector<Named>& table, const std::string& nameOrNumber);

}  // namespace qzr::cli
