#include "output.h"

#include <sys/stat.h>
#ifdef _WIN32
#include <windows.h>
#endif

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ostream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "errors.h"
#include "portable.h"

namespace qzr::cli {
namespace {

std::string JoinNumbers(const std::vector<int>& numbers) {
    std::string text;
    for (int n : numbers) text += (text.empty() ? "" : " ") + std::to_string(n);
    return text;
}

std::string PlainText(const Cell& cell) {
    struct {
        std::string operator()(int64_t v) const { return std::to_string(v); }
        std::string operator()(bool v) const { return v ? "yes" : "no"; }
        std::string operator()(const std::string& v) const { return v; }
        std::string operator()(const std::vector<int>& v) const { return JoinNumbers(v); }
        std::string operator()(const std::vector<std::string>& v) const {
            std::string text;
            for (const std::string& t : v) text += (text.empty() ? "" : " ") + t;
            return text;
        }
    } visit;
    return std::visit(visit, cell);
}

bool RightAligned(const Cell& cell) { return std::holds_alternative<int64_t>(cell); }

// Widths come from the header and the first rows, which wait in memory until
// there are enough of them; later rows stream in those widths.
class TableWriter : public RowWriter {
public:
    TableWriter(std::ostream& out, std::vector<Column> columns) : out_(out), columns_(std::move(columns)) {
        for (Column& c : columns_) c.width = std::max(c.width, c.name.size());
    }
    void Write(const Row& row) override {
        if (started_) return Print(row);
        pending_.push_back(row);
        if (pending_.size() >= kRowsMeasured) Start();
    }
    void Finish() override {
        if (!started_) Start();
        out_.flush();
    }

private:
    static constexpr size_t kRowsMeasured = 1000;

    void Start() {
        started_ = true;
        for (const Row& row : pending_)
            for (size_t i = 0; i < row.size() && i < columns_.size(); ++i)
                columns_[i].width = std::max(columns_[i].width, PlainText(row[i]).size());
        Row header, rule;
        for (const Column& c : columns_) {
            header.emplace_back(c.name);
            rule.emplace_back(std::string(c.width, '-'));
        }
        Print(header);
        Print(rule);
        for (const Row& row : pending_) Print(row);
        pending_.clear();
    }

    void Print(const Row& row) {
        std::string line;
        for (size_t i = 0; i < row.size() && i < columns_.size(); ++i) {
            if (i) line += "  ";
            const std::string text = PlainText(row[i]);
            line += RightAligned(row[i]) && columns_[i].numbersRight ? fmt::format("{:>{}}", text, columns_[i].width)
                                                                     : fmt::format("{:<{}}", text, columns_[i].width);
        }
        line.erase(line.find_last_not_of(' ') + 1);
        out_ << line << '\n';
    }

    std::ostream& out_;
    std::vector<Column> columns_;
    std::vector<Row> pending_;
    bool started_ = false;
};

class CsvWriter : public RowWriter {
public:
    CsvWriter(std::ostream& out, const std::vector<Column>& columns) : out_(out) {
        Row header;
        for (const Column& c : columns) header.emplace_back(c.name);
        Write(header);
    }
    void Write(const Row& row) override {
        std::string line;
        for (size_t i = 0; i < row.size(); ++i) {
            if (i) line += ',';
            line +=
                std::holds_alternative<std::string>(row[i]) ? Quote(std::get<std::string>(row[i])) : PlainText(row[i]);
        }
        out_ << line << '\n';
    }
    void Finish() override { out_.flush(); }

private:
    // A text from a terminal or a file that starts like a formula would run
    // as one in a spreadsheet; a leading apostrophe keeps it text.
    static std::string Quote(const std::string& text) {
        std::string value = text;
        if (!value.empty() && std::string("=+-@\t\r").find(value[0]) != std::string::npos) value.insert(0, "'");
        if (value.find_first_of(",\"\r\n") == std::string::npos) return value;
        std::string quoted = "\"";
        for (char c : value) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
        return quoted + '"';
    }

