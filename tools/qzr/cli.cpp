/*
 * Turns the command line into one action and an exit status. Run declares the options and
 * commands, and parsing only fills local variables and stores a closure in online or offline.
 * After the parse, an offline action runs by itself, while an online one gets a Session on the
 * terminal chosen by the connection options, with a Watchdog over the deadline. The closures hold
 * references to Run's locals, so they must run before Run returns. Errors travel as exceptions to
 * the handlers at the end, which choose the message and the status.
 */
#include "cli.h"

#include <cctype>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <map>
#include <mutex>
#include <ostream>
#include <sstream>
#include <thread>

#include <fmt/format.h>
#include <CLI/CLI.hpp>

#include "commands.h"
#include "errors.h"
#ifdef QZR_WITH_FLEET
#include "fleet_commands.h"
#endif
#include "interrupt.h"
#include "names.h"
#include "ole_date.h"
#include "qzrattend_version.h"

namespace qzr::cli {
namespace {

// The keys are lower case because ToFormat lowers the text before it looks here. A new format
// needs its name both here and in the list that AddFormatOption checks against.
const std::map<std::string, Format> kFormats = {{"table", Format::Table}, {"csv", Format::Csv}, {"json", Format::Json}};

// The format as text, checked against the names, so that a wrong one is
// answered with the names rather than with numbers.
CLI::Option* AddFormatOption(CLI::App* command, std::string& format) {
    // The check accepts a name in any case but leaves the text as typed, so CSV reaches ToFormat
    // unchanged and is lowered there.
    return command->add_option("--format", format, "table (the default), csv or json")
        ->check(CLI::IsMember({"table", "csv", "json"}, CLI::ignore_case));
}

// Maps a name to its format after lowering it: CSV becomes csv, then Format::Csv. An unknown name
// gives the table, though the option's check rejects such a name before this runs.
Format ToFormat(const std::string& name) {
    std::string lower = name;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto found = kFormats.find(lower);
    return found == kFormats.end() ? Format::Table : found->second;
}

// Holds the list options as text while the parser fills them. Call Options() only after the parse,
// for before it the members still have their defaults.
struct ListArgs {
    std::string format = "table";
    std::string output;
    ListOptions Options() const { return ListOptions{ToFormat(format), output}; }
};

// The parser keeps references to the members of list, so list must live until the parse is over.
void AddListOptions(CLI::App* command, ListArgs& list) {
    AddFormatOption(command, list.format);
    command->add_option("-o,--output", list.output, "write to FILE instead of standard output");
}

// A whole number in a range, said in numbers people read.
CLI::Validator WholeNumber(int64_t low, int64_t high) {
    // A validator answers with an empty string when the text is good and with the error message
    // otherwise. The bounds are copied into the closure, which is called long after this function
    // has returned.
    return CLI::Validator(
        [low, high](std::string& text) {
            char* end = nullptr;
            errno = 0;
            const long long n = std::strtoll(text.c_str(), &end, 10);
            // Each test catches what the others miss. Empty text parses as 0 with nothing left
            // over, 12x leaves end at the x, and a number too large for long long is clamped with
            // errno set to ERANGE, which is why errno is cleared first. Only then are the bounds,
            // both included, compared.
            if (text.empty() || *end || errno || n < low || n > high)
                return fmt::format("give a whole number from {} to {}, not {}", low, high, text);
            return std::string();
        },
        fmt::format("{}-{}", low, high));
}
CLI::Validator Milliseconds() { return WholeNumber(0, INT32_MAX).description("MS"); }

// Binds the connection options to target, which must therefore outlive the parse. The options
// belong to the top command; the fallthrough set in Run lets them also be written after a
// subcommand's name.
void AddConnectionOptions(CLI::App& app, Target& target) {
    const char* group = "Terminal";
    auto* net = app.add_option("--net", target.net, "a terminal on the network, HOST[:PORT] (port 5005)")->group(group);
    // From the environment too, so that it need not show in the process list.
    app.add_option("--password", target.password, "the terminal's communication password (or QZR_PASSWORD)")
        ->envname("QZR_PASSWORD")
        ->check(CLI::Validator(
            [](std::string& text) {
                // These are the tests of WholeNumber, written out again because that validator
                // puts the rejected text into its message.
                char* end = nullptr;
                errno = 0;
                const long long n = std::strtoll(text.c_str(), &end, 10);
                // The value itself is never repeated: it is a secret.
                if (text.empty() || *end || errno || n < 0 || n > INT32_MAX)
                    return std::string("the password is a whole number from 0 to 2147483647");
                return std::string();
            },
            "N"))
        ->group(group);
    app.add_flag("--utc", target.utc, "print times in UTC rather than with the host's offset");
    app.add_option("--timeout", target.timeoutMs,
                   "answer timeout in ms (0: the transport's default, 10000); requests with waits of their own "
                   "are not bound by it: reading a backup 21 s, disabling or enabling the terminal 15 s, erasing a "
                   "log 26 s, saving the enrollment data 300 s (see --deadline)")
        ->check(Milliseconds())
        ->group(group);
    app.add_option("--deadline", target.deadlineMs,
                   "end the command after this many ms (0: no limit): before its next request, or at once when "
                   "a request waits on past it for longer than --timeout")
        ->check(Milliseconds())
        ->group(group);
    auto* serial =
        app.add_option("--serial", target.serial, "a terminal on a serial line, DEVICE or COMn")->group(group);
    app.add_option("--baud", target.baud, "serial line speed (115200)")->check(WholeNumber(1, INT32_MAX))->group(group);
    app.add_option("--machine", target.machine, "the terminal's machine number on the line (1)")
        ->check(WholeNumber(0, 65534))
        ->group(group);
    auto* usb = app.add_option("--usb", target.usb, "a USB terminal, by machine number")->group(group);
    app.add_option("--usb-dir", target.usbDir,
                   "look for --usb terminals as DIR/ttyACM* (as qzr-terminal --usb-dir serves them) instead of the "
                   "system's devices")
        ->needs(usb)
        ->group(group);
    // The value is optional, so a bare --sim leaves simState empty and still counts as given.
    auto* sim = app.add_option("--sim", target.simState, "a simulated terminal in this process, from STATE.json")
                    ->expected(0, 1)
                    ->type_name("[STATE.json]")
                    ->group(group);
    // An exclusion works in both directions, so each of the six pairs of the four transports is
    // named once. Two of them on one command line are a usage error. A fifth transport would need
    // an exclusion against each of these.
    net->excludes(serial)->excludes(usb)->excludes(sim);
    serial->excludes(usb)->excludes(sim);
    usb->excludes(sim);
    // Whether --usb and --sim were given is taken from their counts, since a bare --sim has no
    // text to tell it by. The option pointers are copied into the closure because they are locals
    // of this function, while the options themselves belong to app.
    app.parse_complete_callback([&target, usb, sim] {
        target.usbSet = usb->count() > 0;
        target.sim = sim->count() > 0;
    });
}

// Ends the process when a call that waits on the terminal runs on past the
// command's deadline: the library cannot be interrupted, and the deadline
// is looked at between calls, so it fires only once the longest ordinary
// wait has passed as well.
class Watchdog {
public:
    // Starts no thread unless the console offers a way to abandon the process and a deadline is
    // set. The destructor then finds nothing to join.
    Watchdog(const Console& console, const Target& target) {
        if (!console.abandon || target.deadlineMs <= 0) return;
        // With no --timeout the ordinary wait is 10000 ms plus the margin of 1000. A deadline of
        // 60000 ms thus fires 71000 ms after target.started, which leaves an ordinary request time
        // to end with its own error and the check between calls time to act.
        const int32_t ordinary = (target.timeoutMs > 0 ? target.timeoutMs : 10000) + kMarginMs;
        const auto at = target.started + std::chrono::milliseconds(target.deadlineMs + int64_t{ordinary});
        const std::string line = fmt::format(
            "qzr: stopped at the deadline of {} ms (--deadline) while a request waited for the terminal past it "
            "(requests with waits of their own take up to 300 s); if collect --erase had disabled the terminal, "
            "the next collect enables it\n",
            target.deadlineMs);
        // The closure takes its own copies of the time, the message and the abandon function, so
        // the thread needs neither console nor target. The message is made beforehand, which
        // leaves the thread only the call.
        thread_ = std::thread([this, at, line, abandon = console.abandon] {
            std::unique_lock<std::mutex> guard(lock_);
            // The wait returns the value of finished_, so it is false only when the time has
            // passed and the destructor has not yet run. A spurious wakeup tests finished_ again
            // and goes on waiting.
            if (!done_.wait_until(guard, at, [this] { return finished_; })) abandon(line);
        });
    }
    ~Watchdog() {
        if (!thread_.joinable()) return;
        {
            // Setting the flag under the lock keeps it from changing between the thread's test and
            // its wait, where the notification would be lost and the join would last until the
            // deadline. The lock is released before the join, because the thread needs it to wake
            // up.
            std::lock_guard<std::mutex> guard(lock_);
            finished_ = true;
        }
        done_.notify_all();
        thread_.join();
    }
    // The thread holds this, so the object must stay where it was built.
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    static constexpr int32_t kMarginMs = 1000;
    std::mutex lock_;
    std::condition_variable done_;
    // Guarded by lock_; the destructor sets it once and nothing clears it.
    bool finished_ = false;
    std::thread thread_;
};

// The usage line that a usage error ends with.
constexpr const char* kUsage =
    "usage: qzr (--net HOST[:PORT] | --serial DEVICE | --usb N | --sim [STATE.json]) COMMAND ...; "
    "qzr --help lists the commands, qzr COMMAND --help explains one";

// Adds a subcommand whose help ends with an example. The returned pointer belongs to parent, so
// callers use it without freeing it. A later call of footer replaces the example.
CLI::App* Command(CLI::App& parent, const char* name, const char* about, const std::string& example) {
    CLI::App* command = parent.add_subcommand(name, about);
    command->footer("Example:\n  " + example);
    return command;
}

// Does no checks of its own: use it only on text that WholeNumber has accepted within the 32-bit
// range, as the enroll numbers are.
int32_t ToInt(const std::string& text) { return static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10)); }

