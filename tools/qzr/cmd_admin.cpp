// The terminal as a whole: enable and disable, settings by name, the door,
// the bell table, pass times and groups, power off.
#include <cstring>
#include <fstream>
#include <istream>
#include <ostream>
#include <sstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "commands.h"
#include "errors.h"
#include "local_file.h"
#include "names.h"
#include "qzrattend.h"

namespace qzr::cli {
namespace {

using Json = nlohmann::ordered_json;

// Pass times are numbered from 1 to 50, so the loop and the range check below start at 1, not 0.
// The messages in RunPassTimesSet spell out 50 and 28 as plain text and must be changed along with
// these constants.
constexpr int32_t kPassTimeCount = 50;
constexpr int32_t kPassTimeSize = 28;
// RunBellSet names 72 in its message too. The bell calls are given no length, so the buffers on
// this side must have exactly this size.
constexpr int32_t kBellTableSize = 72;
constexpr int32_t kGroupCount = 5;
constexpr int32_t kGroupPassTimeSize = 3;
// Each value takes two bytes in the table that travels, so the buffer for 10 values is 20 bytes.
constexpr int32_t kGroupMatchValues = 10;

// The access-control calls answer 0 and send nothing when the terminal has
// no access control.
void CheckAccess(int32_t code, Session& session, const std::string& what) {
    // Tested ahead of the general Check, so that the user reads about the missing access control
    // and not about a lost connection.
    if (code == QZR_NOT_CONNECTED)
        Fail(code, fmt::format("{} has no access control, so no {}", session.Name(), what),
             "door, bell, pass-time and group commands need a terminal that controls a door");
    Check(code, fmt::format("{} on {}", what, session.Name()));
}

// A space goes before each byte but the first: the bytes 10 and 255 give "0a ff". FromHex reads
// that form back, so what a get command prints can be given to the matching set command.
std::string Hex(const uint8_t* data, size_t size) {
    std::string text;
    for (size_t i = 0; i < size; ++i) text += fmt::format(i ? " {:02x}" : "{:02x}", data[i]);
    return text;
}

// Hex digit pairs, spaces allowed between them; exactly `size` bytes.
std::vector<uint8_t> FromHex(const std::string& text, size_t size, const std::string& what) {
    std::vector<uint8_t> bytes;
    // The first digit of a pair waits here until the second one comes; -1 means that no digit is
    // waiting. Spaces are skipped without touching it, so "0 a" reads as the one byte 0a.
    int high = -1;
    for (char c : text) {
        if (c == ' ') continue;
        // The cast matters: isdigit is undefined for a negative char, which a non-ASCII byte is
        // where char is signed.
        const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                          : (c >= 'a' && c <= 'f')                    ? c - 'a' + 10
                          : (c >= 'A' && c <= 'F')                    ? c - 'A' + 10
                                                                      : -1;
        if (digit < 0) throw Failure(fmt::format("{}: {} is no hex text", what, text));
        if (high < 0) {
            high = digit;
        } else {
            // For "3f", high is 3 and digit is 15, which gives 3 * 16 + 15 = 63.
            bytes.push_back(static_cast<uint8_t>(high * 16 + digit));
            high = -1;
        }
    }
    // A digit still waiting means an odd number of digits. The size must match exactly, because
    // callers pass the data on as a table or record of fixed length.
    if (high >= 0 || bytes.size() != size)
        throw Failure(fmt::format("{}: give {} bytes as hex digit pairs, not {}", what, size, text));
    return bytes;
}

// The range is checked on the 64-bit value before the cast to a byte; without that, 300 would be
// stored as 44. The size is checked first, so a list of the wrong length is turned down whatever
// it holds.
std::vector<uint8_t> FromByteList(const Json& list, size_t size, const std::string& what) {
    if (!list.is_array() || list.size() != size) throw Failure(fmt::format("{}: give a list of {} bytes", what, size));
    std::vector<uint8_t> bytes;
    for (const Json& b : list) {
        if (!b.is_number_integer() || b.get<int64_t>() < 0 || b.get<int64_t>() > 255)
            throw Failure(fmt::format("{}: {} is no byte (0 to 255)", what, b.dump()));
        bytes.push_back(static_cast<uint8_t>(b.get<int64_t>()));
    }
    return bytes;
}

// Commit comes before the "wrote" line, so that line appears only once the output is complete. It
// is printed only for a file: on standard output it would follow the JSON and spoil it for a
// program reading it.
void PrintJson(Console& console, const std::string& output, const Json& doc) {
    OutputTarget target(console.out, output);
    target.Stream() << doc.dump(2) << '\n';
    target.Commit();
    if (target.ToFile()) console.out << fmt::format("wrote {}\n", target.Path());
}

// The callers look up keys in the result, so anything but an object at the top level is refused
// here. The path "-" stands for the console's input; for a file, the limit handed over is 16 <<
// 20, or 16,777,216 bytes.
Json ReadJsonInput(Console& console, const std::string& path) {
    std::string text;
    if (path == "-") {
        if (!console.in) throw Failure("no standard input to read the JSON from");
        // Empty input leaves the text empty, and the parse below then refuses it as no JSON
        // object.
        std::ostringstream all;
        all << console.in->rdbuf();
        text = all.str();
    } else {
        text = ReadSmallFile(path, 16 << 20);
    }
    // The JSON parser takes a NUL for the end of its input, so whatever followed one would be
    // dropped without a word.
    if (text.find('\0') != std::string::npos) throw Failure(fmt::format("{} holds a NUL byte: it is no JSON", path));
    // With false as the last argument the parser returns a discarded value where it would
    // otherwise throw, so that the error can name the path.
    Json doc = Json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) throw Failure(fmt::format("{} is no JSON object", path));
    return doc;
}

}  // namespace

