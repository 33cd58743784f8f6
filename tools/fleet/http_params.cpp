/*
 * Checks and converts the text that crosses the HTTP boundary: record ids to and from checksummed
 * cursors, ISO times to UTC, tokens compared by digest, and outgoing messages stripped of secrets
 * and paths. Malformed cursors and times come back as nullopt rather than as an exception, so
 * callers can word their own refusal. The functions keep nothing between calls but their regexes,
 * built on first use; RateLimiter alone holds state, a map of buckets behind its own mutex.
 */
#include "http_params.h"

#include <openssl/crypto.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <regex>

#include <date/date.h>
#include <fmt/format.h>

namespace qzr::fleet {
namespace {

const char kCursorPrefix[] = "r1.";

std::string HexOf(uint64_t v) { return fmt::format("{:x}", v); }

// A fixed-size digest of each, compared in constant time: neither the
// position of the first difference nor the length shows in the time taken.
void Digest(const std::string& text, unsigned char out[SHA256_DIGEST_LENGTH]) {
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), out);
}

}  // namespace

std::string EncodeCursor(int64_t lastId) {
    // Obfuscated lightly so that callers treat it as opaque, and checked on
    // the way back in.
    const uint64_t v = static_cast<uint64_t>(lastId) ^ 0x5a17c0ffee5eedULL;
    // Id 1 gives the body "5a17c0ffee5eec". The sum is taken over these hex characters, not over
    // the number, so DecodeCursor has to run the same loop over the same text.
    const std::string body = HexOf(v);
    unsigned sum = 0;
    for (char c : body) sum = (sum * 31 + static_cast<unsigned char>(c)) & 0xffff;
    return kCursorPrefix + body + "." + fmt::format("{:04x}", sum);
}

