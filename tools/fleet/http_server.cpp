/*
 * Serves the collector's JSON API, metrics, status page and server-sent events from one httplib
 * server. Guard runs ahead of the routes and may answer by itself; the handlers then check
 * parameters, query the store and reply. Collect results enter through Collected and Failed, which
 * update the metrics and queue a status event in the Hub, while a poller thread watches the store
 * for new records. Both raise the Hub's generation and so wake the event streams, each of which
 * occupies a worker thread in Pump. Start binds before it launches the threads; Stop wakes the
 * streams before it joins them.
 */
#include "http_server.h"

#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <set>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "http_metrics.h"
#include "http_page.h"
#include "http_params.h"
#include "http_queries.h"
#include "zone.h"

namespace qzr::fleet {
namespace {

using Json = nlohmann::ordered_json;

constexpr int kMaxLimit = 1000;
constexpr int kDefaultLimit = 100;
// Status events kept for streams that lag; one that falls further behind than this misses the
// oldest.
constexpr size_t kStatusBacklog = 1024;
constexpr size_t kMaxBody = 16 * 1024;
// A stream is ended after this long; the browser comes back with its
// Last-Event-ID and misses nothing.
constexpr auto kStreamLifetime = std::chrono::minutes(30);
constexpr auto kHeartbeat = std::chrono::seconds(15);
// Records written by other collectors sharing the store show up within this.
constexpr auto kStorePoll = std::chrono::seconds(1);

// Invalid UTF-8 in a message or a name is replaced instead of making dump throw. The output has no
// line breaks, which the one-line "data:" field of an event depends on.
std::string Dump(const Json& j) { return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); }

void Reply(httplib::Response& res, int status, const Json& body) {
    res.status = status;
    res.set_header("Cache-Control", "no-store");
    res.set_content(Dump(body) + "\n", "application/json");
}

void Refuse(httplib::Response& res, int status, const std::string& reason) {
    Reply(res, status, Json{{"error", reason}});
}

// Online: the last collect succeeded. Failing: the last attempt failed.
// Backing off: two or more failed in a row, so the wait before the next
// grows each time (up to retry_max). Pending: not collected yet.
const char* State(const TerminalStatus& s) {
    if (s.consecutiveFailures >= 2) return "backing_off";
    if (s.consecutiveFailures == 1) return "failing";
    return s.lastSuccess ? "online" : "pending";
}

std::string Iso(int64_t epochMs) { return UtcFromEpochMillis(epochMs); }

// What the handlers, the streams and the poller share, all of it guarded by `lock`. `generation`
// rises with any news and is what streams wait on; `statusSeq` numbers status events alone, so a
// stream can tell which ones it has already sent.
struct Hub {
    std::mutex lock;
    std::condition_variable changed;
    uint64_t generation = 0;
    uint64_t statusSeq = 0;
    std::deque<std::pair<uint64_t, std::string>> statusEvents;  // the latest, by sequence
    int64_t lastRecordId = 0;
    int streams = 0;
    bool stopping = false;
};

}  // namespace

struct HttpService::Impl {
    Impl(const FleetConfig& c, FleetStore& s, CollectorControl& k, EventLog& l)
        : config(c), store(s), control(k), log(l), limiter(c.http.requestsPerMinute) {
        // The map points into config.terminals, so the configuration must outlive this object and
        // its list must not change.
        for (const TerminalConfig& t : config.terminals) byName[t.name] = &t;
        // File locations are listed beside the token and password so that Clean also removes them
        // where the path pattern in Scrub would not match, such as a relative name.
        secrets = {config.http.token, config.http.tokenFile, config.store, config.file};
        if (config.storePassword) secrets.push_back(*config.storePassword);
    }

    const FleetConfig& config;
    FleetStore& store;
    CollectorControl& control;
    EventLog& log;
    FleetMetrics metrics;
    RateLimiter limiter;
    std::map<std::string, const TerminalConfig*> byName;
    std::vector<std::string> secrets;
    Hub hub;
    httplib::Server server;
    std::thread listener, poller;
    int port = 0;
    bool started = false;

