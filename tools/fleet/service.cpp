/*
 * Runs the collecting service from start to stop. Serve opens the store, starts the HTTP side when
 * it is wanted and hands control to Service::Run, whose own thread becomes the scheduler. Due
 * terminals go through a queue to worker threads; a worker takes a lease in the store, reads the
 * terminal, writes its status and sets the next due time, which wakes the scheduler again. Another
 * thread renews leases until the workers have finished. Scheduling state is shared under one
 * mutex, and a terminal marked busy belongs to the worker that runs its job. StopSignals must
 * exist before the other threads start.
 */
#include "service.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <memory>
#include <ostream>
#include <random>
#include <set>
#include <thread>

#include <fmt/format.h>

#include "collect_engine.h"
#include "errors.h"
#include "http_hooks.h"
#include "http_server.h"
#include "qzrattend.h"
#include "session.h"
#include "store.h"
#include "webhook.h"
#include "zone.h"

namespace qzr::fleet {
namespace {

using Clock = std::chrono::steady_clock;

// SIGTERM and SIGINT are taken by one thread, so that no other thread is
// interrupted in a call to the library or the store.
class StopSignals {
public:
    // The mask is set before any thread is made, because new threads inherit it. A thread started
    // earlier could still take SIGTERM and end the process by the default action.
    StopSignals() {
        sigemptyset(&set_);
        sigaddset(&set_, SIGTERM);
        sigaddset(&set_, SIGINT);
        pthread_sigmask(SIG_BLOCK, &set_, &old_);
        // A file-size limit makes a write fail, as a full disk does, rather
        // than end the process.
        signal(SIGXFSZ, SIG_IGN);
        // The wait has a limit of 100 ms so that the loop sees done_ soon after the destructor
        // sets it. On a timeout sigtimedwait returns -1, which matches neither signal, and the
        // loop goes round again.
        thread_ = std::thread([this] {
            const timespec tick{0, 100 * 1000 * 1000};
            while (!done_) {
                const int got = sigtimedwait(&set_, nullptr, &tick);
                if (got == SIGTERM || got == SIGINT) {
                    signal_ = got;
                    // Under the lock, so that OnStop(nullptr) waits for it.
                    std::lock_guard<std::mutex> guard(lock_);
                    // The callback runs on the signal thread with lock_ held, so it must not call
                    // OnStop itself: the mutex is not recursive. A second signal runs the callback
                    // again, which therefore has to bear repetition.
                    if (onStop_) onStop_();
                }
            }
        });
    }
    ~StopSignals() {
        done_ = true;
        thread_.join();
        // A signal mask belongs to a thread, so this restores the right one when the object is
        // destroyed on the thread that built it, as in Serve.
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    // Replaces what a signal runs; once it returns, the old one is not
    // running and will not run.
    void OnStop(std::function<void()> f) {
        std::lock_guard<std::mutex> guard(lock_);
        onStop_ = std::move(f);
    }
    int Signal() const { return signal_; }

private:
    sigset_t set_, old_;
    std::atomic<bool> done_{false};
    std::atomic<int> signal_{0};
    std::mutex lock_;
    std::function<void()> onStop_;
    std::thread thread_;
};

// A collect cut short by the service's own stop: no fault of the terminal's.
class Stopping : public cli::Failure {
public:
    using cli::Failure::Failure;
};

// The service's side of a connection: it stops a collect at its next step
// once the service is stopping; what was downloaded is still committed.
class ServiceLink : public cli::Link {
public:
    ServiceLink(cli::Session& session, const std::atomic<bool>& stopping) : session_(session), stopping_(stopping) {}
    int32_t Slot() const override { return session_.Slot(); }
    const std::string& Name() const override { return session_.Name(); }
    void Reconnect() override { session_.Reconnect(); }
    std::shared_ptr<void> Disable(const std::string& why) override { return session_.Disable(why); }
    void CheckDeadline(const std::string& before, const std::string& after) const override {
        // No clock is read here: the flag alone decides. The exception leaves cli::Collect and
        // reaches RunJob, which logs it without counting a failure.
        if (stopping_)
            throw Stopping(
                fmt::format("the service is stopping: stopped before {}{}", before, after.empty() ? "" : ": " + after));
    }

private:
    cli::Session& session_;
    const std::atomic<bool>& stopping_;
};

// What the scheduler and a worker know of one terminal. While busy is set, session, lastCount and
// status are the worker's and are used without the lock; the times and flags that others read are
// written under Service::lock_.
struct Terminal {
    // Points into the configuration's vector, which must stay alive and unchanged for as long as
    // the service runs.
    const TerminalConfig* config = nullptr;
    Clock::time_point due;
    Clock::time_point watchDue;
    // Set when a job is queued and cleared after RunJob returns, so one terminal never has two
    // jobs at once.
    bool busy = false;
    // True after a failed attempt too. With the once option that means a terminal that failed is
    // not tried again, while one whose lease was refused still is.
    bool collectedOnce = false;
    bool failedLast = false;
    // Record counts after the last collect, General at index 0 and the other kind at 1. Empty
    // until a collect has filled them, and an empty value differs from any count, so the first
    // watch leads to a collect.
    std::optional<int64_t> lastCount[2];
    std::unique_ptr<cli::Session> session;  // kept between the watch's reads
    TerminalStatus status;
};

// A Watch compares record counts and goes on to a full collect, under the same lease, when one has
// changed.
enum class JobKind { Collect, Watch };

// Scheduler, worker pool and lease keeper in one object. It keeps references to the configuration,
// options, log and store, so these must outlive it.
class Service : public CollectorControl {
public:
    Service(const FleetConfig& config, const ServeOptions& options, EventLog& log, FleetStore& store)
        : config_(config), options_(options), log_(log), store_(store), random_(std::random_device{}()) {
        // One clock reading serves all terminals. The spread is a tenth of the interval, at most 2
        // s: an interval of 10 s gives a start within 1 s, one of 60 s would give 6 s and is cut
        // to 2 s.
        const Clock::time_point now = Clock::now();
        for (const TerminalConfig& t : config.terminals) {
            auto terminal = std::make_unique<Terminal>();
            terminal->config = &t;
            // The first round is spread a little, so that a thousand
            // terminals do not all connect in the same millisecond.
            terminal->due =
                options.once ? now : now + Jitter(std::min<Millis>(t.interval / 10, Millis(2000)), 0.0, 1.0);
            terminal->watchDue = terminal->due;
            terminals_.push_back(std::move(terminal));
        }
    }