    std::ostream& out_;
};

class JsonWriter : public RowWriter {
public:
    JsonWriter(std::ostream& out, std::vector<Column> columns) : out_(out), columns_(std::move(columns)) {}
    void Write(const Row& row) override {
        nlohmann::ordered_json object = nlohmann::ordered_json::object();
        for (size_t i = 0; i < row.size() && i < columns_.size(); ++i)
            std::visit([&](const auto& v) { object[columns_[i].name] = v; }, row[i]);
        out_ << (first_ ? "[\n  " : ",\n  ")
             << object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
        first_ = false;
    }
    void Finish() override {
        out_ << (first_ ? "[]\n" : "\n]\n");
        out_.flush();
    }

private:
    std::ostream& out_;
    std::vector<Column> columns_;
    bool first_ = true;
};

}  // namespace

void WriteSections(Format format, std::ostream& out, const std::vector<Section>& sections) {
    if (format == Format::Json) {
        nlohmann::ordered_json doc = nlohmann::ordered_json::object();
        for (const Section& section : sections) {
            nlohmann::ordered_json& into = section.key.empty() ? doc : doc[section.key];
            if (!section.key.empty()) into = nlohmann::ordered_json::object();
            for (const Field& f : section.fields) std::visit([&](const auto& v) { into[f.key] = v; }, f.value);
        }
        out << doc.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
        out.flush();
        return;
    }
    if (format == Format::Csv) {
        auto writer = MakeWriter(format, out, {{"section"}, {"key"}, {"value"}});
        for (const Section& section : sections)
            for (const Field& f : section.fields) writer->Write({section.key, f.key, f.value});
        writer->Finish();
        return;
    }
    auto writer = MakeWriter(format, out, {{"item", 24}, {"value", 0, false}});
    for (const Section& section : sections)
        for (const Field& f : section.fields)
            writer->Write({section.label.empty() ? f.label : section.label + ": " + f.label, f.value});
    writer->Finish();
}

std::unique_ptr<RowWriter> MakeWriter(Format format, std::ostream& out, std::vector<Column> columns) {
    switch (format) {
        case Format::Csv: return std::make_unique<CsvWriter>(out, columns);
        case Format::Json: return std::make_unique<JsonWriter>(out, std::move(columns));
        case Format::Table: break;
    }
    return std::make_unique<TableWriter>(out, std::move(columns));
}

// Writes to a file descriptor that it does not own.
class OutputTarget::FileBuffer : public std::streambuf {
public:
    explicit FileBuffer(int fd) : fd_(fd) { setp(buffer_, buffer_ + sizeof buffer_); }
    bool Failed() const { return failed_; }
    int Error() const { return error_; }

protected:
    int_type overflow(int_type c) override {
        if (!Drain()) return traits_type::eof();
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
        return c;
    }
    int sync() override { return Drain() ? 0 : -1; }

private:
    bool Drain() {
        const char* p = pbase();
        while (!failed_ && p < pptr()) {
            const ssize_t n = ::write(fd_, p, static_cast<size_t>(pptr() - p));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                failed_ = true;
                error_ = n < 0 ? errno : ENOSPC;
            } else
                p += n;
        }
        setp(buffer_, buffer_ + sizeof buffer_);
        return !failed_;
    }

    int fd_;
    bool failed_ = false;
    int error_ = 0;
    char buffer_[65536];
};

namespace {
std::string DirectoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

[[noreturn]] void CannotWrite(const std::string& path, const std::string& why) {
    throw Failure(fmt::format("cannot write {}: {}", path, why));
}

}  // namespace