    std::string Clean(const std::string& text) const { return Scrub(text, secrets); }

    // Needs no query of its own, so the terminal replies and the live status events can share it
    // and have the same fields.
    Json StatusJson(const TerminalConfig& c, const TerminalStatus& s) const {
        Json j;
        j["name"] = c.name;
        Json link;
        if (!c.link.net.empty()) {
            link["kind"] = "net";
            link["address"] = c.link.net;
        } else {
            // A device path is a file path: only its kind is told.
            link["kind"] = c.link.usbSet ? "usb" : "serial";
        }
        j["link"] = link;
        j["machine"] = c.link.machine;
        j["time_zone"] = c.zone;
        j["state"] = State(s);
        j["last_success"] = s.lastSuccess ? Json(*s.lastSuccess) : Json(nullptr);
        // The code decides whether there is an error at all; a message without a code is not
        // shown.
        if (s.lastErrorCode)
            j["last_error"] = Json{{"code", *s.lastErrorCode}, {"message", Clean(s.lastError.value_or(""))}};
        else
            j["last_error"] = nullptr;
        j["consecutive_failures"] = s.consecutiveFailures;
        j["next_attempt"] = s.nextAttemptMs > 0 ? Json(Iso(s.nextAttemptMs)) : Json(nullptr);
        j["drift_seconds"] = s.driftSeconds ? Json(*s.driftSeconds) : Json(nullptr);
        j["records_on_terminal"] = s.recordsOnTerminal ? Json(*s.recordsOnTerminal) : Json(nullptr);
        // Both durations are counted in milliseconds. The interval is cut to whole seconds, while
        // the watch period keeps its fraction: 1500 gives 1 here and 1.5 below.
        j["interval_seconds"] = c.interval.count() / 1000;
        j["watch_seconds"] = c.watch ? Json(c.watch->count() / 1000.0) : Json(nullptr);
        return j;
    }

    Json TerminalJson(const TerminalConfig& c, const TerminalStatus& s, const TerminalCounts& n) const {
        Json j = StatusJson(c, s);
        j["records_stored"] = n.stored;
        j["records_today"] = n.today;
        j["punches_per_hour"] = n.perHour;
        return j;
    }

    // ---- parameters ----

    // The parameters a path takes; anything else is a caller's mistake.
    static bool OnlyParams(const httplib::Request& req, httplib::Response& res, const std::set<std::string>& allowed) {
        std::set<std::string> seen;
        for (const auto& [key, value] : req.params) {
            if (!allowed.count(key)) {
                Refuse(res, 400, fmt::format("unknown parameter '{}'", key));
                return false;
            }
            // The parameters are a multimap, so a repeated one shows up as a second entry with the
            // same key. Refusing it avoids silently picking one of the two values.
            if (!seen.insert(key).second) {
                Refuse(res, 400, fmt::format("parameter '{}' given twice", key));
                return false;
            }
        }
        return true;
    }

    // ---- handlers ----

    void Terminals(const httplib::Request& req, httplib::Response& res) {
        if (!OnlyParams(req, res, {})) return;
        const auto status = AllStatus(store);
        const auto counts = CountRecords(store, config.terminals, std::chrono::system_clock::now());
        Json list = Json::array();
        for (const TerminalConfig& t : config.terminals) {
            auto s = status.find(t.name);
            // A terminal with no status row yet gets a default status, which State reports as
            // "pending".
            list.push_back(TerminalJson(t, s == status.end() ? TerminalStatus{} : s->second, counts.at(t.name)));
        }
        Reply(res, 200, Json{{"terminals", list}, {"now", UtcNow()}});
    }

