#include "output.h"

#include <cstdio>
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

OutputTarget::OutputTarget(std::ostream& standardOut, const std::string& path) : out_(standardOut), path_(path) {
    if (path_.empty()) return;
    partial_ = path_ + ".partial";
    file_.open(partial_, std::ios::binary | std::ios::trunc);
    if (!file_) throw Failure(fmt::format("cannot write {}: check the directory and its permissions", partial_));
}

OutputTarget::~OutputTarget() {
    if (path_.empty() || committed_) return;
    file_.close();
    std::remove(partial_.c_str());
}

void OutputTarget::Commit() {
    if (path_.empty()) {
        out_.flush();
        return;
    }
    file_.close();
    if (!file_ || std::rename(partial_.c_str(), path_.c_str()) != 0) {
        std::remove(partial_.c_str());
        throw Failure(fmt::format("cannot write {}: is the disk full, or the directory read-only?", path_));
    }
    committed_ = true;
}

}  // namespace qzr::cli