    // The HTTP side's view; set before Run.
    void SetEvents(CollectorEvents* events) { events_ = events; }
    // Called from outside the scheduler's thread, so it just moves the due times and wakes the
    // scheduler. If a watch is running and finds no change, due stays in the past and a collect
    // follows at once; a running collect sets due anew when it ends. False means that no terminal
    // has this name.
    bool CollectNow(const std::string& name) override {
        {
            std::lock_guard<std::mutex> guard(lock_);
            auto found = std::find_if(terminals_.begin(), terminals_.end(),
                                      [&](const auto& t) { return t->config->name == name; });
            if (found == terminals_.end()) return false;
            // A collect already running counts as this one.
            (*found)->due = (*found)->watchDue = Clock::now();
        }
        wake_.notify_all();
        return true;
    }
    int BusyWorkers() const override { return running_; }
    // The same sum as in Run: a pool of 8 with 3 terminals gives 3 workers, since a terminal has
    // at most one job at a time.
    int Workers() const override { return static_cast<int>(std::min<size_t>(config_.pool, terminals_.size())); }

    int Run(StopSignals& signals) {
        signals.OnStop([this] { Stop(); });
        std::vector<std::thread> workers;
        const size_t count = std::min<size_t>(static_cast<size_t>(config_.pool), terminals_.size());
        for (size_t i = 0; i < count; ++i) workers.emplace_back([this] { Work(); });
        std::thread keeper([this] { KeepLeases(); });
        std::vector<std::unique_ptr<WebhookSender>> webhooks;
        if (!options_.once)
            for (const WebhookConfig& w : config_.webhooks)
                webhooks.push_back(
                    std::make_unique<WebhookSender>(w, store_, config_.collector, Millis(LeaseMs()), log_));
        // Blocks until a stop, or with the once option until each terminal had its turn. What
        // follows depends on the order: workers are joined while the keeper still renews their
        // leases, and only then is the keeper told to end.
        Schedule();
        for (std::thread& w : workers) w.join();
        webhooks.clear();
        {
            std::lock_guard<std::mutex> guard(lock_);
            // Set under the lock that the keeper's wait uses; otherwise the change could fall
            // between its check and its sleep, and the notification would be lost until the next
            // renewal time.
            keeperDone_ = true;
        }
        wake_.notify_all();
        keeper.join();
        // No lock is needed, as the workers that used these sessions have been joined.
        for (auto& t : terminals_) t->session.reset();
        // A signal from now on finds nothing of this service to stop.
        signals.OnStop(nullptr);
        try {
            // Comes after the keeper has ended, so no renewal runs beside it. If it fails, the
            // leases run out by themselves.
            store_.ReleaseAll(config_.collector);
        } catch (const StoreError& e) {
            log_.Write("store_error", {{"error", std::string(e.what())}});
        }
        if (options_.once) {
            bool all = true;
            for (auto& t : terminals_) all = all && t->collectedOnce && !t->failedLast;
            // With the once option, 0 needs a successful collect of each terminal and no signal. A
            // collect cut short by a stop leaves collectedOnce false and so gives 1 as well.
            return all && !signalled_ ? 0 : 1;
        }
        return 0;
    }

private:
    // Runs on the signal thread. Jobs not yet started are dropped, and their terminals stay busy,
    // which no longer matters because the scheduler ends too. A collect under way goes on until
    // its next CheckDeadline.
    void Stop() {
        std::lock_guard<std::mutex> guard(lock_);
        signalled_ = true;
        stopping_ = true;
        queue_.clear();
        wake_.notify_all();
        work_.notify_all();
    }

