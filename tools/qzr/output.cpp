#include "output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ostream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "errors.h"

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
            if (n <= 0)
                failed_ = true;
            else
                p += n;
        }
        setp(buffer_, buffer_ + sizeof buffer_);
        return !failed_;
    }

    int fd_;
    bool failed_ = false;
    char buffer_[65536];
};

namespace {
std::string DirectoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}
}  // namespace

OutputTarget::OutputTarget(std::ostream& standardOut, const std::string& path) : out_(standardOut), path_(path) {
    if (path_.empty()) return;
    partial_ = path_ + ".partial";
    fd_ = ::open(DirectoryOf(path_).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd_ < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        // A file system without unnamed files: the temporary has a name
        // from the start, and one that an earlier run left goes first.
        ::unlink(partial_.c_str());
        fd_ = ::open(partial_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        named_ = fd_ >= 0;
    }
    if (fd_ < 0)
        throw Failure(
            fmt::format("cannot write {}: {}: check the directory and its permissions", path_, std::strerror(errno)));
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
    if (ok && !named_) {
        // An unnamed file cannot replace another: it is linked under the
        // temporary name first, then renamed over the old one at once.
        ::unlink(partial_.c_str());
        const std::string self = "/proc/self/fd/" + std::to_string(fd_);
        named_ = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, partial_.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
                 ::linkat(fd_, "", AT_FDCWD, partial_.c_str(), AT_EMPTY_PATH) == 0;
        ok = named_;
    }
    ok = ::close(fd_) == 0 && ok;
    fd_ = -1;
    if (!ok || std::rename(partial_.c_str(), path_.c_str()) != 0) {
        if (named_) ::unlink(partial_.c_str());
        named_ = false;
        throw Failure(fmt::format("cannot write {}: is the disk full, or the directory read-only?", path_));
    }
    committed_ = true;
}

}  // namespace qzr::cli
