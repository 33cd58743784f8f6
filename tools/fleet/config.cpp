/*
 * Reads the TOML fleet file into a FleetConfig and stops at the first thing that is wrong, with a
 * ConfigError that names the file and, where known, the line. LoadConfig reads the text and
 * ParseConfig takes it apart: the store first, as the store password depends on its kind, then
 * [defaults], then each terminal, which falls back on the defaults, then the webhooks. Reader
 * holds the file name and the typed getters these steps share. Keys are checked against fixed
 * sets, so a misspelt key is an error and not a silent default.
 */
#include "config.h"

#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include <date/tz.h>
#include <fmt/format.h>
#include <toml++/toml.h>

namespace qzr::fleet {
namespace {

// The keys a terminal may carry; all but the link and the name may also
// stand in [defaults].
const std::set<std::string> kLinkKeys = {"name", "net", "serial", "usb"};
// OnlyKeys uses this set for [defaults] as well, so a new key for terminals is at once allowed
// there; a key that makes sense for one terminal only also has to go into kLinkKeys.
const std::set<std::string> kTerminalKeys = {"name",
                                             "net",
                                             "serial",
                                             "usb",
                                             "baud",
                                             "machine",
                                             "password_env",
                                             "password_file",
                                             "time_zone",
                                             "interval",
                                             "watch",
                                             "erase",
                                             "logs",
                                             "timeout",
                                             "retry_initial",
                                             "retry_max",
                                             "sync_clock_when_drift_over"};
// A new key for the top of the file has to be listed here too, or ParseConfig refuses the file
// before reading it.
const std::set<std::string> kTopKeys = {"store",
                                        "store_password_env",
                                        "store_password_file",
                                        "pool",
                                        "lease",
                                        "collector",
                                        "defaults",
                                        "terminal",
                                        "webhook",
                                        "http"};
const std::set<std::string> kWebhookKeys = {"url", "batch", "timeout", "retry_initial", "retry_max"};

// Text, Integer, Boolean and Duration take a node that must not be null: callers look a key up
// first and call them only when it is there. Each either returns a checked value or throws, so the
// functions that use them need no error paths.
class Reader {
public:
    explicit Reader(std::string file) : file_(std::move(file)) {}

    [[noreturn]] void Fail(const toml::node* at, const std::string& reason) const {
        const int line = at ? static_cast<int>(at->source().begin.line) : 0;
        throw ConfigError(line > 0 ? fmt::format("{}:{}: {}", file_, line, reason)
                                   : fmt::format("{}: {}", file_, reason));
    }
    // For places that have a line number but no node at hand: a syntax error, a repeated terminal
    // name, a file without terminals.
    [[noreturn]] void Fail(int line, const std::string& reason) const {
        throw ConfigError(fmt::format("{}:{}: {}", file_, line, reason));
    }

    void OnlyKeys(const toml::table& table, const std::set<std::string>& allowed, const char* where) const {
        for (const auto& [key, node] : table) {
            const std::string name(key.str());
            // Comes before the lookup so that a written password gets an answer that says what to
            // do instead, not a mere unknown key.
            if (name == "password")
                Fail(&node,
                     "a password is never written in the config: give password_env (the name of an "
                     "environment variable) or password_file");
            if (!allowed.count(name)) Fail(&node, fmt::format("unknown key '{}' in {}", name, where));
        }
    }

    // The terminal's own value, else the default's; null when neither has it.
    const toml::node* Pick(const toml::table& own, const toml::table* defaults, const char* key) const {
        // Presence decides, not the value: a terminal's own erase = false wins over a default of
        // true.
        if (const toml::node* n = own.get(key)) return n;
        return defaults ? defaults->get(key) : nullptr;
    }

    std::string Text(const toml::node* n, const char* key) const {
        const auto* s = n->as_string();
        if (!s) Fail(n, fmt::format("{} must be a string", key));
        return s->get();
    }
    // Both bounds are included. A value such as 5.0 is a float in TOML and is refused, not
    // rounded.
    int64_t Integer(const toml::node* n, const char* key, int64_t low, int64_t high) const {
        const auto* i = n->as_integer();
        if (!i) Fail(n, fmt::format("{} must be a whole number", key));
        if (i->get() < low || i->get() > high) Fail(n, fmt::format("{} must be from {} to {}", key, low, high));
        return i->get();
    }
    bool Boolean(const toml::node* n, const char* key) const {
        const auto* b = n->as_boolean();
        if (!b) Fail(n, fmt::format("{} must be true or false", key));
        return b->get();
    }
    Millis Duration(const toml::node* n, const char* key) const {
        const std::optional<Millis> d = ParseDuration(Text(n, key));
        // ParseDuration accepts "0s"; it is refused here, so a duration that this returns is at
        // least 1 ms.
        if (!d || d->count() <= 0)
            Fail(n, fmt::format("{} must be a duration such as \"500ms\", \"10s\", \"5m\" or \"1h\"", key));
        return *d;
    }

