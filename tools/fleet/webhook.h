// A webhook: batches of new records POSTed as JSON, {"records": [...]}, in
// the order of their ids. The cursor in the store moves on only after an
// answer of 2xx, so every record is sent at least once, also across
// restarts; one collector at a time sends (a lease named after the URL).
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "config.h"
#include "event_log.h"
#include "store.h"

namespace qzr::fleet {

class WebhookSender {
public:
    WebhookSender(const WebhookConfig& config, FleetStore& store, std::string holder, Millis lease, EventLog& log);
    ~WebhookSender();  // stops and joins
    WebhookSender(const WebhookSender&) = delete;
    WebhookSender& operator=(const WebhookSender&) = delete;

private:
    void Run();
    bool Sleep(Millis ms);  // false once stopping
    // The HTTP status, or 0 with `error` set.
    long Post(const std::string& body, std::string& error);

    WebhookConfig config_;
    FleetStore& store_;
    std::string holder_;
    Millis lease_;
    EventLog& log_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace qzr::fleet