// The terminal is left in the state asked for when the command ends, which is why the message
// after disabling says how to undo it.
void RunEnable(Session& session, Console& console, bool enable) {
    Check(TQ_EnableDevice(session.Slot(), enable ? 1 : 0),
          fmt::format("{} {}", enable ? "enabling" : "disabling", session.Name()));
    console.out << fmt::format("{} {}\n", session.Name(), enable ? "enabled" : "disabled: enable it with qzr enable");
}

void RunPowerOff(Session& session, Console& console) {
    Check(TQ_PowerOffDevice(session.Slot()), fmt::format("powering {} off", session.Name()));
    console.out << fmt::format("{} powered off; it answers nothing until it is switched on\n", session.Name());
}

// All names are looked up before the first read, so a misspelled one ends the command before any
// setting is read. The names keep their order, and one given twice is read and shown twice. With
// no names, the whole table is shown.
void RunSettingsGet(Session& session, Console& console, const std::vector<std::string>& names, Format format) {
    std::vector<const SettingName*> wanted;
    for (const std::string& n : names) {
        const SettingName* s = FindSetting(n);
        if (!s) throw UsageError(fmt::format("no setting {}: see qzr settings --help for the names", n));
        wanted.push_back(s);
    }
    // Only pointers are kept, so the table that SettingNames hands out has to outlive this loop.
    if (wanted.empty())
        for (const SettingName& s : SettingNames()) wanted.push_back(&s);
    // The values are gathered first and written at the end: a read that fails leaves no partial
    // list on the output. RunInfo differs there, as it shows the failure in place of the value.
    Section settings{"", "", {}};
    for (const SettingName* s : wanted) {
        int32_t value = 0;
        Check(TQ_GetDeviceInfo(session.Slot(), s->kind, &value),
              fmt::format("reading {} of {}", s->label, session.Name()));
        settings.fields.push_back({s->key, s->label, int64_t{value}});
    }
    WriteSections(format, console.out, {settings});
}

void RunSettingsSet(Session& session, Console& console, const std::string& name, const std::string& valueText) {
    const SettingName* s = FindSetting(name);
    if (!s) throw UsageError(fmt::format("no setting {}: see qzr settings --help for the names", name));
    char* end = nullptr;
    // strtoull reports overflow through errno and does not clear it on success, so an old error
    // would otherwise look like a bad number.
    errno = 0;
    const unsigned long long value = std::strtoull(valueText.c_str(), &end, 10);
    // For "12x", end stops at the x, which is not the end of the text. The minus has its own test
    // because strtoull accepts it and wraps: "-1" becomes 18446744073709551615.
    if (valueText.empty() || *end || errno || valueText[0] == '-' || value < s->low || value > s->high)
        throw UsageError(
            fmt::format("{} takes a whole number from {} to {}, not {}", s->key, s->low, s->high, valueText));
    Check(TQ_SetDeviceInfo(session.Slot(), s->kind, static_cast<uint32_t>(value)),
          fmt::format("setting {} of {}", s->label, session.Name()));
    // The value is read back, so the line printed shows what the terminal reports, not what was
    // typed.
    int32_t now = 0;
    Check(TQ_GetDeviceInfo(session.Slot(), s->kind, &now), fmt::format("reading {} back", s->label));
    console.out << fmt::format("{} = {}\n", s->key, now);
}

