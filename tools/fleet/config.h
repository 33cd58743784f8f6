// The fleet file of `qzr serve` (TOML; docs/collector.md describes it): the
// store, the pool, the webhooks and every terminal. Load refuses a file
// that is not right, naming the file, the line and the reason, before
// anything runs.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "http_config.h"
#include "log_records.h"
#include "session.h"

namespace qzr::fleet {

using Millis = std::chrono::milliseconds;

class ConfigError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TerminalConfig {
    std::string name;
    cli::Target link;  // net, serial or usb; the password resolved from its source
    std::string zone;  // IANA name
    Millis interval{std::chrono::minutes(5)};
    std::optional<Millis> watch;  // near-live: the record counter read at this pace
    bool erase = false;
    std::vector<cli::LogKind> logs{cli::LogKind::General};
    std::optional<Millis> syncClockOver;  // set the clock when it drifts further
    Millis retryInitial{std::chrono::seconds(10)};
    Millis retryMax{std::chrono::minutes(10)};
    int line = 0;  // where the file names it, for messages
};

struct WebhookConfig {
    std::string url;
    int batch = 500;
    Millis timeout{std::chrono::seconds(10)};
    Millis retryInitial{std::chrono::seconds(1)};
    Millis retryMax{std::chrono::minutes(5)};
};

struct FleetConfig {
    std::string file;
    std::string store;                         // a SQLite path, or postgresql://...
    std::optional<std::string> storePassword;  // PostgreSQL only, from its source
    int pool = 64;
    Millis lease{std::chrono::seconds(30)};
    std::string collector;  // this collector's name in the store's leases
    std::vector<TerminalConfig> terminals;
    std::vector<WebhookConfig> webhooks;
    HttpConfig http;  // [http]: the API, metrics and status page

    bool Postgres() const;
};

// Throws ConfigError("FILE:LINE: reason").
FleetConfig LoadConfig(const std::string& path);
// The same, from text (the file name serves only for messages).
FleetConfig ParseConfig(const std::string& text, const std::string& file);

// "500ms", "10s", "5m", "1h", "1h30m"; nothing for text that is no duration.
std::optional<Millis> ParseDuration(const std::string& text);
// The host's IANA zone: TZ, else /etc/localtime, else UTC.
std::string HostZone();
// A URL fit for a log: no user, password or query.
std::string RedactUrl(const std::string& url);

}  // namespace qzr::fleet