    // A secret from an environment variable or a file, never from the
    // config itself. Trailing white space (a file's last newline) goes.
    std::string Secret(const toml::node* env, const toml::node* file, const char* what) const {
        // Callers make sure that at least one node is given, as the else branch below uses `file`
        // without a check.
        if (env && file) Fail(file, fmt::format("give the {} by password_env or password_file, not both", what));
        std::string value;
        if (env) {
            const std::string name = Text(env, "password_env");
            const char* set = std::getenv(name.c_str());
            if (!set) Fail(env, fmt::format("the environment variable {} (the {}) is not set", name, what));
            value = set;
        } else {
            const std::string path = Text(file, "password_file");
            std::ifstream in(path, std::ios::binary);
            if (!in) Fail(file, fmt::format("cannot read {} (the {})", path, what));
            std::ostringstream all;
            all << in.rdbuf();
            value = all.str();
        }
        while (!value.empty() && std::isspace(static_cast<unsigned char>(value.back()))) value.pop_back();
        return value;
    }

    int32_t Password(const toml::node* env, const toml::node* file) const {
        // No source at all means password 0, the same value as a source that holds "0".
        if (!env && !file) return 0;
        const std::string text = Secret(env, file, "terminal's password");
        // The value itself never appears in a message.
        if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
            Fail(env ? env : file, "the terminal's password must be a number of at most 9 digits");
        // At most 999999999, which fits in 32 bits. Leading zeros drop out, so "0042" gives 42.
        return static_cast<int32_t>(std::atol(text.c_str()));
    }

