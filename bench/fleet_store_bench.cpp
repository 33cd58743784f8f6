// The collector's store alone: a fleet's first round of records appended by
// as many threads as the collector's pool, each terminal under its lease, as
// `qzr serve` does after each download. Every terminal holds the same
// records, as terminals that punched through the same days do, so that the
// index by instant takes each terminal's records all over.
//
//     fleet_store_bench [--terminals 1000] [--records 1000] [--threads 64]
//                       [--store FILE-OR-postgresql://URL]
//
// Prints the time of the round, the store's rows per second, and the
// slowest and median wait of one append.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ole_date.h"
#include "store.h"

namespace {
using namespace qzr;
using Clock = std::chrono::steady_clock;

std::vector<cli::LogRecord> Records(int count) {
    std::vector<cli::LogRecord> out;
    for (int i = 0; i < count; ++i) {
        cli::LogRecord r;
        r.enroll = 1 + i % 500;
        r.verify = 1;
        r.attend = i % 4;
        r.time = cli::ToOleDate({2024, 3, 1 + i / 86400 % 28, i / 3600 % 24, i / 60 % 60, i % 60}).value_or(0);
        out.push_back(r);
    }
    return out;
}

int Main(int argc, char** argv) {
    int terminals = 1000, records = 1000, threads = 64;
    std::string store;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--terminals")
            terminals = std::atoi(argv[i + 1]);
        else if (flag == "--records")
            records = std::atoi(argv[i + 1]);
        else if (flag == "--threads")
            threads = std::atoi(argv[i + 1]);
        else if (flag == "--store")
            store = argv[i + 1];
        else {
            std::fprintf(stderr, "unknown flag %s\n", argv[i]);
            return 2;
        }
    }
    std::filesystem::path folder;
    if (store.empty()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "qzr-store-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) return 1;
        folder = pattern;
        store = (folder / "fleet.sqlite").string();
    }
    const std::vector<cli::LogRecord> log = Records(records);
    std::vector<double> waits;
    double seconds = 0;
    {
        fleet::FleetStore fleet(store, std::nullopt, std::min(threads, 16));
        std::vector<std::string> names;
        for (int t = 0; t < terminals; ++t) names.push_back("t" + std::to_string(t));
        fleet.AddTerminals(names);
        std::atomic<int> next{0};
        std::mutex lock;
        const Clock::time_point start = Clock::now();
        std::vector<std::thread> pool;
        for (int w = 0; w < threads; ++w)
            pool.emplace_back([&] {
                for (int t = next++; t < terminals; t = next++) {
                    const std::string& name = names[static_cast<size_t>(t)];
                    if (!fleet.TryLease(name, "bench", 600000, false).taken) std::abort();
                    const Clock::time_point began = Clock::now();
                    fleet.Append(name, "bench", cli::LogKind::General, "UTC", log, {});
                    const double wait = std::chrono::duration<double>(Clock::now() - began).count();
                    fleet.ReleaseLease(name, "bench");
                    std::lock_guard<std::mutex> guard(lock);
                    waits.push_back(wait);
                }
            });
        for (std::thread& t : pool) t.join();
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
    }
    std::sort(waits.begin(), waits.end());
    const double rows = static_cast<double>(terminals) * records;
    std::printf(
        "%d terminals x %d records, %d threads: %.2f s, %.0f rows/s; one append waited %.0f ms (median), %.0f ms "
        "(slowest)\n",
        terminals, records, threads, seconds, rows / seconds, 1000 * waits[waits.size() / 2], 1000 * waits.back());
    if (!folder.empty()) std::filesystem::remove_all(folder);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Main(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fleet_store_bench: %s\n", e.what());
        return 1;
    }
}
