/*
 * Reads the [http] table into an HttpConfig and stops with a ConfigError at the first thing that
 * is wrong. Keys are checked first, then the enabled, listen and number values over their
 * defaults, and the token file last, since a table that is switched off does not need one. Each
 * failure carries the source line of the node it is about, so the message points into the fleet
 * file.
 */
#include "http_config.h"

#include <cctype>
#include <fstream>
#include <set>
#include <sstream>

#include <fmt/format.h>
#include <toml++/toml.h>

#include "config.h"

namespace qzr::fleet {
namespace {

const std::set<std::string> kHttpKeys = {"enabled", "listen", "token_file", "requests_per_minute", "event_streams"};

// Bearer tokens this short are within reach of guessing, even rate-limited.
constexpr size_t kMinTokenLength = 16;

[[noreturn]] void Fail(const std::string& file, const toml::node& at, const std::string& reason) {
    throw ConfigError(fmt::format("{}:{}: {}", file, at.source().begin.line, reason));
}

// A missing key has no line of its own, so the message points at the table instead.
const toml::node& Need(const std::string& file, const toml::node* n, const toml::node& table, const char* key) {
    if (!n) Fail(file, table, fmt::format("[http] needs {}", key));
    return *n;
}

}  // namespace

bool ParseListen(const std::string& text, std::string& host, int& port) {
    std::string h, p;
    if (!text.empty() && text[0] == '[') {
        // For "[::1]:8080" the bracket closes at index 4, so the host is "::1" and the port text
        // starts at index 6. The colon right after the bracket is required.
        const size_t close = text.find(']');
        if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':') return false;
        h = text.substr(1, close - 1);
        p = text.substr(close + 2);
        // Brackets are for IPv6 alone, so "[localhost]:80" is refused.
        if (h.find(':') == std::string::npos) return false;
    } else {
        const size_t colon = text.rfind(':');
        // Without brackets a second colon is refused, because "::1:8080" does not say where the
        // address ends.
        if (colon == std::string::npos || text.find(':') != colon) return false;
        h = text.substr(0, colon);
        p = text.substr(colon + 1);
        if (h.empty()) h = "127.0.0.1";
    }
    // Five digits at most keep std::stoi from throwing on overflow; what is left, such as 99999,
    // falls to the range check below.
    if (h.empty() || p.empty() || p.size() > 5 || p.find_first_not_of("0123456789") != std::string::npos) return false;
    for (unsigned char c : h)
        if (!std::isalnum(c) && c != '.' && c != '-' && c != ':' && c != '_') return false;
    const int n = std::stoi(p);
    if (n > 65535) return false;
    // The outputs are set after every check has passed, so a refused text leaves the caller's
    // values as they were.
    host = h;
    port = n;
    return true;
}

HttpConfig ReadHttpConfig(const toml::node& node, const std::string& file, const std::string& directory) {
    const toml::table* t = node.as_table();
    if (!t) Fail(file, node, "http must be a table: [http]");
    for (const auto& [key, value] : *t) {
        const std::string name(key.str());
        // Tested before the general key check, which would otherwise report it as merely unknown.
        if (name == "token") Fail(file, value, "a token is never written in the config: give token_file");
        if (!kHttpKeys.count(name)) Fail(file, value, fmt::format("unknown key '{}' in [http]", name));
    }
    HttpConfig c;
    c.enabled = true;
    if (const toml::node* n = t->get("enabled")) {
        const auto* b = n->as_boolean();
        if (!b) Fail(file, *n, "enabled must be true or false");
        c.enabled = b->get();
    }
    if (const toml::node* n = t->get("listen")) {
        const auto* s = n->as_string();
        if (!s || !ParseListen(s->get(), c.host, c.port))
            Fail(file, *n, "listen must be HOST:PORT or [IPv6]:PORT, such as \"127.0.0.1:8080\"");
    }
    // An absent key keeps the default in `out`. The range is checked on the 64-bit TOML value,
    // before the cast to int could cut it.
    auto whole = [&](const char* key, int low, int high, int& out) {
        const toml::node* n = t->get(key);
        if (!n) return;
        const auto* i = n->as_integer();
        if (!i || i->get() < low || i->get() > high)
            Fail(file, *n, fmt::format("{} must be a whole number from {} to {}", key, low, high));
        out = static_cast<int>(i->get());
    };
    whole("requests_per_minute", 1, 1000000, c.requestsPerMinute);
    whole("event_streams", 1, 1024, c.eventStreams);
    // Mistakes in the other keys are still reported when HTTP is off, but the token file is
    // neither required nor opened.
    if (!c.enabled) return c;

    // HTTP on without a token would leave the API open: refused.
    const toml::node& tokenNode =
        Need(file, t->get("token_file"), node, "token_file (a file holding the bearer token)");
    const auto* path = tokenNode.as_string();
    if (!path || path->get().empty()) Fail(file, tokenNode, "token_file must name a file");
    c.tokenFile = path->get()[0] == '/' ? path->get() : directory + "/" + path->get();
    std::ifstream in(c.tokenFile, std::ios::binary);
    if (!in) Fail(file, tokenNode, fmt::format("cannot read {} (the HTTP token)", c.tokenFile));
    std::ostringstream all;
    all << in.rdbuf();
    // Trailing whitespace is dropped, so the newline that ends the file's last line is not part of
    // the token. Leading or inner spaces stay and are refused below.
    c.token = all.str();
    while (!c.token.empty() && std::isspace(static_cast<unsigned char>(c.token.back()))) c.token.pop_back();
    // The value itself never appears in a message.
    if (c.token.size() < kMinTokenLength)
        Fail(file, tokenNode,
             fmt::format("the HTTP token in {} must be at least {} characters", c.tokenFile, kMinTokenLength));
    for (unsigned char ch : c.token)
        if (ch <= 0x20 || ch >= 0x7f)
            Fail(file, tokenNode,
                 fmt::format("the HTTP token in {} must be printable ASCII without spaces", c.tokenFile));
    return c;
}

}  // namespace qzr::fleet