    // A lease runs for three quarters of the configured period and is
    // renewed every quarter: a collector may miss two renewals, and the
    // terminals of one that died are taken over within the period.
    int64_t LeaseMs() const { return config_.lease.count() * 3 / 4; }

    // Picks a random part of span between the two factors: 200 ms with 0.0 and 1.0 gives 0 to 200
    // ms, 600 s with 0.9 and 1.1 gives 540 to 660 s. The generator is shared by the workers, hence
    // its own lock.
    Clock::duration Jitter(Millis span, double low, double high) {
        std::uniform_real_distribution<double> pick(low, high);
        std::lock_guard<std::mutex> guard(randomLock_);
        return std::chrono::duration_cast<Clock::duration>(span * pick(random_));
    }

    // The scheduler: hands due terminals to the pool, and sleeps until the
    // next one is due.
    void Schedule() {
        // Held through the whole pass and released only while waiting, so workers and CollectNow
        // cannot change a due time halfway through.
        std::unique_lock<std::mutex> guard(lock_);
        while (!stopping_) {
            const Clock::time_point now = Clock::now();
            // The longest sleep when nothing is due sooner. Busy terminals add no time of their
            // own, as the worker wakes the scheduler when it is done.
            Clock::time_point next = now + std::chrono::seconds(5);
            bool pending = false;
            for (auto& t : terminals_) {
                if (t->busy) {
                    pending = true;
                    continue;
                }
                if (options_.once && t->collectedOnce) continue;
                pending = true;
                // After a failure the watch rests, so that its short period does not undercut the
                // backoff; the next job is then a collect.
                const bool watching = t->config->watch && !options_.once && !t->failedLast;
                // Tested before the watch: when both are due, the collect reads everything the
                // watch would have asked about.
                if (t->due <= now) {
                    t->busy = true;
                    queue_.emplace_back(t.get(), JobKind::Collect);
                    work_.notify_one();
                } else if (watching && t->watchDue <= now) {
                    t->busy = true;
                    queue_.emplace_back(t.get(), JobKind::Watch);
                    work_.notify_one();
                } else {
                    next = std::min(next, t->due);
                    if (watching) next = std::min(next, t->watchDue);
                }
            }
            if (!pending) break;  // once: every terminal had its turn
            wake_.wait_until(guard, next);
        }
        // Also ends a once run that no signal stopped. signalled_ stays false in that case, which
        // is how Run tells the two apart.
        stopping_ = true;
        guard.unlock();
        work_.notify_all();
    }

    void Work() {
        for (;;) {
            std::pair<Terminal*, JobKind> job;
            {
                std::unique_lock<std::mutex> guard(lock_);
                work_.wait(guard, [&] { return stopping_ || !queue_.empty(); });
                // An empty queue after the wait can only mean stopping, since the wait ends for
                // that or for a job.
                if (queue_.empty()) return;
                job = queue_.front();
                queue_.pop_front();
            }
            ++running_;
            RunJob(*job.first, job.second);
            --running_;
            {
                std::lock_guard<std::mutex> guard(lock_);
                // Cleared last, after RunJob has written the new due times. Earlier, the scheduler
                // could queue the terminal again on its old time while this worker still used the
                // session.
                job.first->busy = false;
            }
            wake_.notify_all();
        }
    }