    const std::string& File() const { return file_; }

private:
    std::string file_;
};

std::string Directory(const std::string& path) {
    const size_t slash = path.rfind('/');
    // "/etc/fleet.toml" gives "/etc", "/fleet.toml" gives "/" and "fleet.toml" gives "."; callers
    // that build a path add the slash.
    return slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
}

bool ValidZone(const std::string& zone) {
    try {
        date::locate_zone(zone);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::string DefaultCollector() {
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) != 0) std::snprintf(host, sizeof host, "collector");
    // The process id keeps two collectors on one host apart, and also means that the default name
    // changes with a restart; the collector key sets a fixed one.
    return fmt::format("{}:{}", host, getpid());
}

// `defaults` may be null. `at` is the same table as `t`, passed as a node for its position.
TerminalConfig ReadTerminal(const Reader& r, const toml::table& t, const toml::table* defaults, const toml::node& at) {
    r.OnlyKeys(t, kTerminalKeys, "a [[terminal]]");
    TerminalConfig c;
    // Kept so that a complaint about a repeated name, made after this function has returned, can
    // still give the line.
    c.line = static_cast<int>(at.source().begin.line);
    const toml::node* name = t.get("name");
    if (!name) r.Fail(&at, "a [[terminal]] without a name");
    c.name = r.Text(name, "name");
    if (c.name.empty() || c.name.size() > 200) r.Fail(name, "a terminal's name must be 1 to 200 characters");
    for (unsigned char ch : c.name)
        if (ch < 0x20 || ch == 0x7f) r.Fail(name, "a terminal's name must not hold control characters");

    const toml::node* net = t.get("net");
    const toml::node* serial = t.get("serial");
    const toml::node* usb = t.get("usb");
    // Counts the links, so that none and two or more are refused alike.
    if ((net ? 1 : 0) + (serial ? 1 : 0) + (usb ? 1 : 0) != 1)
        r.Fail(&at, fmt::format("terminal {} needs exactly one of net, serial or usb", c.name));
    if (net) {
        c.link.net = r.Text(net, "net");
        cli::NetAddress address;
        if (!cli::ParseNetAddress(c.link.net, address))
            r.Fail(net, fmt::format("net must be HOST, HOST:PORT or [IPv6]:PORT, not {}", c.link.net));
    }
    if (serial) {
        c.link.serial = r.Text(serial, "serial");
        if (c.link.serial.empty()) r.Fail(serial, "serial must name a device or COMn");
    }
    if (usb) {
        c.link.usb = static_cast<int32_t>(r.Integer(usb, "usb", 0, 255));
        // 0 is a valid number here, so usbSet tells a chosen 0 from no usb link.
        c.link.usbSet = true;
    }
    if (const toml::node* n = r.Pick(t, defaults, "baud"))
        c.link.baud = static_cast<int32_t>(r.Integer(n, "baud", 1, 4000000));
    if (const toml::node* n = r.Pick(t, defaults, "machine"))
        c.link.machine = static_cast<int32_t>(r.Integer(n, "machine", 0, 255));
    // A terminal's own source replaces the default's, whichever kind it is.
    const bool ownSecret = t.get("password_env") || t.get("password_file");
    // Both keys come from one table. Picked key by key, a terminal's password_env and a default
    // password_file would meet in Secret and be refused as both given.
    const toml::table* secretFrom = ownSecret ? &t : defaults;
    if (secretFrom) c.link.password = r.Password(secretFrom->get("password_env"), secretFrom->get("password_file"));
    if (const toml::node* n = r.Pick(t, defaults, "timeout")) {
        const Millis timeout = r.Duration(n, "timeout");
        // The field holds 32 bits of milliseconds: "24d" is 2073600000 and fits, "25d" is
        // 2160000000 and is past 2147483647.
        if (timeout.count() > INT32_MAX) r.Fail(n, "timeout is too long");
        c.link.timeoutMs = static_cast<int32_t>(timeout.count());
    } else {
        c.link.timeoutMs = 3000;
    }
    c.zone = HostZone();
    if (const toml::node* n = r.Pick(t, defaults, "time_zone")) {
        c.zone = r.Text(n, "time_zone");
        if (!ValidZone(c.zone))
            r.Fail(n, fmt::format("unknown time zone {} (give an IANA name such as Europe/Berlin)", c.zone));
    }
    if (const toml::node* n = r.Pick(t, defaults, "interval")) c.interval = r.Duration(n, "interval");
    if (const toml::node* n = r.Pick(t, defaults, "watch")) c.watch = r.Duration(n, "watch");
    if (const toml::node* n = r.Pick(t, defaults, "erase")) c.erase = r.Boolean(n, "erase");
    if (const toml::node* n = r.Pick(t, defaults, "sync_clock_when_drift_over"))
        c.syncClockOver = r.Duration(n, "sync_clock_when_drift_over");
    if (const toml::node* n = r.Pick(t, defaults, "retry_initial")) c.retryInitial = r.Duration(n, "retry_initial");
    if (const toml::node* n = r.Pick(t, defaults, "retry_max")) c.retryMax = r.Duration(n, "retry_max");
    // The longest wait must not be below the first: retry_initial "10m" with retry_max "5m" ends
    // as 10 minutes for both.
    if (c.retryMax < c.retryInitial) c.retryMax = c.retryInitial;
    if (const toml::node* n = r.Pick(t, defaults, "logs")) {
        const toml::array* logs = n->as_array();
        if (!logs || logs->empty()) r.Fail(n, "logs must be a list: [\"attendance\"], [\"management\"] or both");
        // A given list replaces the one TerminalConfig starts with instead of adding to it.
        c.logs.clear();
        for (const toml::node& item : *logs) {
            const std::string kind = r.Text(&item, "logs");
            if (kind == "attendance")
                c.logs.push_back(cli::LogKind::General);
            else if (kind == "management")
                c.logs.push_back(cli::LogKind::Super);
            else
                r.Fail(&item, fmt::format("logs takes \"attendance\" and \"management\", not \"{}\"", kind));
        }
    }
    return c;
}

// [defaults] plays no part here: a key left out keeps the value WebhookConfig starts with.
WebhookConfig ReadWebhook(const Reader& r, const toml::table& t, const toml::node& at) {
    r.OnlyKeys(t, kWebhookKeys, "a [[webhook]]");
    WebhookConfig w;
    const toml::node* url = t.get("url");
    if (!url) r.Fail(&at, "a [[webhook]] without a url");
    w.url = r.Text(url, "url");
    // rfind at position 0 tests the start of the text only; a scheme written in capitals does not
    // match.
    if (w.url.rfind("http://", 0) != 0 && w.url.rfind("https://", 0) != 0)
        r.Fail(url, "a webhook url must start with http:// or https://");
    for (unsigned char ch : w.url)
        if (ch <= 0x20 || ch == 0x7f) r.Fail(url, "a webhook url must not hold spaces or control characters");
    if (const toml::node* n = t.get("batch")) w.batch = static_cast<int>(r.Integer(n, "batch", 1, 10000));
    if (const toml::node* n = t.get("timeout")) w.timeout = r.Duration(n, "timeout");
    if (const toml::node* n = t.get("retry_initial")) w.retryInitial = r.Duration(n, "retry_initial");
    if (const toml::node* n = t.get("retry_max")) w.retryMax = r.Duration(n, "retry_max");
    return w;
}

}  // namespace

bool FleetConfig::Postgres() const {
    return store.rfind("postgresql://", 0) == 0 || store.rfind("postgres://", 0) == 0;
}

// Adds up pairs of number and unit, so "1h30m" is 3600000 + 1800000 = 5400000 ms. A bare number,
// an unknown unit or a space gives nothing; the order of the units is free and a unit may come
// twice.
std::optional<Millis> ParseDuration(const std::string& text) {
    if (text.empty()) return std::nullopt;
    int64_t total = 0;
    size_t at = 0;
    while (at < text.size()) {
        size_t digits = at;
        while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) ++digits;
        // At most 9 digits per number: even 999999999 days is about 8.6e16 ms and fits in 64 bits.
        if (digits == at || digits - at > 9) return std::nullopt;
        const int64_t n = std::atoll(text.substr(at, digits - at).c_str());
        size_t unitEnd = digits;
        while (unitEnd < text.size() && std::isalpha(static_cast<unsigned char>(text[unitEnd]))) ++unitEnd;
        const std::string unit = text.substr(digits, unitEnd - digits);
        int64_t scale;
        if (unit == "ms")
            scale = 1;
        else if (unit == "s")
            scale = 1000;
        else if (unit == "m")
            scale = 60000;
        else if (unit == "h")
            scale = 3600000;
        else if (unit == "d")
            scale = 86400000;
        else
            return std::nullopt;
        total += n * scale;
        at = unitEnd;
    }
    return Millis(total);
}