// "yes"/"no", "1"/"0", "true"/"false".
std::optional<bool> YesNo(const std::string& text) {
    std::string lower = text;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Also takes on and off, in any case. Other text gives nullopt, which YesNoCheck turns into a
    // usage error.
    if (lower == "yes" || lower == "1" || lower == "true" || lower == "on") return true;
    if (lower == "no" || lower == "0" || lower == "false" || lower == "off") return false;
    return std::nullopt;
}

// Runs during the parse, so that the callback of user set can dereference the result of YesNo for
// an option that was given.
CLI::Validator YesNoCheck() {
    return CLI::Validator([](std::string& text) { return YesNo(text) ? std::string() : "give yes or no, not " + text; },
                          "yes|no");
}

// Builds the list from the table of setting names, so the help follows that table. Names are
// padded to 12 characters to line up the ranges.
std::string SettingHelp() {
    std::string text = "Settings (name: values):\n";
    for (const SettingName& s : SettingNames()) text += fmt::format("  {:<12} {} to {}\n", s.key, s.low, s.high);
    return text;
}

}  // namespace

// Works in two stages: the parse picks the action, and the action runs afterwards. No terminal is
// opened for a line that turns out to be wrong, and errors from the work don't mix with those of
// the parser. Options reach the commands through variables declared here, which is safe to extend
// only with variables that live as long as the function.
int Run(int argc, const char* const* argv, Console& console, const Hooks* hooks) {
    CLI::App app{"qzr: attendance terminals from the command line", "qzr"};
    app.require_subcommand(1);
    // Subcommands take this setting over when they are created, so it has to come before the first
    // of them. It is what makes qzr info --net HOST work as well as qzr --net HOST info.
    app.fallthrough();
    app.set_version_flag("--version", std::string("qzr ") + QZRATTEND_VERSION_STRING);
    app.set_help_all_flag("--help-all", "every command with its options and an example");
    app.footer(
        "Examples:\n"
        "  qzr --net 10.0.0.5 info\n"
        "  qzr --net 10.0.0.5 collect attendance.db --erase\n"
        "  qzr --serial /dev/ttyUSB0 --machine 2 users\n"
        "  QZR_PASSWORD=1234 qzr --net 10.0.0.5 backup users.dat\n"
        "Exit status: 0 done, 1 failed, 2 usage error, 130 and 143 stopped by Ctrl-C or SIGTERM.");
    Target target;
    AddConnectionOptions(app, target);

    // The callback of the chosen command fills one of these. online gets an open Session; offline
    // is for commands that need none, and when it is set the terminal options are not looked at.
    std::function<void(Session&)> online;
    std::function<void()> offline;

    std::string infoFormat = "table";
    auto* info = Command(app, "info", "status counters, settings and product data, by name",
                         "qzr --net 10.0.0.5 info --format json");
    AddFormatOption(info, infoFormat);
    info->callback([&] { online = [&](Session& s) { RunInfo(s, console, ToFormat(infoFormat)); }; });

    auto* time = Command(app, "time", "the terminal's clock", "qzr --net 10.0.0.5 time sync");
    // A bare qzr time is a usage error, as it is for the other groups of commands. logs has no
    // such line, because it is a command in its own right as well as the parent of erase.
    time->require_subcommand(1);
    Command(*time, "get", "show the clock, with the host's offset", "qzr --net 10.0.0.5 time get --utc")->callback([&] {
        online = [&](Session& s) { RunTimeGet(s, console); };
    });
    std::string when;
    auto* timeSet = Command(*time, "set", "set the clock", "qzr --net 10.0.0.5 time set 2024-05-06T07:08:09");
    timeSet->add_option("WHEN", when, "the new time, as 2024-05-06T07:08:09 (host time) or with an offset")
        ->required()
        ->check(CLI::Validator(
            [](std::string& text) {
                return ParseIso(text) ? std::string() : "give the time as 2024-05-06T07:08:09, not " + text;
            },
            "ISO 8601"));
    timeSet->callback([&] { online = [&](Session& s) { RunTimeSet(s, console, when); }; });
    Command(*time, "sync", "set the clock to this computer's", "qzr --net 10.0.0.5 time sync")->callback([&] {
        online = [&](Session& s) { RunTimeSync(s, console); };
    });

    LogOptions logOptions;
    ListArgs logList;
    bool logSuper = false;
    auto* logs = Command(app, "logs", "download the attendance or management log (or erase it)",
                         "qzr --net 10.0.0.5 logs --format csv -o new.csv");
    logs->add_flag("--super", logSuper, "the management log instead of the attendance log");
    logs->add_flag("--all", logOptions.all, "every record, not only the new ones (and mark nothing read)");
    AddListOptions(logs, logList);
    logs->callback([&] {
        // For logs erase the parser runs the callback of erase first and then this one. Without
        // the return, the download would replace the erase already stored in online.
        if (online) return;  // logs erase
        logOptions.list = logList.Options();
        logOptions.kind = logSuper ? LogKind::Super : LogKind::General;
        online = [&](Session& s) { RunLogs(s, console, logOptions); };
    });
    EraseOptions eraseOptions;
    bool eraseSuper = false;
    auto* erase = Command(*logs, "erase", "erase a log on the terminal, once the collect store holds all of it",
                          "qzr --net 10.0.0.5 logs erase --store attendance.db");
    erase->add_flag("--super", eraseSuper, "the management log instead of the attendance log");
    erase->add_option("--store", eraseOptions.store, "the collect store that must hold every record first");
    erase->add_option("--source", eraseOptions.source, "the terminal's name in the store, as collect --source gave it");
    erase->add_flag("-y,--yes", eraseOptions.yes, "do not ask");
    erase->add_flag("--force", eraseOptions.force, "erase even records the store lacks (or without a store)");
    erase->callback([&] {
        // The flag may stand on either side of the word: logs --super erase and logs erase --super
        // both mean the management log. Testing only eraseSuper would pick the attendance log for
        // the first form.
        eraseOptions.kind = eraseSuper || logSuper ? LogKind::Super : LogKind::General;
        online = [&](Session& s) { RunLogsErase(s, console, eraseOptions); };
    });

    CollectOptions collectOptions;
    bool collectSuper = false;
    auto* collect = Command(app, "collect", "append the log to a SQLite database, without losing a record",
                            "qzr --net 10.0.0.5 collect attendance.db --erase --source \"front door\"");
    collect->add_option("DATABASE", collectOptions.database, "the SQLite file, created if missing")->required();
    collect->add_flag("--super", collectSuper, "the management log instead of the attendance log");
    collect->add_flag("--erase", collectOptions.erase, "then erase the log in the terminal");
    collect->add_flag("--force", collectOptions.force, "erase even records without a valid time");
    collect->add_option("--source", collectOptions.source,
                        "the terminal's name in the database (default: its address), kept when the address changes");
    // This is the one command that is handed hooks, the pointer that Run's caller may leave null.
    collect->callback([&] {
        collectOptions.kind = collectSuper ? LogKind::Super : LogKind::General;
        online = [&](Session& s) { RunCollect(s, console, collectOptions, hooks); };
    });

    ListArgs usersList;
    auto* users = Command(app, "users", "the enrolled users: names, privilege, enabled mark and backups",
                          "qzr --net 10.0.0.5 users --format csv");
    AddListOptions(users, usersList);
    users->callback([&] { online = [&](Session& s) { RunUsers(s, console, usersList.Options()); }; });

    // One user.
    std::string userNumber;
    // The commands on one user share userNumber, which works because a single command is chosen in
    // a run. It is kept as text for the check and turned into a number by ToInt when the command
    // runs.
    auto addEnroll = [&userNumber](CLI::App* command) {
        command->add_option("N", userNumber, "the user's enroll number")->required()->check(WholeNumber(1, INT32_MAX));
    };
    auto* user = Command(app, "user", "one user: show, set or delete", "qzr --net 10.0.0.5 user show 7");
    user->require_subcommand(1);
    std::string userFormat = "table";
    auto* userShow = Command(*user, "show", "what the terminal holds for the user", "qzr --net 10.0.0.5 user show 7");
    addEnroll(userShow);
    AddFormatOption(userShow, userFormat);
    userShow->callback(
        [&] { online = [&](Session& s) { RunUserShow(s, console, ToInt(userNumber), ToFormat(userFormat)); }; });
    UserChange change;
    std::string setName, setText2, setText3, setDate, setEnabled, setFlag;
    // Here -1 means not given. The checks admit just 0 and 1, so no typed value can be mistaken
    // for it.
    int32_t setPrivilege = -1, setOption = -1;
    // A negative number is a valid value here, so no number is left over to mean not given and the
    // callback asks for the option's count instead. The checks keep the values within 32 bits, so
    // the casts there lose nothing.
    int64_t setValue10 = 0, setValue11 = 0;
    auto* userSet = Command(*user, "set", "change the user's name, texts, marks or values; the rest stays",
                            "qzr --net 10.0.0.5 user set 7 --name Ada --privilege 0 --enabled yes --value10 1234");
    addEnroll(userSet);
    auto* nameOption = userSet->add_option("--name", setName, "the name (text 1), at most 15 characters");
    auto* text2Option = userSet->add_option("--text2", setText2, "text 2, at most 17 characters");
    auto* text3Option = userSet->add_option("--text3", setText3, "text 3, at most 15 characters");
    auto* dateOption = userSet->add_option("--date", setDate, "the date, as 2024-05-06 (empty: none)")
                           ->check(CLI::Validator(
                               [](std::string& text) {
                                   // The time is added because ParseIso reads a date with a time.
                                   // Empty text passes too, as the way to remove the date.
                                   return text.empty() || ParseIso(text + "T00:00")
                                              ? std::string()
                                              : "give the date as 2024-05-06, not " + text;
                               },
                               "DATE"));
    userSet->add_option("--option", setOption, "the option, 0 or 1")->check(WholeNumber(0, 1));
    auto* flagOption = userSet->add_option("--flag", setFlag, "the flag, yes or no")->check(YesNoCheck());
    userSet->add_option("--privilege", setPrivilege, "0 (user) or 1 (manager)")->check(WholeNumber(0, 1));
    auto* enabledOption = userSet->add_option("--enabled", setEnabled, "yes or no")->check(YesNoCheck());
    auto* value10Option = userSet->add_option("--value10", setValue10, "backup 10, a 32-bit number")
                              ->check(WholeNumber(INT32_MIN, INT32_MAX));
    auto* value11Option = userSet->add_option("--value11", setValue11, "backup 11, a 32-bit number")
                              ->check(WholeNumber(INT32_MIN, INT32_MAX));
    // Copies over only what was given, so a field left unset in change stays as it is on the
    // terminal. The counts separate an option given as empty text from one left out: --name with
    // empty text sets an empty name, while no --name leaves the old one.
    userSet->callback([&] {
        change.enroll = ToInt(userNumber);
        if (nameOption->count()) change.name = setName;
        if (text2Option->count()) change.text2 = setText2;
        if (text3Option->count()) change.text3 = setText3;
        // An empty date is stored as 0.0, which stands for none. Other text has passed the
        // option's check, so ParseIso yields a value here.
        if (dateOption->count()) change.date = setDate.empty() ? 0.0 : *ToOleDate(*ParseIso(setDate + "T00:00"));
        if (setOption >= 0) change.option = setOption;
        if (flagOption->count()) change.flag = *YesNo(setFlag);
        if (setPrivilege >= 0) change.privilege = setPrivilege;
        if (enabledOption->count()) change.enabled = *YesNo(setEnabled);
        // Each value goes in as a pair of backup number and value: --value10 1234 adds (10, 1234).
        // Giving both options adds two pairs.
        if (value10Option->count()) change.values.emplace_back(10, static_cast<int32_t>(setValue10));
        if (value11Option->count()) change.values.emplace_back(11, static_cast<int32_t>(setValue11));
        online = [&](Session& s) { RunUserSet(s, console, change); };
    });
    auto* userDelete = Command(*user, "delete", "delete the user with its backups, information and photo",
                               "qzr --net 10.0.0.5 user delete 7");
    addEnroll(userDelete);
    userDelete->callback([&] { online = [&](Session& s) { RunUserDelete(s, console, ToInt(userNumber)); }; });

    auto* photo = Command(app, "photo", "a user's photo", "qzr --net 10.0.0.5 photo get 7 ada.jpg");
    photo->require_subcommand(1);
    // Shared by get, which writes to it, and set, which reads from it; a run uses one of the two.
    std::string photoFile;
    auto* photoGet = Command(*photo, "get", "write the photo to FILE (- for standard output)",
                             "qzr --net 10.0.0.5 photo get 7 ada.jpg");
    addEnroll(photoGet);
    photoGet->add_option("FILE", photoFile, "where the photo goes")->required();
    photoGet->callback([&] { online = [&](Session& s) { RunPhotoGet(s, console, ToInt(userNumber), photoFile); }; });
    auto* photoSet =
        Command(*photo, "set", "the photo from FILE (at most 15008 bytes)", "qzr --net 10.0.0.5 photo set 7 ada.jpg");
    addEnroll(photoSet);
    photoSet->add_option("FILE", photoFile, "the photo")->required();
    photoSet->callback([&] { online = [&](Session& s) { RunPhotoSet(s, console, ToInt(userNumber), photoFile); }; });
    auto* photoDelete = Command(*photo, "delete", "delete the photo", "qzr --net 10.0.0.5 photo delete 7");
    addEnroll(photoDelete);
    photoDelete->callback([&] { online = [&](Session& s) { RunPhotoDelete(s, console, ToInt(userNumber)); }; });

    Command(app, "enable", "let the terminal take punches and its keypad again", "qzr --net 10.0.0.5 enable")
        ->callback([&] { online = [&](Session& s) { RunEnable(s, console, true); }; });
    Command(app, "disable", "stop the terminal taking punches until `qzr enable`", "qzr --net 10.0.0.5 disable")
        ->callback([&] { online = [&](Session& s) { RunEnable(s, console, false); }; });
    Command(app, "poweroff", "power the terminal off", "qzr --net 10.0.0.5 poweroff")->callback([&] {
        online = [&](Session& s) { RunPowerOff(s, console); };
    });

    auto* settings = Command(app, "settings", "the terminal's settings, by name", "qzr --net 10.0.0.5 settings get");
    settings->require_subcommand(1);
    // This replaces the footer that Command has set, so the example is written out again below the
    // list of settings.
    settings->footer(SettingHelp() + "Example:\n  qzr --net 10.0.0.5 settings set setting5 30");
    std::vector<std::string> settingNames;
    std::string settingsFormat = "table";
    auto* settingsGet = Command(*settings, "get", "show settings (all without a NAME)",
                                "qzr --net 10.0.0.5 settings get bellSetting --format json");
    // Takes any number of names. With none the vector stays empty, which asks for all settings.
    settingsGet->add_option("NAME", settingNames, "setting names or numbers");
    AddFormatOption(settingsGet, settingsFormat);
    settingsGet->callback(
        [&] { online = [&](Session& s) { RunSettingsGet(s, console, settingNames, ToFormat(settingsFormat)); }; });
    std::string settingName, settingValue;
    auto* settingsSet = Command(*settings, "set", "change one setting", "qzr --net 10.0.0.5 settings set setting5 30");
    settingsSet->add_option("NAME", settingName, "the setting's name or number")->required();
    settingsSet->add_option("VALUE", settingValue, "the new value")->required();
    settingsSet->callback([&] { online = [&](Session& s) { RunSettingsSet(s, console, settingName, settingValue); }; });

    auto* door =
        Command(app, "door", "the door state (terminals with access control)", "qzr --net 10.0.0.5 door status");
    door->require_subcommand(1);
    Command(*door, "status", "show the door state", "qzr --net 10.0.0.5 door status")->callback([&] {
        online = [&](Session& s) { RunDoorStatus(s, console); };
    });
    int32_t doorState = 0;
    auto* doorSet = Command(*door, "set", "set the door state, 1 to 3 (what each means is the terminal's)",
                            "qzr --net 10.0.0.5 door set 2");
    doorSet->add_option("STATE", doorState, "1, 2 or 3")->required()->check(WholeNumber(1, 3));
    doorSet->callback([&] { online = [&](Session& s) { RunDoorSet(s, console, doorState); }; });

    // bell, pass-times, groups: JSON out and in.
    struct JsonFamily {
        const char* name;
        const char* about;
        void (*get)(Session&, Console&, const std::string&);
        void (*set)(Session&, Console&, const std::string&);
    };
    // One row gives a family its get and set commands, so a new one needs a row here and its two
    // functions.
    static const JsonFamily kJsonFamilies[] = {
        {"bell", "the bell table and the bell setting", RunBellGet, RunBellSet},
        {"pass-times", "the pass-time records 1 to 50", RunPassTimesGet, RunPassTimesSet},
        {"groups", "the pass times of groups 1 to 5 and the group-match table", RunGroupsGet, RunGroupsSet},
    };
    std::string jsonOutput, jsonInput;
    // The loop variable has to stay a reference. The callbacks run after the loop has ended, when
    // a copy would be gone, while the elements of the static table are still there.
    for (const JsonFamily& family : kJsonFamilies) {
        auto* command = Command(app, family.name, family.about,
                                fmt::format("qzr --net 10.0.0.5 {0} get -o {0}.json && qzr --net 10.0.0.6 {0} set "
                                            "{0}.json",
                                            family.name));
        command->require_subcommand(1);
        auto* get = Command(*command, "get", "as JSON", fmt::format("qzr --net 10.0.0.5 {} get", family.name));
        get->add_option("-o,--output", jsonOutput, "write to FILE instead of standard output");
        // The closure stored in online reads jsonOutput and the table's function pointer when it
        // runs, after the parse.
        get->callback([&] { online = [&](Session& s) { family.get(s, console, jsonOutput); }; });
        auto* set = Command(*command, "set", "from JSON as get writes it (- for standard input)",
                            fmt::format("qzr --net 10.0.0.5 {0} set {0}.json", family.name));
        set->add_option("FILE", jsonInput, "the JSON file")->required();
        set->callback([&] { online = [&](Session& s) { family.set(s, console, jsonInput); }; });
    }

    std::string backupFile;
    auto* backup = Command(
        app, "backup",
        "every user into a USB enrollment file, and FILE.marks.json beside it (names, marks, photos, pass times)",
        "qzr --net 10.0.0.5 backup users.dat");
    backup->add_option("FILE", backupFile, "the file to write")->required();
    backup->callback([&] { online = [&](Session& s) { RunBackup(s, console, backupFile); }; });

    std::string restoreFile;
    auto* restore = Command(app, "restore", "a backup onto the terminal, checked by reading it back",
                            "qzr --net 10.0.0.6 restore users.dat");
    restore->add_option("FILE", restoreFile, "the file to read")->required();
    restore->callback([&] { online = [&](Session& s) { RunRestore(s, console, restoreFile); }; });

    std::string usbLogFile;
    ListArgs usbLogList;
    auto* usbLogs = Command(app, "usb-logs", "read a log file from a USB disk (no terminal needed)",
                            "qzr usb-logs /media/stick/GLog.txt --format csv");
    usbLogs->add_option("FILE", usbLogFile, "the log file, plain or scrambled")->required();
    AddListOptions(usbLogs, usbLogList);
    // Stored as offline, so the command runs without a transport option and without a Session.
    usbLogs->callback([&] { offline = [&] { RunUsbLogs(console, usbLogFile, usbLogList.Options()); }; });

    std::string usbUserFile;
    ListArgs usbUserList;
    auto* usbUsers = Command(app, "usb-users", "list a USB enrollment file (no terminal needed)",
                             "qzr usb-users /media/stick/QZRUser.dat");
    usbUsers->add_option("FILE", usbUserFile, "the enrollment file")->required();
    AddListOptions(usbUsers, usbUserList);
    usbUsers->callback([&] { offline = [&] { RunUsbUsers(console, usbUserFile, usbUserList.Options()); }; });

    // Stays at done for commands that return nothing and report failure by throwing. serve and
    // watch put their own result here.
    int status = kExitOk;
#ifdef QZR_WITH_FLEET
    FleetArgs fleet;
    auto* serve = app.add_subcommand("serve", "collect a fleet of terminals on their schedules into a store");
    AddServeOptions(serve, fleet);
    serve->callback([&] { offline = [&] { status = RunServe(console, fleet); }; });
    auto* watch = app.add_subcommand("watch", "print the records that qzr serve stores, as JSON lines");
    AddWatchOptions(watch, fleet);
    watch->callback([&] { offline = [&] { status = RunWatch(console, fleet); }; });
#endif

    // Takes the message by value, since it turns line breaks into spaces: the error is one line
    // and the usage text follows on the next. Both the parser's errors and a UsageError from a
    // command end here.
    const auto usageError = [&console](std::string message) {
        for (char& c : message)
            if (c == '\n') c = ' ';
        console.err << fmt::format("qzr: {}\n{}\n", message, kUsage);
        return kExitUsage;
    };
    try {
        // Runs the callbacks as well, so online or offline is set once this returns. Requests for
        // help or the version arrive as exceptions derived from ParseError, which is why their
        // handlers come before the general one.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        // When a subcommand was chosen, help() gives the text of that one, so qzr time --help
        // explains time.
        console.out << app.help();
        return kExitOk;
    } catch (const CLI::CallForAllHelp&) {
        console.out << app.help("", CLI::AppFormatMode::All);
        return kExitOk;
    } catch (const CLI::CallForVersion& e) {
        console.out << e.what() << '\n';
        return kExitOk;
    } catch (const CLI::ParseError& e) {
        // --help on a subcommand asks that subcommand for its help.
        if (e.get_exit_code() == 0) {
            console.out << app.help();
            return kExitOk;
        }
        std::string message = e.what();
        // A word that names no command is what went wrong, more than the
        // command it left missing.
        if (app.get_subcommands().empty() && !app.remaining().empty())
            message = "unknown command " + app.remaining().front();
        return usageError(message);
    }
    // Set before the action starts, so that it holds for offline commands too.
    PrintTimesInUtc(target.utc);

    try {
        if (offline) {
            offline();
        } else {
            // Checked here rather than by the parser, because only online commands need a
            // terminal. The exception is caught below and ends with the usage line.
            if (!target.Any()) throw UsageError("no terminal given: add --net HOST, --serial DEVICE, --usb N or --sim");
            if (target.sim && target.simState.empty())
                console.err << "note: --sim without STATE.json is the sample terminal, and what this command changes "
                               "is forgotten when it ends; give a file to keep it\n";
            // The constructor of Watchdog reads this time, so it must be set first. The deadline
            // therefore counts from before the connection is opened.
            target.started = std::chrono::steady_clock::now();
            // Declared before the session so that it is destroyed after it. Opening the terminal,
            // the command, Finish and the session's own destructor all run under the deadline.
            Watchdog watchdog(console, target);
            Session session(target);
            online(session);
            // Reached only when the command returned normally; an exception goes past it to the
            // handlers.
            session.Finish();
        }
    } catch (const UsageError& f) {
        return usageError(f.what());
    } catch (const Interrupted& i) {
        // The signal number is added to the base, which gives the statuses that the help names:
        // 130 for Ctrl-C (signal 2) and 143 for SIGTERM (signal 15). Scripts can thus tell a
        // stopped command from a failed one.
        console.err << "qzr: " << i.what() << '\n';
        return kExitSignalBase + i.Signal();
    } catch (const Failure& f) {
        console.err << "qzr: " << f.what() << '\n';
        return kExitFailure;
    } catch (const std::bad_alloc&) {
        // Has to stand before the handler for std::exception, its base class, which would
        // otherwise print the library's bare text instead of this advice.
        console.err << "qzr: out of memory: close other programs, or work on fewer records at a time\n";
        return kExitFailure;
    } catch (const std::exception& e) {
        console.err << "qzr: " << e.what() << '\n';
        return kExitFailure;
    }
    return status;
}

}  // namespace qzr::cli
