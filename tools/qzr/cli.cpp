#include "cli.h"

#include <chrono>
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
#include "fleet_commands.h"
#include "ole_date.h"

namespace qzr::cli {
namespace {

const std::map<std::string, Format> kFormats = {{"table", Format::Table}, {"csv", Format::Csv}, {"json", Format::Json}};

// The format as text, checked against the names, so that a wrong one is
// answered with the names rather than with numbers.
CLI::Option* AddFormatOption(CLI::App* command, std::string& format) {
    return command->add_option("--format", format, "table (the default), csv or json")
        ->check(CLI::IsMember({"table", "csv", "json"}, CLI::ignore_case));
}

Format ToFormat(const std::string& name) {
    const auto found = kFormats.find(name);
    return found == kFormats.end() ? Format::Table : found->second;
}

struct ListArgs {
    std::string format = "table";
    std::string output;
    ListOptions Options() const { return ListOptions{ToFormat(format), output}; }
};

void AddListOptions(CLI::App* command, ListArgs& list) {
    AddFormatOption(command, list.format);
    command->add_option("-o,--output", list.output, "write to FILE instead of standard output");
}

void AddConnectionOptions(CLI::App& app, Target& target) {
    const char* group = "Terminal";
    auto* net = app.add_option("--net", target.net, "a terminal on the network, HOST[:PORT] (port 5005)")->group(group);
    // From the environment too, so that it need not show in the process list.
    app.add_option("--password", target.password, "the terminal's communication password")
        ->envname("QZR_PASSWORD")
        ->group(group);
    app.add_option("--timeout", target.timeoutMs,
                   "answer timeout in ms (0: the transport's default, 10000); requests with waits of their own "
                   "are not bound by it: reading a backup 21 s, disabling or enabling the terminal 15 s, erasing a "
                   "log 26 s, saving the enrollment data 300 s (see --deadline)")
        ->check(CLI::NonNegativeNumber)
        ->group(group);
    app.add_option("--deadline", target.deadlineMs,
                   "end the command after this many ms (0: no limit): before its next request, or at once when "
                   "a request waits on past it for longer than --timeout")
        ->check(CLI::NonNegativeNumber)
        ->group(group);
    auto* serial =
        app.add_option("--serial", target.serial, "a terminal on a serial line, DEVICE or COMn")->group(group);
    app.add_option("--baud", target.baud, "serial line speed")->check(CLI::PositiveNumber)->group(group);
    app.add_option("--machine", target.machine, "the terminal's machine number on the line")
        ->check(CLI::NonNegativeNumber)
        ->group(group);
    auto* usb = app.add_option("--usb", target.usb, "a USB terminal, by machine number")->group(group);
    auto* sim = app.add_option("--sim", target.simState, "a simulated terminal in this process, from STATE.json")
                    ->expected(0, 1)
                    ->type_name("[STATE.json]")
                    ->group(group);
    net->excludes(serial)->excludes(usb)->excludes(sim);
    serial->excludes(usb)->excludes(sim);
    usb->excludes(sim);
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
    Watchdog(const Console& console, const Target& target) {
        if (!console.abandon || target.deadlineMs <= 0) return;
        const int32_t ordinary = (target.timeoutMs > 0 ? target.timeoutMs : 10000) + kMarginMs;
        const auto at = target.started + std::chrono::milliseconds(target.deadlineMs + int64_t{ordinary});
        const std::string line = fmt::format(
            "qzr: stopped at the deadline of {} ms (--deadline) while a request waited for the terminal past it "
            "(requests with waits of their own take up to 300 s); if collect --erase had disabled the terminal, "
            "the next collect enables it\n",
            target.deadlineMs);
        thread_ = std::thread([this, at, line, abandon = console.abandon] {
            std::unique_lock<std::mutex> guard(lock_);
            if (!done_.wait_until(guard, at, [this] { return finished_; })) abandon(line);
        });
    }
    ~Watchdog() {
        if (!thread_.joinable()) return;
        {
            std::lock_guard<std::mutex> guard(lock_);
            finished_ = true;
        }
        done_.notify_all();
        thread_.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    static constexpr int32_t kMarginMs = 1000;
    std::mutex lock_;
    std::condition_variable done_;
    bool finished_ = false;
    std::thread thread_;
};

}  // namespace

int Run(int argc, const char* const* argv, Console& console, const Hooks* hooks) {
    CLI::App app{"qzr: attendance terminals from the command line", "qzr"};
    app.require_subcommand(1);
    app.fallthrough();
    Target target;
    AddConnectionOptions(app, target);

    std::function<void(Session&)> online;
    std::function<void()> offline;

    std::string infoFormat = "table";
    auto* info = app.add_subcommand("info", "status counters, settings and product data");
    AddFormatOption(info, infoFormat);
    info->callback([&] { online = [&](Session& s) { RunInfo(s, console, ToFormat(infoFormat)); }; });

    auto* time = app.add_subcommand("time", "the terminal's clock");
    time->require_subcommand(1);
    time->add_subcommand("get", "show the clock")->callback([&] {
        online = [&](Session& s) { RunTimeGet(s, console); };
    });
    std::string when;
    auto* timeSet = time->add_subcommand("set", "set the clock");
    timeSet->add_option("WHEN", when, "the new time, as 2024-05-06T07:08:09")
        ->required()
        ->check(CLI::Validator(
            [](std::string& text) {
                return ParseIso(text) ? std::string() : "give the time as 2024-05-06T07:08:09, not " + text;
            },
            "ISO 8601"));
    timeSet->callback([&] { online = [&](Session& s) { RunTimeSet(s, console, when); }; });
    time->add_subcommand("sync", "set the clock to this computer's")->callback([&] {
        online = [&](Session& s) { RunTimeSync(s, console); };
    });

    LogOptions logOptions;
    ListArgs logList;
    bool logSuper = false;
    auto* logs = app.add_subcommand("logs", "download the attendance or management log");
    logs->add_flag("--super", logSuper, "the management log instead of the attendance log");
    logs->add_flag("--all", logOptions.all, "every record, not only the new ones (and mark nothing read)");
    AddListOptions(logs, logList);
    logs->callback([&] {
        logOptions.list = logList.Options();
        logOptions.kind = logSuper ? LogKind::Super : LogKind::General;
        online = [&](Session& s) { RunLogs(s, console, logOptions); };
    });

    CollectOptions collectOptions;
    bool collectSuper = false;
    auto* collect = app.add_subcommand("collect", "append the log to a SQLite database, without losing a record");
    collect->add_option("DATABASE", collectOptions.database, "the SQLite file, created if missing")->required();
    collect->add_flag("--super", collectSuper, "the management log instead of the attendance log");
    collect->add_flag("--erase", collectOptions.erase, "then erase the log in the terminal");
    collect->add_flag("--force", collectOptions.force, "erase even records without a valid time");
    collect->add_option("--source", collectOptions.source,
                        "the terminal's name in the database (default: its address), kept when the address changes");
    collect->callback([&] {
        collectOptions.kind = collectSuper ? LogKind::Super : LogKind::General;
        online = [&](Session& s) { RunCollect(s, console, collectOptions, hooks); };
    });

    ListArgs usersList;
    auto* users = app.add_subcommand("users", "the enrolled users and their backups");
    AddListOptions(users, usersList);
    users->callback([&] { online = [&](Session& s) { RunUsers(s, console, usersList.Options()); }; });

    std::string backupFile;
    auto* backup = app.add_subcommand("backup", "every user's backups into a USB enrollment file");
    backup->add_option("FILE", backupFile, "the file to write")->required();
    backup->callback([&] { online = [&](Session& s) { RunBackup(s, console, backupFile); }; });

    std::string restoreFile;
    auto* restore = app.add_subcommand("restore", "a USB enrollment file onto the terminal");
    restore->add_option("FILE", restoreFile, "the file to read")->required();
    restore->callback([&] { online = [&](Session& s) { RunRestore(s, console, restoreFile); }; });

    std::string usbLogFile;
    ListArgs usbLogList;
    auto* usbLogs = app.add_subcommand("usb-logs", "read a log file from a USB disk (no terminal needed)");
    usbLogs->add_option("FILE", usbLogFile, "the log file, plain or scrambled")->required();
    AddListOptions(usbLogs, usbLogList);
    usbLogs->callback([&] { offline = [&] { RunUsbLogs(console, usbLogFile, usbLogList.Options()); }; });

    std::string usbUserFile;
    ListArgs usbUserList;
    auto* usbUsers = app.add_subcommand("usb-users", "list a USB enrollment file (no terminal needed)");
    usbUsers->add_option("FILE", usbUserFile, "the enrollment file")->required();
    AddListOptions(usbUsers, usbUserList);
    usbUsers->callback([&] { offline = [&] { RunUsbUsers(console, usbUserFile, usbUserList.Options()); }; });

    int status = kExitOk;
    FleetArgs fleet;
    auto* serve = app.add_subcommand("serve", "collect a fleet of terminals on their schedules into a store");
    AddServeOptions(serve, fleet);
    serve->callback([&] { offline = [&] { status = RunServe(console, fleet); }; });
    auto* watch = app.add_subcommand("watch", "print the records that qzr serve stores, as JSON lines");
    AddWatchOptions(watch, fleet);
    watch->callback([&] { offline = [&] { status = RunWatch(console, fleet); }; });

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        console.out << app.help();
        return kExitOk;
    } catch (const CLI::CallForAllHelp&) {
        console.out << app.help("", CLI::AppFormatMode::All);
        return kExitOk;
    } catch (const CLI::ParseError& e) {
        std::string message = e.what();
        // A word that names no command is what went wrong, more than the
        // command it left missing.
        if (app.get_subcommands().empty() && !app.remaining().empty())
            message = "unknown command " + app.remaining().front();
        for (char& c : message)
            if (c == '\n') c = ' ';
        console.err << fmt::format("qzr: {}: see qzr --help\n", message);
        return kExitUsage;
    }

    try {
        if (offline) {
            offline();
        } else {
            target.started = std::chrono::steady_clock::now();
            Watchdog watchdog(console, target);
            Session session(target);
            online(session);
            session.Finish();
        }
    } catch (const Failure& f) {
        console.err << "qzr: " << f.what() << '\n';
        return kExitFailure;
    } catch (const std::bad_alloc&) {
        console.err << "qzr: out of memory: close other programs, or work on fewer records at a time\n";
        return kExitFailure;
    } catch (const std::exception& e) {
        console.err << "qzr: " << e.what() << '\n';
        return kExitFailure;
    }
    return status;
}

}  // namespace qzr::cli