void RunDoorStatus(Session& session, Console& console) {
    int32_t state = 0;
    CheckAccess(TQ_GetDoorStatus(session.Slot(), &state), session, "reading the door state");
    console.out << fmt::format("door state {}\n", state);
}

// The state printed comes from a second call, so it can differ from the one asked for.
void RunDoorSet(Session& session, Console& console, int32_t state) {
    CheckAccess(TQ_SetDoorStatus(session.Slot(), state), session, "setting the door state");
    int32_t now = 0;
    CheckAccess(TQ_GetDoorStatus(session.Slot(), &now), session, "reading the door state");
    console.out << fmt::format("door state {}\n", now);
}

// The keys and the hex form are those RunBellSet expects, so the output can be edited and written
// back.
void RunBellGet(Session& session, Console& console, const std::string& output) {
    int32_t setting = 0;
    uint8_t table[kBellTableSize] = {};
    CheckAccess(TQ_GetBellTime(session.Slot(), &setting, table), session, "reading the bell table");
    PrintJson(console, output, Json{{"bellSetting", setting}, {"table", Hex(table, sizeof table)}});
}

void RunBellSet(Session& session, Console& console, const std::string& input) {
    const Json doc = ReadJsonInput(console, input);
    // The order of the tests counts: contains must come before at, which throws for a missing key.
    if (!doc.contains("bellSetting") || !doc.contains("table") || !doc.at("table").is_string() ||
        !doc.at("bellSetting").is_number_integer())
        throw Failure(fmt::format("{}: give {{\"bellSetting\": N, \"table\": \"HEX of 72 bytes\"}}", input));
    const int64_t setting = doc.at("bellSetting").get<int64_t>();
    if (setting < 0 || setting > 65535) throw Failure(fmt::format("{}: bellSetting is 0 to 65535", input));
    // The size is enforced here because TQ_SetBellTime gets only a pointer and no length.
    const std::vector<uint8_t> table = FromHex(doc.at("table").get<std::string>(), kBellTableSize, "table");
    CheckAccess(TQ_SetBellTime(session.Slot(), static_cast<int32_t>(setting), table.data()), session,
                "writing the bell table");
    console.out << fmt::format("bell table and setting written to {}\n", session.Name());
}

void RunPassTimesGet(Session& session, Console& console, const std::string& output) {
    Json times = Json::object();
    // One call per pass time, and nothing is printed until all 50 have been read. The ordered JSON
    // type keeps the keys as inserted, 1, 2, 3 and so on; sorted as text, 10 would come before 2.
    for (int32_t index = 1; index <= kPassTimeCount; ++index) {
        uint8_t record[kPassTimeSize] = {};
        CheckAccess(TQ_GetPassTime(session.Slot(), index, record, sizeof record), session,
                    fmt::format("reading pass time {}", index));
        times[std::to_string(index)] = Hex(record, sizeof record);
    }
    PrintJson(console, output, Json{{"passTimes", times}});
}

// The file may name just some of the pass times; no call is made for the others. The terminal gets
// one call per record, so when a write fails, those before it have already been sent.
void RunPassTimesSet(Session& session, Console& console, const std::string& input) {
    const Json doc = ReadJsonInput(console, input);
    if (!doc.contains("passTimes") || !doc.at("passTimes").is_object())
        throw Failure(fmt::format("{}: give {{\"passTimes\": {{\"1\": \"HEX of 28 bytes\", ...}}}}", input));
    // Everything is checked before anything is written.
    std::vector<std::pair<int32_t, std::vector<uint8_t>>> records;
    for (const auto& [key, value] : doc.at("passTimes").items()) {
        const int index = std::atoi(key.c_str());
        // Turning the number back into text catches keys that atoi reads too kindly: "01" and "1x"
        // both give 1, whose text "1" differs from the key.
        if (key != std::to_string(index) || index < 1 || index > kPassTimeCount || !value.is_string())
            throw Failure(fmt::format("{}: pass time {} is not one of 1 to 50 with hex text", input, key));
        records.emplace_back(index, FromHex(value.get<std::string>(), kPassTimeSize, "pass time " + key));
    }
    for (const auto& [index, record] : records)
        CheckAccess(TQ_SetPassTime(session.Slot(), index, record.data(), kPassTimeSize), session,
                    fmt::format("writing pass time {}", index));
    console.out << fmt::format("wrote {} pass times to {}\n", records.size(), session.Name());
}