// A link is replaced through, never by a file of its own.
std::string FollowLinks(const std::string& path) {
#ifdef _WIN32
    return path;
#else
    std::string at = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (lstat(at.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return at;
        std::string target(PATH_MAX, '\0');
        const ssize_t n = readlink(at.c_str(), target.data(), target.size());
        if (n <= 0) return at;
        target.resize(static_cast<size_t>(n));
        at = target[0] == '/' ? target : DirectoryOf(at) + "/" + target;
    }
    CannotWrite(path, "too many links in a row");
#endif
}

bool ReplaceWith(const std::string& from, const std::string& to) {
#ifdef _WIN32
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
    return std::rename(from.c_str(), to.c_str()) == 0;
#endif
}

OutputKind CheckOutputPath(const std::string& path, mode_t* mode) {
    if (path.empty() || path == "-") return OutputKind::StandardOutput;
    const std::string target = FollowLinks(path);
    struct stat info {};
    if (stat(target.c_str(), &info) != 0) {
        if (errno != ENOENT) CannotWrite(path, std::strerror(errno));
        const std::string directory = DirectoryOf(target);
        if (access(directory.c_str(), W_OK | X_OK) != 0)
            CannotWrite(path, fmt::format("the directory {} is {}", directory,
                                          errno == ENOENT ? "not there" : "not writable for this user"));
        return OutputKind::NewFile;
    }
    if (S_ISDIR(info.st_mode)) CannotWrite(path, "it is a directory: give a file name");
    if (S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode)) return OutputKind::WriteThrough;
    if (!S_ISREG(info.st_mode)) CannotWrite(path, "it is neither a regular file, nor a pipe or a character device");
    if (access(target.c_str(), W_OK) != 0) CannotWrite(path, "the file is read-only for this user");
    const std::string directory = DirectoryOf(target);
    if (access(directory.c_str(), W_OK | X_OK) != 0)
        CannotWrite(path, fmt::format("the directory {} is not writable for this user, and the file is replaced "
                                      "whole through it",
                                      directory));
    if (mode) *mode = info.st_mode & 07777;
    return OutputKind::Replace;
}

OutputTarget::OutputTarget(std::ostream& standardOut, const std::string& path)
    : out_(standardOut), path_(path == "-" ? std::string() : path) {
    if (path_.empty()) return;
    mode_t mode = 0;
    const OutputKind kind = CheckOutputPath(path_, &mode);
    target_ = FollowLinks(path_);
    if (kind == OutputKind::WriteThrough) {
        // A pipe or a device takes the bytes as they come; there is nothing
        // to replace. A pipe without a reader waits for one.
        fd_ = ::open(target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_BINARY);
        if (fd_ < 0) CannotWrite(path_, std::strerror(errno));
        through_ = true;
    } else {
        keepMode_ = kind == OutputKind::Replace;
        mode_ = mode;
        partial_ = target_ + ".partial";
#ifdef _WIN32
        // No unnamed files: the temporary has a name from the start.
        fd_ = -1;
        errno = EINVAL;
        if (true) {
#else
        fd_ = ::open(DirectoryOf(target_).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (fd_ < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
#endif
            // A file system without unnamed files: the temporary has a name
            // from the start, and one that an earlier run left goes first.
            ::unlink(partial_.c_str());
            fd_ = ::open(partial_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_BINARY, 0666);
            named_ = fd_ >= 0;
        }
        if (fd_ < 0)
            throw Failure(fmt::format("cannot write {}: {}: check the directory and its permissions", path_,
                                      std::strerror(errno)));
#ifndef _WIN32
        // The file it replaces keeps its permissions.
        if (keepMode_) fchmod(fd_, mode_);
#endif
    }
    buffer_ = std::make_unique<FileBuffer>(fd_);
    file_ = std::make_unique<std::ostream>(buffer_.get());
}

OutputTarget::~OutputTarget() {
    if (fd_ >= 0) ::close(fd_);
    if (!committed_ && named_) ::unlink(partial_.c_str());
}

void OutputTarget::Commit() {
    if (path_.empty()) {
        out_.flush();
        return;
    }
    file_->flush();
    bool ok = *file_ && !buffer_->Failed();
    if (through_) {
        const int error = buffer_->Error();
        ok = ::close(fd_) == 0 && ok;
        fd_ = -1;
        if (!ok) CannotWrite(path_, error ? std::strerror(error) : "the write failed");
        committed_ = true;
        return;
    }
#ifndef _WIN32
    if (ok && !named_) {
        // An unnamed file cannot replace another: it is linked under the
        // temporary name first, then renamed over the old one at once.
        ::unlink(partial_.c_str());
        const std::string self = "/proc/self/fd/" + std::to_string(fd_);
        named_ = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, partial_.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
                 ::linkat(fd_, "", AT_FDCWD, partial_.c_str(), AT_EMPTY_PATH) == 0;
        ok = named_;
    }
#endif
    ok = ::close(fd_) == 0 && ok;
    fd_ = -1;
    if (!ok || !ReplaceWith(partial_, target_)) {
        if (named_) ::unlink(partial_.c_str());
        named_ = false;
        throw Failure(fmt::format("cannot write {}: is the disk full, or the directory read-only?", path_));
    }
    committed_ = true;
}

}  // namespace qzr::cli