std::optional<int64_t> DecodeCursor(const std::string& cursor) {
    const size_t prefix = sizeof kCursorPrefix - 1;
    // The shortest cursor is the prefix, one hex digit, a dot and four check digits: 3 + 6 = 9
    // characters.
    if (cursor.size() < prefix + 6 || cursor.size() > 40 || cursor.compare(0, prefix, kCursorPrefix) != 0)
        return std::nullopt;
    const size_t dot = cursor.rfind('.');
    // Without a second dot, rfind lands on the prefix's own dot at index 2, and this refuses it.
    if (dot <= prefix) return std::nullopt;
    const std::string body = cursor.substr(prefix, dot - prefix);
    const std::string check = cursor.substr(dot + 1);
    if (body.empty() || body.size() > 16 || check.size() != 4) return std::nullopt;
    if (body.find_first_not_of("0123456789abcdef") != std::string::npos) return std::nullopt;
    unsigned sum = 0;
    for (char c : body) sum = (sum * 31 + static_cast<unsigned char>(c)) & 0xffff;
    if (fmt::format("{:04x}", sum) != check) return std::nullopt;
    // At most 16 hex digits got this far, so stoull can neither throw nor overflow.
    const uint64_t v = std::stoull(body, nullptr, 16) ^ 0x5a17c0ffee5eedULL;
    if (v > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<int64_t>(v);
}

std::optional<std::string> UtcFromIso(const std::string& text) {
    static const std::regex form(
        R"(^(\d{4})-(\d{2})-(\d{2})[T ](\d{2}):(\d{2})(?::(\d{2})(?:\.\d{1,9})?)?(Z|z|[+-]\d{2}(?::?\d{2})?)$)");
    std::smatch m;
    if (text.size() > 64 || !std::regex_match(text, m, form)) return std::nullopt;
    const int year = std::stoi(m[1]), month = std::stoi(m[2]), day = std::stoi(m[3]);
    const int hour = std::stoi(m[4]), minute = std::stoi(m[5]), second = m[6].matched ? std::stoi(m[6]) : 0;
    const date::year_month_day ymd{date::year{year}, date::month{static_cast<unsigned>(month)},
                                   date::day{static_cast<unsigned>(day)}};
    // The regex settles only the digit counts. This refuses 30 February and hour 24, and also a
    // leap second written as 60.
    if (!ymd.ok() || hour > 23 || minute > 59 || second > 59) return std::nullopt;
    int offset = 0;
    const std::string zone = m[7];
    if (zone != "Z" && zone != "z") {
        const int sign = zone[0] == '-' ? -1 : 1;
        std::string digits;
        for (char c : zone.substr(1))
            if (c != ':') digits += c;
        const int oh = std::stoi(digits.substr(0, 2));
        const int om = digits.size() > 2 ? std::stoi(digits.substr(2)) : 0;
        if (oh > 23 || om > 59) return std::nullopt;
        offset = sign * (oh * 3600 + om * 60);
    }
    // Local time minus offset is UTC: 08:00 at +02:00 has offset 7200 and gives 06:00Z, while
    // -0530 has offset -19800 and moves the time later. Fractions were matched but not captured,
    // so they are dropped.
    const auto at = date::sys_days{ymd} + std::chrono::hours(hour) + std::chrono::minutes(minute) +
                    std::chrono::seconds(second) - std::chrono::seconds(offset);
    return date::format("%Y-%m-%dT%H:%M:%SZ", std::chrono::time_point_cast<std::chrono::seconds>(at));
}

bool SameToken(const std::string& expected, const std::string& presented) {
    unsigned char a[SHA256_DIGEST_LENGTH], b[SHA256_DIGEST_LENGTH];
    Digest(expected, a);
    Digest(presented, b);
    return CRYPTO_memcmp(a, b, sizeof a) == 0;
}

// At 120 a minute this is 2 tokens a second and a burst of 12; at 30 a minute the burst is held up
// at 5.
RateLimiter::RateLimiter(int perMinute) : rate_(perMinute / 60.0), burst_(std::max(5.0, perMinute / 10.0)) {}

bool RateLimiter::Allow(const std::string& client, Clock::time_point now, int& retryAfterSeconds) {
    std::lock_guard<std::mutex> guard(lock_);
    // Dropping a full bucket loses nothing, since a returning client starts with a full one
    // anyway.
    if (buckets_.size() > 10000) {
        // Forget the clients whose bucket has filled up again.
        for (auto it = buckets_.begin(); it != buckets_.end();) {
            const double full = it->second.tokens + std::chrono::duration<double>(now - it->second.at).count() * rate_;
            it = full >= burst_ ? buckets_.erase(it) : std::next(it);
        }
    }
    auto [it, fresh] = buckets_.try_emplace(client, Bucket{burst_, now});
    Bucket& b = it->second;
    if (!fresh) {
        b.tokens = std::min(burst_, b.tokens + std::chrono::duration<double>(now - b.at).count() * rate_);
        b.at = now;
    }
    if (b.tokens >= 1.0) {
        b.tokens -= 1.0;
        return true;
    }
    // Rounds the wait up to whole seconds: with 0.25 tokens at 0.5 a second, 1.5 + 0.999 is cut to
    // 2.
    retryAfterSeconds = std::max(1, static_cast<int>((1.0 - b.tokens) / rate_ + 0.999));
    return false;
}

std::string Scrub(const std::string& text, const std::vector<std::string>& secrets) {
    std::string out = text;
    for (const std::string& s : secrets) {
        // An empty string is found at every position, so the loop below would never end.
        if (s.empty()) continue;
        for (size_t at = out.find(s); at != std::string::npos; at = out.find(s, at)) out.replace(at, s.size(), "…");
    }
    // URLs lose their credentials and everything after the host; absolute
    // paths go whole.
    static const std::regex url(R"(([a-zA-Z][a-zA-Z0-9+.-]*://)(?:[^\s@/]*@)?([^\s/?#'"]*)[^\s'"]*)");
    out = std::regex_replace(out, url, "$1$2");
    static const std::regex path(R"((^|[\s'"(=,])(~?/[^/\s'"),:][^\s'"),:]*))");
    out = std::regex_replace(out, path, "$1(a path)");
    return out;
}

}  // namespace qzr::fleet
