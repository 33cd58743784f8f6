// The collector's metrics, kept in this process and written out in the
// Prometheus text format (version 0.0.4) at /metrics.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "store.h"

namespace qzr::fleet {

class Histogram {
public:
    explicit Histogram(std::vector<double> bounds) : bounds_(std::move(bounds)), counts_(bounds_.size()) {}
    void Observe(double value);
    // The _bucket, _sum and _count lines, with `labels` ("a=\"b\"" or empty).
    void Write(std::string& out, const std::string& name, const std::string& labels) const;

private:
    std::vector<double> bounds_;
    std::vector<uint64_t> counts_;  // per bucket, not cumulative
    uint64_t count_ = 0;
    double sum_ = 0;
};

// A label value with \, " and newlines escaped.
std::string LabelValue(const std::string& text);

class FleetMetrics {
public:
    void Collected(const std::string& terminal, int64_t added, int64_t elapsedMs);
    void Failed(const std::string& terminal, const std::string& code, int64_t elapsedMs);
    void StoreLatency(double seconds);
    void Request(int status);

    struct Terminal {
        std::string name;
        TerminalStatus status;
    };
    // Every metric, with the terminals' status as the store holds it.
    std::string Render(const std::vector<Terminal>& terminals, int busyWorkers, int workers, size_t queuedWrites,
                       int eventStreams) const;

private:
    struct PerTerminal {
        uint64_t stored = 0;
        std::map<std::string, uint64_t> errors;  // by code name
        Histogram duration{{0.05, 0.1, 0.25, 0.5, 1, 2.5, 5, 10, 30, 60, 120, 300}};
    };
    mutable std::mutex lock_;
    std::map<std::string, PerTerminal> terminals_;
    Histogram storeLatency_{{0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 5}};
    std::map<int, uint64_t> requests_;
};

}  // namespace qzr::fleet