    void Terminal(const httplib::Request& req, httplib::Response& res) {
        if (!OnlyParams(req, res, {})) return;
        auto it = byName.find(req.matches[1]);
        if (it == byName.end()) return Refuse(res, 404, "no terminal of that name");
        const TerminalConfig& t = *it->second;
        // A list of one terminal fills just that terminal's entry; the counting queries still
        // group over the others, whose rows are skipped.
        const auto counts = CountRecords(store, {t}, std::chrono::system_clock::now());
        Reply(res, 200, TerminalJson(t, store.Status(t.name).value_or(TerminalStatus{}), counts.at(t.name)));
    }

    void CollectNow(const httplib::Request& req, httplib::Response& res) {
        if (!OnlyParams(req, res, {})) return;
        const std::string name = req.matches[1];
        // The configuration is asked first, then the control, which can still turn the name down;
        // the caller gets the same 404 for both.
        if (!byName.count(name) || !control.CollectNow(name)) return Refuse(res, 404, "no terminal of that name");
        log.Write("collect_requested", {{"terminal", name}, {"client", req.remote_addr}});
        // 202, not 200, because the collect has only been queued when this reply goes out.
        Reply(res, 202, Json{{"terminal", name}, {"collect", "queued"}});
    }

    void Records(const httplib::Request& req, httplib::Response& res) {
        if (!OnlyParams(req, res, {"terminal", "log", "since", "until", "cursor", "limit"})) return;
        RecordFilter f;
        f.limit = kDefaultLimit;
        // Not checked against the configuration: a name without records gives an empty page, not a
        // 404.
        if (req.has_param("terminal")) f.terminal = req.get_param_value("terminal");
        if (req.has_param("log")) {
            f.log = req.get_param_value("log");
            if (*f.log != "attendance" && *f.log != "management")
                return Refuse(res, 400, "log must be attendance or management");
        }
        for (const char* key : {"since", "until"}) {
            if (!req.has_param(key)) continue;
            const std::optional<std::string> utc = UtcFromIso(req.get_param_value(key));
            if (!utc)
                return Refuse(res, 400,
                              fmt::format("{} must be an ISO 8601 time with an offset, such as "
                                          "2024-05-07T08:00:00+02:00 or 2024-05-07T06:00:00Z",
                                          key));
            (std::string(key) == "since" ? f.sinceUtc : f.untilUtc) = utc;
        }
        if (req.has_param("cursor")) {
            const std::optional<int64_t> after = DecodeCursor(req.get_param_value("cursor"));
            if (!after) return Refuse(res, 400, "cursor is not one this service gave");
            f.afterId = *after;
        }
        if (req.has_param("limit")) {
            const std::string text = req.get_param_value("limit");
            // At most four digits keeps stoi within range, and the digit check rules out signs and
            // spaces; "0" and "1001" then fail on the bounds.
            if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos ||
                std::stoi(text) < 1 || std::stoi(text) > kMaxLimit)
                return Refuse(res, 400, fmt::format("limit must be a whole number from 1 to {}", kMaxLimit));
            f.limit = std::stoi(text);
        }
        bool more = false;
        const std::vector<StoredRecord> found = FindRecords(store, f, more);
        // Records come as the store wrote them, one JSON text each.
        std::string body = "{\"records\":[";
        for (size_t i = 0; i < found.size(); ++i) body += (i ? "," : "") + found[i].Json();
        // An empty page hands back the position it was asked for, so a caller that has caught up
        // can keep polling with next_cursor and neither skip nor repeat records.
        const int64_t last = found.empty() ? f.afterId : found.back().id;
        body += fmt::format("],\"next_cursor\":\"{}\",\"more\":{}}}\n", EncodeCursor(last), more ? "true" : "false");
        res.status = 200;
        res.set_header("Cache-Control", "no-store");
        res.set_content(body, "application/json");
    }

    void Metrics(const httplib::Request& req, httplib::Response& res) {
        if (!OnlyParams(req, res, {})) return;
        const auto status = AllStatus(store);
        std::vector<FleetMetrics::Terminal> terminals;
        for (const TerminalConfig& t : config.terminals) {
            auto s = status.find(t.name);
            terminals.push_back({t.name, s == status.end() ? TerminalStatus{} : s->second});
        }
        // Copied out under the lock, so that rendering and the calls into the control and the
        // store run without holding up the streams.
        int streams = 0;
        {
            std::lock_guard<std::mutex> guard(hub.lock);
            streams = hub.streams;
        }
        res.status = 200;
        res.set_content(
            metrics.Render(terminals, control.BusyWorkers(), control.Workers(), store.QueuedWrites(), streams),
            "text/plain; version=0.0.4; charset=utf-8");
    }

    // Outside the paths that Guard asks a token for, though still rate limited. The query makes
    // the answer depend on the store and not just on this process being up.
    void Health(const httplib::Request&, httplib::Response& res) {
        try {
            store.Query("SELECT 1");
            Reply(res, 200, Json{{"status", "ok"}});
        } catch (const StoreError&) {
            Reply(res, 503, Json{{"status", "store unavailable"}});
        }
    }

    void Page(const httplib::Request& req, httplib::Response& res) {
        const PageAsset* asset = FindPageAsset(req.path);
        if (!asset) return Refuse(res, 404, "no such page");
        res.status = 200;
        res.set_header("Content-Security-Policy",
                       "default-src 'self'; img-src 'self' data:; object-src 'none'; base-uri 'none'; "
                       "frame-ancestors 'none'; form-action 'self'");
        // A browser may keep the file but has to revalidate it before use, so a new binary's page
        // is picked up.
        res.set_header("Cache-Control", "no-cache");
        res.set_content(reinterpret_cast<const char*>(asset->data), asset->size, asset->type);
    }

    // ---- events ----

    struct Stream {
        Impl& impl;
        int64_t lastId;
        uint64_t statusSeen;
        uint64_t generationSeen;
        bool first = true;
        std::chrono::steady_clock::time_point opened = std::chrono::steady_clock::now();
        ~Stream() {
            std::lock_guard<std::mutex> guard(impl.hub.lock);
            --impl.hub.streams;
        }
    };

    void Events(const httplib::Request& req, httplib::Response& res) {
        if (!OnlyParams(req, res, {"cursor"})) return;
        // Where to begin: after the last record the caller saw, else now.
        std::optional<int64_t> after;
        if (req.has_param("cursor")) {
            after = DecodeCursor(req.get_param_value("cursor"));
            if (!after) return Refuse(res, 400, "cursor is not one this service gave");
        } else if (req.has_header("Last-Event-ID")) {
            const std::string id = req.get_header_value("Last-Event-ID");
            // Eighteen digits always fit in an int64_t, so stoll cannot overflow.
            if (id.empty() || id.size() > 18 || id.find_first_not_of("0123456789") != std::string::npos)
                return Refuse(res, 400, "Last-Event-ID must be a record id this service sent");
            after = std::stoll(id);
        }
        if (!after) after = store.LastRecordId();
        // Declared outside the locked block, so that if this is the last reference, it is released
        // after the lock.
        std::shared_ptr<Stream> stream;
        {
            std::lock_guard<std::mutex> guard(hub.lock);
            if (hub.stopping) return Refuse(res, 503, "the service is stopping");
            if (hub.streams >= config.http.eventStreams) {
                res.set_header("Retry-After", "10");
                return Refuse(res, 503, "too many event streams are open; try again later");
            }
            ++hub.streams;
            // Starting from the current statusSeq means that earlier status changes are not
            // replayed; a new stream gets only those that follow.
            stream = std::shared_ptr<Stream>(new Stream{*this, *after, hub.statusSeq, hub.generation});
        }
        res.status = 200;
        res.set_header("Cache-Control", "no-store");
        // Tells nginx not to buffer the response, which would hold events back.
        res.set_header("X-Accel-Buffering", "no");
        // The lambda's copy keeps the Stream alive after this handler returns. httplib calls it
        // again and again until it reports done or returns false.
        res.set_chunked_content_provider("text/event-stream", [stream](size_t, httplib::DataSink& sink) {
            return stream->impl.Pump(*stream, sink);
        });
    }

    // One turn of a stream: wait for news (or the heartbeat), then send
    // the status changes and every record after the last one sent.
    bool Pump(Stream& s, httplib::DataSink& sink) {
        std::vector<std::string> statuses;
        {
            std::unique_lock<std::mutex> guard(hub.lock);
            // The first turn does not wait, so records missed since the cursor go out at once.
            if (!s.first)
                hub.changed.wait_for(guard, kHeartbeat,
                                     [&] { return hub.stopping || hub.generation != s.generationSeen; });
            if (hub.stopping || std::chrono::steady_clock::now() - s.opened > kStreamLifetime) {
                // Ending the response can write to the socket, so the lock is released first.
                guard.unlock();
                sink.done();
                return true;
            }
            // Noted before the store is read: a record that arrives during the read raises the
            // generation again, and the next wait returns at once instead of sleeping through it.
            s.generationSeen = hub.generation;
            for (const auto& [seq, event] : hub.statusEvents)
                if (seq > s.statusSeen) statuses.push_back(event);
            s.statusSeen = hub.statusSeq;
        }
        std::string out;
        // Asks the browser to wait two seconds before it reconnects; sent once per stream.
        if (s.first) out += "retry: 2000\n\n";
        s.first = false;
        for (const std::string& e : statuses) out += "event: status\ndata: " + e + "\n\n";
        try {
            for (;;) {
                const std::vector<StoredRecord> batch = store.RecordsAfter(s.lastId, 200);
                for (const StoredRecord& r : batch) {
                    out += fmt::format("id: {}\nevent: record\ndata: {}\n\n", r.id, r.Json());
                    // Advanced as each record is added to `out`. If a later batch fails, those
                    // already added are still sent below, and the next turn does not repeat them.
                    s.lastId = r.id;
                }
                // A short batch means the stream has caught up. With 450 records waiting, two
                // batches of 200 are written here and the last 50 go out with the final write.
                if (batch.size() < 200) break;
                // A failed write means the client is gone; returning false makes httplib drop the
                // stream.
                if (!sink.write(out.data(), out.size())) return false;
                out.clear();
            }
        } catch (const StoreError&) {
            // Told as a comment; the next turn tries again.
            out += ": the store is unavailable\n\n";
        }
        // Something is written on every turn, so a closed connection is noticed within about one
        // heartbeat even when there is no news.
        if (out.empty()) out = ": keep-alive\n\n";
        return sink.write(out.data(), out.size());
    }

    void Notify(const std::string& terminal, const TerminalStatus& status) {
        auto it = byName.find(terminal);
        if (it == byName.end()) return;
        // Built before the lock is taken, so formatting does not hold up the streams.
        const std::string event = Dump(StatusJson(*it->second, status));
        {
            std::lock_guard<std::mutex> guard(hub.lock);
            // Numbering and appending happen under one lock, which keeps the queue in sequence
            // order. The first event gets 1, so a stream opened at 0 still sees it.
            hub.statusEvents.emplace_back(++hub.statusSeq, event);
            while (hub.statusEvents.size() > kStatusBacklog) hub.statusEvents.pop_front();
            ++hub.generation;
        }
        hub.changed.notify_all();
    }

    // Watches the store for records any collector wrote.
    void Poll() {
        std::unique_lock<std::mutex> guard(hub.lock);
        while (!hub.stopping) {
            guard.unlock();
            // Stays -1 when the store fails; that is never above lastRecordId, so a failed poll
            // counts as no news.
            int64_t last = -1;
            try {
                last = store.LastRecordId();
            } catch (const StoreError&) {
            }
            guard.lock();
            if (last > hub.lastRecordId) {
                hub.lastRecordId = last;
                ++hub.generation;
                hub.changed.notify_all();
            }
            // There is no predicate: a status change also wakes the poller and merely makes it
            // look at the store sooner. `stopping` is tested again at the top with the lock held.
            hub.changed.wait_for(guard, kStorePoll);
        }
    }

    // ---- the server ----

    // Rate, then the token, before any route.
    httplib::Server::HandlerResponse Guard(const httplib::Request& req, httplib::Response& res) {
        int wait = 0;
        // Counted before the token is checked, so requests with a wrong token use up the address's
        // allowance too.
        if (!limiter.Allow(req.remote_addr, RateLimiter::Clock::now(), wait)) {
            res.set_header("Retry-After", std::to_string(wait));
            Refuse(res, 429, "too many requests from this address; slow down");
            return httplib::Server::HandlerResponse::Handled;
        }
        // "/api/" is matched as a prefix, so an unknown path below it needs the token before it
        // can get a 404, while "/apix" is not covered.
        const bool guarded = req.path == "/api" || req.path.rfind("/api/", 0) == 0 || req.path == "/metrics";
        if (!guarded) return httplib::Server::HandlerResponse::Unhandled;
        const std::string auth = req.get_header_value("Authorization");
        const std::string scheme = "Bearer ";
        // Strictly longer than the scheme, so a header that ends after "Bearer " counts as having
        // no token.
        const bool bearer = auth.size() > scheme.size() && auth.compare(0, scheme.size(), scheme) == 0;
        if (!bearer || !SameToken(config.http.token, auth.substr(scheme.size()))) {
            res.set_header("WWW-Authenticate", "Bearer realm=\"qzr\"");
            Refuse(res, 401, bearer ? "wrong token" : "an Authorization: Bearer <token> header is needed");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    }

    void Routes() {
        auto bind = [this](void (Impl::*handler)(const httplib::Request&, httplib::Response&)) {
            return [this, handler](const httplib::Request& req, httplib::Response& res) { (this->*handler)(req, res); };
        };
        server.Get("/api/terminals", bind(&Impl::Terminals));
        server.Get(R"(/api/terminals/(.+))", bind(&Impl::Terminal));
        // The pattern (.+) above would match "x/collect" as well, but that route answers GET and
        // this one POST, so they do not compete.
        server.Post(R"(/api/terminals/(.+)/collect)", bind(&Impl::CollectNow));
        server.Get("/api/records", bind(&Impl::Records));
        server.Get("/api/events", bind(&Impl::Events));
        server.Get("/metrics", bind(&Impl::Metrics));
        server.Get("/healthz", bind(&Impl::Health));
        server.Get(R"(/|/[a-z]+\.(?:js|css|svg))", bind(&Impl::Page));
        server.set_pre_routing_handler(
            [this](const httplib::Request& req, httplib::Response& res) { return Guard(req, res); });
        // Everything that failed without a body of its own (an unknown
        // path, a request the server could not read) still answers JSON.
        server.set_error_handler(
            httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
                // Refusals made by the handlers already have a body and are left as they are.
                if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
                const char* reason = res.status == 404   ? "no such path"
                                     : res.status == 413 ? "the request is too large"
                                     : res.status == 414 ? "the request line is too long"
                                                         : "the request could not be read";
                Refuse(res, res.status, reason);
                return httplib::Server::HandlerResponse::Handled;
            }));
        server.set_exception_handler(
            [this](const httplib::Request& req, httplib::Response& res, std::exception_ptr ep) {
                std::string what = "unknown";
                try {
                    std::rethrow_exception(ep);
                } catch (const std::exception& e) {
                    what = e.what();
                } catch (...) {
                }
                // The exception's text goes to the log alone; the caller gets a fixed sentence,
                // since the text has not been through Clean.
                log.Write("http_error", {{"path", req.path}, {"error", what}});
                Refuse(res, 503, "the store could not answer; try again");
            });
        server.set_logger(
            [this](const httplib::Request&, const httplib::Response& res) { metrics.Request(res.status); });
        server.set_default_headers({{"X-Content-Type-Options", "nosniff"}, {"Referrer-Policy", "no-referrer"}});
        // Bounded requests: size, and time to send them and to take answers.
        server.set_payload_max_length(kMaxBody);
        server.set_read_timeout(5, 0);
        server.set_write_timeout(5, 0);
        // Under httplib an idle kept-alive connection also occupies a worker thread, so it is let
        // go quickly.
        server.set_keep_alive_timeout(3);
        server.set_keep_alive_max_count(100);
        server.set_idle_interval(0, 200000);
        // Each open event stream holds a thread; the others answer the rest.
        const size_t threads = static_cast<size_t>(config.http.eventStreams) + 8;
        server.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    }
};