std::string HostZone() {
    const char* tz = std::getenv("TZ");
    if (tz && *tz) {
        // TZ may carry a leading colon: ":Europe/Berlin" is looked up as "Europe/Berlin". A rule
        // text such as "CET-1CEST" is no name in the database and falls through to the system's
        // zone.
        const std::string name = tz[0] == ':' ? tz + 1 : tz;
        if (ValidZone(name)) return name;
    }
    try {
        return std::string(date::current_zone()->name());
    } catch (const std::exception&) {
        return "UTC";
    }
}

// Leaves scheme, host and path: "u:p@host/hook?k=1" after the scheme comes out as "host/hook". A
// text without "://" is replaced whole, since its parts cannot be told apart.
std::string RedactUrl(const std::string& url) {
    const size_t scheme = url.find("://");
    if (scheme == std::string::npos) return "(a url)";
    std::string rest = url.substr(scheme + 3);
    const size_t end = rest.find_first_of("/?#");
    std::string authority = rest.substr(0, end);
    std::string path = end == std::string::npos ? "" : rest.substr(end);
    // The last @ ends the user part, so a password that itself holds an @ goes completely.
    const size_t at = authority.rfind('@');
    if (at != std::string::npos) authority = authority.substr(at + 1);
    const size_t query = path.find_first_of("?#");
    if (query != std::string::npos) path = path.substr(0, query);
    return url.substr(0, scheme + 3) + authority + path;
}

