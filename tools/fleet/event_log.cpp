/*
 * Turns an event name and its fields into one line, text or JSON, and sends it to the stream. The
 * line is finished before the lock is taken, so concurrent writers wait just for the output itself
 * and their lines never mix.
 */
#include "event_log.h"

#include <ostream>

#include <nlohmann/json.hpp>

#include "zone.h"

namespace qzr::fleet {
namespace {

// Bare when it is one plain word, else quoted as JSON quotes it.
std::string TextValue(const EventLog::Value& v) {
    if (const auto* n = std::get_if<int64_t>(&v)) return std::to_string(*n);
    if (const auto* b = std::get_if<bool>(&v)) return *b ? "true" : "false";
    const std::string& s = std::get<std::string>(v);
    bool plain = !s.empty();
    for (unsigned char c : s)
        if (c <= 0x20 || c == '"' || c == '=' || c == '\\' || c >= 0x7f) plain = false;
    // The replace handler swaps invalid UTF-8 for U+FFFD; the default one would throw out of a log
    // call.
    return plain ? s : nlohmann::json(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

void EventLog::Write(const char* event, std::initializer_list<Field> fields) {
    std::string line;
    if (format_ == Format::Json) {
        nlohmann::ordered_json j;
        j["time"] = UtcNow(true);
        j["event"] = event;
        // A key given twice keeps its last value here, while the text form prints both.
        for (const Field& f : fields) std::visit([&](const auto& v) { j[f.first] = v; }, f.second);
        line = j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    } else {
        line = UtcNow(true) + " " + event;
        for (const Field& f : fields) line += std::string(" ") + f.first + "=" + TextValue(f.second);
    }
    std::lock_guard<std::mutex> guard(lock_);
    out_ << line << '\n' << std::flush;
}

}  // namespace qzr::fleet
