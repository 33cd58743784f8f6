// users, backup, restore and usb-users: enrolled users on a terminal and in
// USB enrollment files.
#include <ostream>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "commands.h"
#include "enroll_io.h"
#include "errors.h"
#include "progress.h"

namespace qzr::cli {
namespace {

// Pass columns and row as a matching pair: row gives one cell per column, in the same order, as
// TerminalUserRow does for TerminalUserColumns. Finish comes before Commit, so that the writer's
// last output is in the stream when the target is committed.
template <typename RowFn>
void WriteUsers(Console& console, OutputTarget& target, const ListOptions& options,
                const std::vector<UserBackups>& users, std::vector<Column> columns, RowFn row) {
    auto writer = MakeWriter(options.format, target.Stream(), std::move(columns));
    for (const UserBackups& u : users) writer->Write(row(u));
    writer->Finish();
    target.Commit();
    // Only a list that went to a file is confirmed here; on standard output this line would be
    // mixed into the list itself.
    if (target.ToFile()) console.out << fmt::format("wrote {} users to {}\n", users.size(), target.Path());
}

// The progress bar, and the deadline between one backup and the next.
ProgressFn Bar(Session& session, Console& console, const char* label, const char* undone,
               std::unique_ptr<Progress>& bar) {
    // The returned function refers to bar, so the caller's pointer must outlive it. The bar is
    // made on the first call, when the total is known, and the caller finds it null if that call
    // never came.
    return [&session, &console, label, undone, &bar](int64_t done, int64_t total) {
        if (!bar) bar = std::make_unique<Progress>(console.err, console.errIsTerminal, label, total);
        bar->Step(done);
        // A finished job is not failed for being late. With 3 of 10 done, the deadline message
        // speaks of 7 of 10 transfers, the ones still to do.
        if (done < total) {
            session.CheckDeadline(fmt::format("{} of {} transfers", total - done, total), undone);
        }
    };
}

}  // namespace

void RunUsers(Session& session, Console& console, const ListOptions& options) {
    OutputTarget target(console.out, options.output);
    std::vector<UserBackups> users = ReadUserList(session.Slot(), session.Name());
    // The names are in each user's information record, one request each.
    std::unique_ptr<Progress> bar;
    const ProgressFn step = Bar(session, console, "names", "the list was not written", bar);
    int64_t done = 0;
    for (UserBackups& u : users) {
        // The step comes before the read, so the deadline is checked before each request. With 3
        // users it reports 0, 1 and 2 of 3, never 3, which leaves the end to Finish below.
        step(done++, static_cast<int64_t>(users.size()));
        u.name = ReadUserName(session.Slot(), session.Name(), u.enroll);
    }
    if (bar) bar->Finish();
    WriteUsers(console, target, options, users, TerminalUserColumns(), TerminalUserRow);
}

void RunUsbUsers(Console& console, const std::string& path, const ListOptions& options) {
    OutputTarget target(console.out, options.output);
    WriteUsers(console, target, options, ReadEnrollFile(path), FileUserColumns(), FileUserRow);
}

void RunBackup(Session& session, Console& console, const std::string& path) {
    std::unique_ptr<Progress> bar;
    // The progress calls inside BackupToFile all come before it writes a file, so the words given
    // here for a missed deadline hold whenever they are used.
    const TransferSummary s =
        BackupToFile(session.Slot(), session.Name(), path, Bar(session, console, "backup", "no file was written", bar));
    if (bar) bar->Finish();
    console.out << fmt::format("backed up {} users, {} backups from {} to {}\n", s.users, s.backups, session.Name(),
                               s.path);
    if (s.notKept > 0)
        console.err << fmt::format(
            "warning: {} backups hold nothing the file can keep (a value of 0, or a user "
            "number below 1)\n",
            s.notKept);
    console.out << fmt::format("names, texts, privileges, enabled marks, photos and pass times in {}\n", s.marksPath);
}

void RunRestore(Session& session, Console& console, const std::string& path) {
    std::unique_ptr<Progress> bar;
    const TransferSummary s = RestoreFromFile(
        session.Slot(), session.Name(), path,
        Bar(session, console, "restore", "the terminal has the others, but has not saved them: restore again", bar));
    if (bar) bar->Finish();
    console.out << fmt::format("restored {} users, {} backups from {} to {}\n", s.users, s.backups, s.path,
                               session.Name());
    if (s.noMarks)
        console.err << fmt::format(
            "warning: no {} beside the file: the restored users keep the privilege and enabled mark that {} gives "
            "them\n",
            s.marksPath, session.Name());
    else
        console.out << fmt::format("set the marks, names, photos and pass times of {} users from {}\n", s.marksSet,
                                   s.marksPath);
    if (!s.passTimesNotSet.empty())
        console.err << fmt::format("warning: {} keeps no pass times, so those of {} users were not set: {}\n",
                                   session.Name(), s.passTimesNotSet.size(), fmt::join(s.passTimesNotSet, " "));
    // The flag is set by the last step of RestoreFromFile, after its comparisons; a difference
    // throws there instead, and then nothing of this summary is printed.
    if (s.verified) console.out << fmt::format("read back from {}: all as written\n", session.Name());
    if (!s.privilegeNotSet.empty())
        console.err << fmt::format("warning: {} users have a privilege above 1, which cannot be set: {}\n",
                                   s.privilegeNotSet.size(), fmt::join(s.privilegeNotSet, " "));
}

}  // namespace qzr::cli
