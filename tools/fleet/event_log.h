// One line per event on standard error (which the journal takes under
// systemd): "TIME EVENT key=value ..." or, with --log-format json, one JSON
// object. Secrets never reach it: callers pass names and codes, and URLs
// through RedactUrl.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <mutex>
#include <string>
#include <utility>
#include <variant>

namespace qzr::fleet {

class EventLog {
public:
    enum class Format { Text, Json };
    using Value = std::variant<int64_t, std::string, bool>;
    using Field = std::pair<const char*, Value>;

    EventLog(std::ostream& out, Format format) : out_(out), format_(format) {}
    void Write(const char* event, std::initializer_list<Field> fields);

private:
    std::ostream& out_;
    Format format_;
    std::mutex lock_;
};

}  // namespace qzr::fleet
