/*
 * Delivers stored records to one webhook URL as JSON POSTs, from a thread that lives as long as
 * the object. Each round takes or keeps the URL's lease, reads a batch after the stored cursor,
 * posts it and moves the cursor once the receiver answers 2xx. Because the cursor moves after the
 * POST, a failure between the two can send the same records again. Failed posts back off, and the
 * destructor wakes and joins the thread.
 */
#include "webhook.h"

#include <algorithm>

#include <curl/curl.h>
#include <fmt/format.h>

namespace qzr::fleet {
namespace {

// Claims the whole chunk as consumed; a smaller count would make curl fail the transfer.
size_t Discard(char*, size_t size, size_t count, void*) { return size * count; }

}  // namespace

WebhookSender::WebhookSender(const WebhookConfig& config, FleetStore& store, std::string holder, Millis lease,
                             EventLog& log)
    : config_(config), store_(store), holder_(std::move(holder)), lease_(lease), log_(log) {
    thread_ = std::thread([this] { Run(); });
}

WebhookSender::~WebhookSender() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        stop_ = true;
    }
    wake_.notify_all();
    // A POST under way is not interrupted, so this can wait until the request ends or times out.
    thread_.join();
}

// Returns false once stop is set, even for a zero wait, because the predicate is tested before
// waiting.
bool WebhookSender::Sleep(Millis ms) {
    std::unique_lock<std::mutex> guard(lock_);
    return !wake_.wait_for(guard, ms, [&] { return stop_; });
}

// Returns the HTTP status, or 0 with `error` filled when no response was completed. An HTTP error
// such as 500 leaves `error` empty.
long WebhookSender::Post(const std::string& body, std::string& error) {
    CURL* curl = curl_easy_init();
    if (!curl) {
        error = "no memory for a request";
        return 0;
    }
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    // The URL is data: only http and https, no redirects to elsewhere.
    curl_easy_setopt(curl, CURLOPT_URL, config_.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps curl from using signals for timeouts, which is needed as this runs on a thread of its
    // own.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    // curl keeps only the pointer, so `body` must outlive the transfer.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(config_.timeout.count()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Discard);
    const CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    if (rc == CURLE_OK)
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    else
        error = curl_easy_strerror(rc);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return status;
}

void WebhookSender::Run() {
    const std::string leaseName = "webhook " + config_.url;
    const std::string shown = RedactUrl(config_.url);
    int64_t failures = 0;
    while (true) {
        Millis wait(500);
        try {
            const LeaseAnswer lease = store_.TryLease(leaseName, holder_, lease_.count(), false);
            // Another holder is sending; try again when its lease may be free.
            if (!lease.taken) {
                wait = Millis(lease.retryInMs);
            } else {
                const int64_t cursor = store_.Cursor(config_.url);
                const std::vector<StoredRecord> records = store_.RecordsAfter(cursor, config_.batch);
                if (!records.empty()) {
                    std::string body = "{\"records\":[";
                    for (size_t i = 0; i < records.size(); ++i) body += (i ? "," : "") + records[i].Json();
                    body += "]}";
                    std::string error;
                    const long status = Post(body, error);
                    if (status >= 200 && status < 300) {
                        store_.SetCursor(config_.url, holder_, records.back().id);
                        log_.Write("webhook_sent", {{"url", shown},
                                                    {"records", static_cast<int64_t>(records.size())},
                                                    {"last_id", records.back().id}});
                        failures = 0;
                        // No pause after a delivery, so a backlog drains batch by batch.
                        wait = Millis(0);
                    } else {
                        ++failures;
                        // The wait doubles per failure up to retryMax: with retryInitial at 500
                        // ms, the fourth failure in a row shifts by 3 and gives 4000 ms. The cap
                        // of 20 bounds the shift however long the receiver is down.
                        const int64_t shift = std::min<int64_t>(failures - 1, 20);
                        wait = std::min(config_.retryMax, config_.retryInitial * (int64_t{1} << shift));
                        log_.Write("webhook_failed", {{"url", shown},
                                                      {"status", static_cast<int64_t>(status)},
                                                      {"error", error.empty() ? fmt::format("HTTP {}", status) : error},
                                                      {"failures", failures},
                                                      {"retry_in_ms", static_cast<int64_t>(wait.count())}});
                    }
                }
            }
        } catch (const StoreError& e) {
            log_.Write("store_error", {{"url", shown}, {"error", std::string(e.what())}});
            wait = Millis(1000);
        }
        if (!Sleep(wait)) break;
    }
    try {
        // Lets another sender take over without waiting for the lease to expire.
        store_.ReleaseLease(leaseName, holder_);
    } catch (const StoreError&) {
    }
}

}  // namespace qzr::fleet