FleetConfig ParseConfig(const std::string& text, const std::string& file) {
    Reader r(file);
    toml::table root;
    try {
        root = toml::parse(text, file);
    } catch (const toml::parse_error& e) {
        // The parser's own exception becomes a ConfigError like the rest, so callers handle one
        // type.
        r.Fail(static_cast<int>(e.source().begin.line), std::string(e.description()));
    }
    r.OnlyKeys(root, kTopKeys, "the top of the file");
    FleetConfig c;
    c.file = file;
    c.store = Directory(file) + "/fleet.sqlite";
    if (const toml::node* n = root.get("store")) {
        c.store = r.Text(n, "store");
        if (c.store.empty()) r.Fail(n, "store must name a SQLite file or a postgresql:// URL");
        const bool pg = c.Postgres();
        if (pg) {
            // The URL ends up in logs and process lists; its password would too.
            const std::string rest = c.store.substr(c.store.find("://") + 3);
            const std::string authority = rest.substr(0, rest.find_first_of("/?"));
            // A colon before the last @ belongs to user:password; in user@host:5432 it comes after
            // the @ and passes.
            const size_t at = authority.rfind('@');
            if ((at != std::string::npos && authority.substr(0, at).find(':') != std::string::npos) ||
                c.store.find("password=") != std::string::npos)
                r.Fail(n,
                       "no password in the store URL: give store_password_env or store_password_file, or a "
                       "~/.pgpass file");
        } else if (c.store[0] != '/') {
            // A relative store is taken from the fleet file's directory: "data.sqlite" in
            // /etc/fleet.toml means /etc/data.sqlite.
            c.store = Directory(file) + "/" + c.store;
        }
    }
    const toml::node* pwEnv = root.get("store_password_env");
    const toml::node* pwFile = root.get("store_password_file");
    if (pwEnv || pwFile) {
        // Asked once `store` is final. The default store is a file, so a password without a store
        // key is refused too.
        if (!c.Postgres()) r.Fail(pwEnv ? pwEnv : pwFile, "a store password is for a postgresql:// store only");
        c.storePassword = r.Secret(pwEnv, pwFile, "store's password");
    }
    if (const toml::node* n = root.get("pool")) c.pool = static_cast<int>(r.Integer(n, "pool", 1, 1024));
    if (const toml::node* n = root.get("lease")) {
        c.lease = r.Duration(n, "lease");
        if (c.lease < Millis(1000)) r.Fail(n, "lease must be at least 1s");
    }
    c.collector = DefaultCollector();
    if (const toml::node* n = root.get("collector")) c.collector = r.Text(n, "collector");

    const toml::table* defaults = nullptr;
    if (const toml::node* n = root.get("defaults")) {
        defaults = n->as_table();
        if (!defaults) r.Fail(n, "defaults must be a table: [defaults]");
        // kTerminalKeys holds name, net, serial and usb too, so OnlyKeys alone would let them
        // through.
        for (const auto& [key, node] : *defaults)
            if (kLinkKeys.count(std::string(key.str())))
                r.Fail(&node, fmt::format("{} belongs to a terminal, not to [defaults]", key.str()));
        // Checks names only. A wrong value in [defaults] shows up when a terminal without its own
        // value picks it, and is reported at its line in [defaults].
        r.OnlyKeys(*defaults, kTerminalKeys, "[defaults]");
    }
    std::set<std::string> names;
    if (const toml::node* n = root.get("terminal")) {
        const toml::array* list = n->as_array();
        if (!list) r.Fail(n, "terminals are written as [[terminal]] tables");
        for (const toml::node& item : *list) {
            const toml::table* t = item.as_table();
            if (!t) r.Fail(&item, "terminals are written as [[terminal]] tables");
            TerminalConfig terminal = ReadTerminal(r, *t, defaults, item);
            if (!names.insert(terminal.name).second)
                r.Fail(terminal.line, fmt::format("a second terminal named {}", terminal.name));
            c.terminals.push_back(std::move(terminal));
        }
    }
    if (c.terminals.empty()) r.Fail(1, "no [[terminal]]: the fleet has nothing to collect");
    if (const toml::node* n = root.get("webhook")) {
        const toml::array* list = n->as_array();
        if (!list) r.Fail(n, "webhooks are written as [[webhook]] tables");
        std::set<std::string> urls;
        for (const toml::node& item : *list) {
            const toml::table* t = item.as_table();
            if (!t) r.Fail(&item, "webhooks are written as [[webhook]] tables");
            WebhookConfig w = ReadWebhook(r, *t, item);
            // Compared as text, so two spellings of one address count as two webhooks.
            if (!urls.insert(w.url).second) r.Fail(&item, "a second webhook with the same url");
            c.webhooks.push_back(std::move(w));
        }
    }
    if (const toml::node* n = root.get("http")) c.http = ReadHttpConfig(*n, file, Directory(file));
    return c;
}

FleetConfig LoadConfig(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ConfigError(fmt::format("{}: cannot read the fleet file", path));
    std::ostringstream all;
    all << in.rdbuf();
    // `path` serves twice from here: as the name in messages and as the base for a relative store.
    return ParseConfig(all.str(), path);
}

}  // namespace qzr::fleet
