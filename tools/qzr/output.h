// The three forms in which the tool writes rows: an aligned table for a
// person, CSV for a spreadsheet, JSON for a program. Writers stream, so a
// log of a million records never sits in memory as text.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace qzr::cli {

enum class Format { Table, Csv, Json };

struct Column {
    std::string name;
    size_t width = 0;  // the least a table gives the column
    // A table puts numbers flush right, unless the column mixes them with text.
    bool numbersRight = true;
};

// Numbers and truth values stay typed so that JSON keeps them so.
using Cell = std::variant<int64_t, bool, std::string, std::vector<int>, std::vector<std::string>>;
using Row = std::vector<Cell>;

// One thing and its named parts, as `info` and `user show` print them: a
// table of item and value, CSV rows of section, key and value, or one JSON
// object whose members are the sections (a section without a key puts its
// fields at the top).
struct Field {
    std::string key;    // the JSON key
    std::string label;  // what a person reads
    Cell value;
};
struct Section {
    std::string key;
    std::string label;
    std::vector<Field> fields;
};
void WriteSections(Format format, std::ostream& out, const std::vector<Section>& sections);

class RowWriter {
public:
    virtual ~RowWriter() = default;
    virtual void Write(const Row& row) = 0;
    // Closes the document (a JSON array needs its bracket).
    virtual void Finish() = 0;
};

std::unique_ptr<RowWriter> MakeWriter(Format format, std::ostream& out, std::vector<Column> columns);

// What a path given to -o is, checked before anything is downloaded:
// "-" is standard output; a regular file is replaced whole (keeping its
// permissions), a new one created; a pipe or a character device is written
// through; a link is followed to its target. Throws a Failure for a
// directory, anything else, or a place this user cannot write.
enum class OutputKind { StandardOutput, NewFile, Replace, WriteThrough };
OutputKind CheckOutputPath(const std::string& path, mode_t* mode = nullptr);
// Renames `from` over `to` in one step; false when that fails.
bool ReplaceWith(const std::string& from, const std::string& to);
// The file a path ends at once its links are followed.
std::string FollowLinks(const std::string& path);

// Where the rows go: standard output, or the file of --output. A file is
// written nameless (an unnamed file in its directory, where the system has
// them) and named only when complete, replacing what was there; so a failed
// or killed run leaves nothing behind, not even a half-written temporary.
class OutputTarget {
public:
    OutputTarget(std::ostream& standardOut, const std::string& path);
    ~OutputTarget();
    OutputTarget(const OutputTarget&) = delete;
    OutputTarget& operator=(const OutputTarget&) = delete;

    std::ostream& Stream() { return path_.empty() ? out_ : *file_; }
    bool ToFile() const { return !path_.empty(); }
    const std::string& Path() const { return path_; }
    // Flushes and, for a file, puts it in place; throws on a write error.
    void Commit();

private:
    class FileBuffer;

    std::ostream& out_;
    std::string path_;     // as given; empty for standard output
    std::string target_;   // the file the links end at
    std::string partial_;  // the name it has from its link until its rename
    int fd_ = -1;
    bool named_ = false;  // created under partial_: no unnamed files here
    std::unique_ptr<FileBuffer> buffer_;
    std::unique_ptr<std::ostream> file_;
    bool committed_ = false;
    bool through_ = false;  // a pipe or a device
    bool keepMode_ = false;
    mode_t mode_ = 0;
};

}  // namespace qzr::cli
