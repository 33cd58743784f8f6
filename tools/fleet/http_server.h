// The HTTP side of `qzr serve`: the JSON API under /api, Server-Sent Events
// at /api/events, Prometheus metrics at /metrics, /healthz and the status
// page at /. docs/http-api.md describes it.
#pragma once

#include <memory>

#include "config.h"
#include "event_log.h"
#include "http_hooks.h"
#include "store.h"

namespace qzr::fleet {

class HttpService : public CollectorEvents {
public:
    HttpService(const FleetConfig& config, FleetStore& store, CollectorControl& control, EventLog& log);
    ~HttpService() override;  // stops
    HttpService(const HttpService&) = delete;
    HttpService& operator=(const HttpService&) = delete;

    // Binds and serves on a thread of its own; false, logged, when it
    // cannot listen.
    bool Start();
    void Stop();

    void Collected(const std::string& terminal, const TerminalStatus& status, int64_t added,
                   int64_t elapsedMs) override;
    void Failed(const std::string& terminal, const TerminalStatus& status, const std::string& code,
                int64_t elapsedMs) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace qzr::fleet