void RunGroupsGet(Session& session, Console& console, const std::string& output) {
    Json groups = Json::object();
    for (int32_t group = 1; group <= kGroupCount; ++group) {
        uint8_t times[kGroupPassTimeSize] = {};
        CheckAccess(TQ_GetGroupPassTime(session.Slot(), group, times, sizeof times), session,
                    fmt::format("reading the pass times of group {}", group));
        // Each group becomes a list of three numbers, the shape that FromByteList takes back in
        // RunGroupsSet.
        groups[std::to_string(group)] = Json(std::vector<int>(times, times + sizeof times));
    }
    uint8_t match[2 * kGroupMatchValues] = {};
    CheckAccess(TQ_GetGroupMatch(session.Slot(), match, sizeof match), session, "reading the group-match table");
    Json values = Json::array();
    // The low byte comes first: the bytes 0x34 and 0x12 give 0x34 | 0x1200 = 0x1234, or 4660.
    for (int32_t i = 0; i < kGroupMatchValues; ++i) values.push_back(match[2 * i] | match[2 * i + 1] << 8);
    PrintJson(console, output, Json{{"groupPassTimes", groups}, {"groupMatch", values}});
}

// Either part may be given alone. Both are checked in full before the first write, so a mistake in
// groupMatch also keeps the groups from being written.
void RunGroupsSet(Session& session, Console& console, const std::string& input) {
    const Json doc = ReadJsonInput(console, input);
    std::vector<std::pair<int32_t, std::vector<uint8_t>>> groups;
    if (doc.contains("groupPassTimes")) {
        if (!doc.at("groupPassTimes").is_object())
            throw Failure(fmt::format("{}: groupPassTimes is {{\"1\": [a, b, c], ...}}", input));
        for (const auto& [key, value] : doc.at("groupPassTimes").items()) {
            const int group = std::atoi(key.c_str());
            if (key != std::to_string(group) || group < 1 || group > kGroupCount)
                throw Failure(fmt::format("{}: group {} is not one of 1 to 5", input, key));
            groups.emplace_back(group, FromByteList(value, kGroupPassTimeSize, "group " + key));
        }
    }
    std::vector<uint8_t> match;
    if (doc.contains("groupMatch")) {
        const Json& list = doc.at("groupMatch");
        if (!list.is_array() || list.size() != kGroupMatchValues)
            throw Failure(fmt::format("{}: groupMatch is a list of 10 numbers", input));
        for (const Json& v : list) {
            if (!v.is_number_integer() || v.get<int64_t>() < 0 || v.get<int64_t>() > 65535)
                throw Failure(fmt::format("{}: groupMatch value {} is not 0 to 65535", input, v.dump()));
            // The low byte goes first, the reverse of RunGroupsGet: 4660 is stored as 0x34, then
            // 0x12.
            match.push_back(static_cast<uint8_t>(v.get<int64_t>()));
            match.push_back(static_cast<uint8_t>(v.get<int64_t>() >> 8));
        }
    }
    // An empty match can only mean that the key was absent, since a list that is given must have
    // 10 values. An empty groupPassTimes object counts as nothing given.
    if (groups.empty() && match.empty())
        throw Failure(fmt::format("{}: give groupPassTimes, groupMatch or both, as qzr groups get writes them", input));
    for (const auto& [group, times] : groups)
        CheckAccess(TQ_SetGroupPassTime(session.Slot(), group, times.data(), kGroupPassTimeSize), session,
                    fmt::format("writing the pass times of group {}", group));
    if (!match.empty())
        CheckAccess(TQ_SetGroupMatch(session.Slot(), match.data(), static_cast<int32_t>(match.size())), session,
                    "writing the group-match table");
    console.out << fmt::format("wrote {} groups{} to {}\n", groups.size(),
                               match.empty() ? "" : " and the group-match table", session.Name());
}

}  // namespace qzr::cli