    void KeepLeases() {
        std::unique_lock<std::mutex> guard(lock_);
        while (!keeperDone_) {
            // The scheduler's wakes come often; the renewals on their own pace.
            const Clock::time_point renewAt = Clock::now() + config_.lease / 4;
            wake_.wait_until(guard, renewAt, [&] { return keeperDone_ || Clock::now() >= renewAt; });
            if (keeperDone_) break;
            // The store is called without the lock, so a slow renewal holds up neither the
            // scheduler nor the workers. A failed one is logged and tried again a quarter period
            // later.
            guard.unlock();
            try {
                store_.RenewLeases(config_.collector, LeaseMs());
            } catch (const StoreError& e) {
                log_.Write("store_error", {{"error", std::string(e.what())}});
            }
            guard.lock();
        }
    }

    std::optional<int64_t> ReadCount(cli::Session& s, cli::LogKind kind) {
        int32_t count = 0;
        cli::Check(TQ_GetDeviceStatus(s.Slot(), cli::RecordCountIndex(kind), &count),
                   fmt::format("reading the record count of {}", s.Name()));
        return count;
    }

    // Runs one job without holding the lock during store and terminal calls. Exceptions from the
    // terminal or the store end here as a status and a log line, since one that left a worker
    // thread would end the process.
    void RunJob(Terminal& t, JobKind kind) {
        const TerminalConfig& c = *t.config;
        const Clock::time_point started = Clock::now();
        LeaseAnswer lease;
        try {
            // Once is now, whatever the schedule in the store says.
            lease = store_.TryLease(c.name, config_.collector, LeaseMs(), kind == JobKind::Collect && !options_.once);
        } catch (const StoreError& e) {
            // No lease was obtained, so this returns without the release at the end.
            Failed(t, "STORE", e.what(), started);
            return;
        }
        if (!lease.taken) {
            // Another collector has it, or collected it lately.
            const Clock::time_point again = Clock::now() + Millis(lease.retryInMs) + Jitter(Millis(200), 0.0, 1.0);
            // A refusal is not a failure: status and failure count stay as they were. A refused
            // watch moves only its own time and leaves the planned collect alone. With retryInMs
            // at 5000, the next try comes after 5000 to 5200 ms.
            std::lock_guard<std::mutex> guard(lock_);
            // Once waits for it: a lease runs out by itself.
            if (kind == JobKind::Collect) t.due = again;
            t.watchDue = again;
            return;
        }
        try {
            // An open session from an earlier watch or collect is used again; Failed drops it, so
            // the attempt after a failure connects anew.
            if (!t.session) t.session = std::make_unique<cli::Session>(c.link);
            if (kind == JobKind::Watch) {
                bool changed = false;
                for (cli::LogKind log : c.logs) {
                    const std::optional<int64_t> count = ReadCount(*t.session, log);
                    changed = changed || count != t.lastCount[log == cli::LogKind::General ? 0 : 1];
                }
                if (!changed) {
                    // An unchanged terminal gives its lease back at once and keeps its status and
                    // its collect time. A store error here goes to the handler below and counts as
                    // a failure, unlike one in the release at the end.
                    store_.ReleaseLease(c.name, config_.collector);
                    std::lock_guard<std::mutex> guard(lock_);
                    t.watchDue = Clock::now() + *c.watch;
                    return;
                }
            }
            Collect(t, started);
        } catch (const Stopping& s) {
            // Its status stays what the last real attempt made it.
            log_.Write("collect_stopped", {{"terminal", c.name}, {"message", std::string(s.what())}});
        } catch (const cli::Failure& f) {
            Failed(t, f.Code() ? cli::CodeName(f.Code()) : "FAILED", f.what(), started);
        } catch (const StoreError& e) {
            Failed(t, "STORE", e.what(), started);
        } catch (const std::exception& e) {
            Failed(t, "FAILED", e.what(), started);
        }
        try {
            // Reached after success, failure and stop alike.
            store_.ReleaseLease(c.name, config_.collector);
        } catch (const StoreError&) {
            // It runs out by itself.
        }
    }