HttpService::HttpService(const FleetConfig& config, FleetStore& store, CollectorControl& control, EventLog& log)
    : impl_(std::make_unique<Impl>(config, store, control, log)) {
    // Set at construction, so store calls made before Start are timed as well.
    impl_->store.ObserveLatency([m = &impl_->metrics](double seconds) { m->StoreLatency(seconds); });
}

HttpService::~HttpService() { Stop(); }

bool HttpService::Start() {
    Impl& i = *impl_;
    i.Routes();
    const HttpConfig& h = i.config.http;
    // The brackets are for the log alone, where "::1" has to read "[::1]:8080"; binding takes the
    // host as configured.
    const std::string address = h.host.find(':') != std::string::npos ? "[" + h.host + "]" : h.host;
    // Port 0 lets the system choose, and the chosen port is what gets logged. Binding here, not in
    // the listener thread, lets Start report a failure to its caller.
    i.port = h.port == 0 ? i.server.bind_to_any_port(h.host) : (i.server.bind_to_port(h.host, h.port) ? h.port : -1);
    if (i.port <= 0) {
        i.log.Write("http_error", {{"error", fmt::format("cannot listen on {}:{}", address, h.port)}});
        return false;
    }
    try {
        // Makes the poller start from the present. If this fails the value stays 0, and the first
        // good poll merely wakes streams, which read from their own positions.
        i.hub.lastRecordId = i.store.LastRecordId();
    } catch (const StoreError&) {
    }
    i.started = true;
    i.listener = std::thread([&i] { i.server.listen_after_bind(); });
    i.poller = std::thread([&i] { i.Poll(); });
    i.log.Write("http_listening", {{"address", fmt::format("{}:{}", address, i.port)}});
    return true;
}

void HttpService::Stop() {
    Impl& i = *impl_;
    // Makes a second call do nothing, as when the destructor runs after an explicit Stop, and
    // covers a service that never started.
    if (!i.started) return;
    i.started = false;
    {
        std::lock_guard<std::mutex> guard(i.hub.lock);
        // Set and announced before the server stops: streams waiting in Pump would otherwise keep
        // their worker threads, and the join below, until the next heartbeat.
        i.hub.stopping = true;
    }
    i.hub.changed.notify_all();
    i.server.stop();
    i.listener.join();
    i.poller.join();
    i.store.ObserveLatency(nullptr);
}

void HttpService::Collected(const std::string& terminal, const TerminalStatus& status, int64_t added,
                            int64_t elapsedMs) {
    impl_->metrics.Collected(terminal, added, elapsedMs);
    // Reaches only the streams open now; a stream opened later starts past this event.
    impl_->Notify(terminal, status);
}

void HttpService::Failed(const std::string& terminal, const TerminalStatus& status, const std::string& code,
                         int64_t elapsedMs) {
    impl_->metrics.Failed(terminal, code, elapsedMs);
    impl_->Notify(terminal, status);
}

}  // namespace qzr::fleet
