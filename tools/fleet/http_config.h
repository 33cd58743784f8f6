// The [http] table of the fleet file: where `qzr serve` answers its HTTP
// API, metrics and status page, and the token every caller must show.
#pragma once

#include <string>

namespace toml {
inline namespace v3 {
class node;
}
}  // namespace toml

namespace qzr::fleet {

struct HttpConfig {
    bool enabled = false;  // on when the table is there, unless enabled = false
    std::string host = "127.0.0.1";
    int port = 8080;    // 0: a free one, named in the http_listening log line
    std::string token;  // the content of token_file; never logged
    std::string tokenFile;
    int requestsPerMinute = 600;  // per client address
    int eventStreams = 16;        // open /api/events streams at once
};

// Throws ConfigError("FILE:LINE: reason"). Relative paths are taken from
// `directory`, the fleet file's.
HttpConfig ReadHttpConfig(const toml::node& table, const std::string& file, const std::string& directory);

// "HOST:PORT", "[IPv6]:PORT" or ":PORT" (loopback); false when it is not.
bool ParseListen(const std::string& text, std::string& host, int& port);

}  // namespace qzr::fleet