    // Expects the lease to be held and t.session to be open. Errors from the reads pass through to
    // RunJob, so the status changes below happen only when all the configured logs were read.
    void Collect(Terminal& t, Clock::time_point started) {
        const TerminalConfig& c = *t.config;
        ServiceLink link(*t.session, stopping_);
        TerminalRecords records(store_, config_.collector, c.zone);
        int64_t added = 0, onTerminal = 0;
        bool erased = false;
        for (cli::LogKind log : c.logs) {
            cli::CollectRequest request;
            request.kind = log;
            request.erase = c.erase;
            request.source = c.name;
            const cli::CollectResult r = cli::Collect(link, records, request);
            for (const std::string& w : r.warnings) log_.Write("warning", {{"terminal", c.name}, {"message", w}});
            added += r.added;
            onTerminal += r.onTerminal;
            erased = erased || r.erased;
            // The baseline for the next watch. After an erase it is 0 without another read.
            if (c.watch) t.lastCount[log == cli::LogKind::General ? 0 : 1] = r.erased ? 0 : ReadCount(*t.session, log);
        }
        // Drift: the terminal's clock against the true local time of its zone.
        double clock = 0;
        std::optional<int64_t> drift;
        // Times are in days, so the difference times 86400 is seconds: a terminal ahead by 0.001
        // day gives 86.4, rounded to 86. A clock that cannot be read leaves the drift empty and
        // does not fail the collect.
        if (TQ_GetDeviceTime(t.session->Slot(), &clock) == QZR_OK)
            drift = static_cast<int64_t>(std::llround((clock - ZoneNow(c.zone)) * 86400.0));
        // The drift is in seconds and the limit in milliseconds: 86 becomes 86,000 and must exceed
        // the limit, not just equal it. After a successful set the drift is reported as 0, while
        // the log line keeps the old value.
        if (drift && c.syncClockOver && std::abs(*drift) * 1000 > c.syncClockOver->count()) {
            const int32_t set = TQ_SetDeviceTime(t.session->Slot(), ZoneNow(c.zone));
            log_.Write(set == QZR_OK ? "clock_set" : "clock_set_failed",
                       {{"terminal", c.name}, {"drift_s", *drift}, {"code", cli::CodeName(set)}});
            if (set == QZR_OK) drift = 0;
        }
        // Only after the clock calls, which still need the slot. Without a watch no connection is
        // held between collects.
        if (!c.watch) t.session.reset();

        const int64_t elapsedMs = std::chrono::duration_cast<Millis>(Clock::now() - started).count();
        const Clock::duration wait = Jitter(c.interval, 0.9, 1.1);
        // Works on a copy, so the store, the events and the log get the new values before the lock
        // is taken. Fields not set here, such as lastError, keep their earlier values.
        TerminalStatus status = t.status;
        status.lastSuccess = UtcNow();
        status.consecutiveFailures = 0;
        // Wall-clock time for readers of the status, while due uses the steady clock. Both come
        // from the same wait, so they agree closely.
        status.nextAttemptMs = EpochMillis() + std::chrono::duration_cast<Millis>(wait).count();
        status.driftSeconds = drift;
        status.recordsOnTerminal = erased ? 0 : onTerminal;
        try {
            // A status that cannot be stored is logged, and the collect still counts as a success.
            store_.SetStatus(c.name, status);
        } catch (const StoreError& e) {
            log_.Write("store_error", {{"terminal", c.name}, {"error", std::string(e.what())}});
        }
        if (events_) events_->Collected(c.name, status, added, elapsedMs);
        log_.Write("collected", {{"terminal", c.name},
                                 {"new", added},
                                 {"on_terminal", onTerminal},
                                 {"erased", erased},
                                 {"drift_s", drift.value_or(0)},
                                 {"ms", elapsedMs}});
        std::lock_guard<std::mutex> guard(lock_);
        t.status = status;
        t.failedLast = false;
        t.collectedOnce = true;
        t.due = Clock::now() + wait;
        if (c.watch) t.watchDue = Clock::now() + *c.watch;
    }

