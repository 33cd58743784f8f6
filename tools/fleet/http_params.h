// The small pieces of the HTTP API that stand on their own: its cursors,
// its times, its token check, its rate limit and what it keeps out of its
// answers.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace qzr::fleet {

// Opaque to callers: the id of the last record a page held.
std::string EncodeCursor(int64_t lastId);
std::optional<int64_t> DecodeCursor(const std::string& cursor);

// An ISO 8601 date and time with an offset ("Z", "+02:00", "-0530"),
// seconds and fractions optional, as UTC text in the store's form
// "2024-05-07T06:00:00Z"; nothing when it is not one.
std::optional<std::string> UtcFromIso(const std::string& text);

// Whether the presented token is the expected one, in a time that depends
// on neither where they differ nor the expected token's length.
bool SameToken(const std::string& expected, const std::string& presented);

// A token bucket per client: `perMinute` requests a minute, up to a tenth
// of that at once (at least 5). Idle clients are forgotten.
class RateLimiter {
public:
    using Clock = std::chrono::steady_clock;
    explicit RateLimiter(int perMinute);
    // False, with the seconds to wait, when the client is over its rate.
    bool Allow(const std::string& client, Clock::time_point now, int& retryAfterSeconds);

private:
    struct Bucket {
        double tokens;
        Clock::time_point at;
    };
    double rate_;  // tokens a second
    double burst_;
    std::mutex lock_;
    std::map<std::string, Bucket> buckets_;
};

// Text from the store or the engine fit for an answer: file paths, URLs
// with credentials and the given secrets replaced.
std::string Scrub(const std::string& text, const std::vector<std::string>& secrets);

}  // namespace qzr::fleet