    // Records a failed attempt and plans the next one. It leaves the lease to RunJob, which knows
    // whether one is held.
    void Failed(Terminal& t, const std::string& code, const std::string& message, Clock::time_point started) {
        const TerminalConfig& c = *t.config;
        t.session.reset();
        TerminalStatus status = t.status;
        status.consecutiveFailures += 1;
        status.lastError = message;
        status.lastErrorCode = code;
        // Exponential backoff with a cap, and a little jitter.
        const double factor = std::pow(2.0, static_cast<double>(std::min<int64_t>(status.consecutiveFailures - 1, 30)));
        const Millis base = std::min(
            c.retryMax,
            Millis(static_cast<int64_t>(std::min(1e15, static_cast<double>(c.retryInitial.count()) * factor))));
        const Clock::duration wait = Jitter(base, 0.9, 1.1);
        status.nextAttemptMs = EpochMillis() + std::chrono::duration_cast<Millis>(wait).count();
        try {
            store_.SetStatus(c.name, status);
        } catch (const StoreError& e) {
            // When the failure was the store's own, a second error from it is not logged, as the
            // line below already reports the trouble.
            if (code != "STORE") log_.Write("store_error", {{"terminal", c.name}, {"error", std::string(e.what())}});
        }
        if (events_)
            events_->Failed(c.name, status, code, std::chrono::duration_cast<Millis>(Clock::now() - started).count());
        log_.Write("collect_failed",
                   {{"terminal", c.name},
                    {"code", code},
                    {"error", message},
                    {"failures", status.consecutiveFailures},
                    {"retry_in_ms", static_cast<int64_t>(std::chrono::duration_cast<Millis>(wait).count())},
                    {"ms", static_cast<int64_t>(std::chrono::duration_cast<Millis>(Clock::now() - started).count())}});
        std::lock_guard<std::mutex> guard(lock_);
        t.status = status;
        t.failedLast = true;
        t.collectedOnce = true;
        t.due = Clock::now() + wait;
        // Both times are the same, so a watch cannot come before the retry.
        t.watchDue = t.due;
    }

    const FleetConfig& config_;
    const ServeOptions& options_;
    EventLog& log_;
    FleetStore& store_;
    std::mutex randomLock_;
    std::mt19937_64 random_;  // under randomLock_

    std::mutex lock_;
    std::condition_variable wake_;  // the scheduler and the lease keeper
    std::condition_variable work_;  // the workers
    std::vector<std::unique_ptr<Terminal>> terminals_;
    std::deque<std::pair<Terminal*, JobKind>> queue_;
    // Written under lock_ so that waiting threads do not miss it; atomic because ServiceLink reads
    // it without the lock in the middle of a collect.
    std::atomic<bool> stopping_{false};
    bool keeperDone_ = false;
    CollectorEvents* events_ = nullptr;
    std::atomic<int> running_{0};
    bool signalled_ = false;
};

}  // namespace

int Serve(const FleetConfig& config, const ServeOptions& options, EventLog& log) {
    // Declared first, so the signals are blocked before the store, the HTTP side or the workers
    // can start threads, and it is destroyed last.
    StopSignals signals;
    std::unique_ptr<FleetStore> store;
    try {
        // Enough connections that commits do not queue behind one another.
        store = std::make_unique<FleetStore>(config.store, config.storePassword, std::min(config.pool, 16));
        // The callback may come at any time in the store's life, so log must outlive the store; it
        // does, being the caller's.
        store->ObserveLostWrites([&log](std::exception_ptr why) {
            try {
                std::rethrow_exception(why);
            } catch (const std::exception& e) {
                log.Write("store_error", {{"error", std::string(e.what())}});
            } catch (...) {
                log.Write("store_error", {{"error", std::string("a write was not committed")}});
            }
        });
        std::vector<std::string> names;
        for (const TerminalConfig& t : config.terminals) names.push_back(t.name);
        store->AddTerminals(names);
    } catch (const StoreError& e) {
        log.Write("store_error", {{"error", std::string(e.what())}});
        return 1;
    }
    log.Write("started", {{"terminals", static_cast<int64_t>(config.terminals.size())},
                          {"pool", int64_t{config.pool}},
                          {"store", config.Postgres() ? RedactUrl(config.store) : config.store},
                          {"collector", config.collector},
                          {"schema", int64_t{store->SchemaVersion()}}});
    Service service(config, options, log, *store);
    std::unique_ptr<HttpService> http;
    if (config.http.enabled && !options.once) {
        http = std::make_unique<HttpService>(config, *store, service, log);
        if (!http->Start()) return 1;
        // A plain pointer, set before Run starts the workers that read it. It stays valid for them
        // because Run joins them before http is reset.
        service.SetEvents(http.get());
    }
    const int status = service.Run(signals);
    // Stopped before the last log line, and while the service and the store it refers to still
    // exist.
    http.reset();
    log.Write("stopped", {{"signal", int64_t{signals.Signal()}}, {"status", int64_t{status}}});
    return status;
}

}  // namespace qzr::fleet
