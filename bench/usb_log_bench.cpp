// A general-log file of 1,000,000 lines (about 40 MB): loaded through the
// export, walked record by record, and, as the floor that no load can beat,
// read and counted with a plain memchr loop. Prints the load's ratio to the
// floor at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "api/globals.h"
#include "platform/platform.h"
#include "qzrattend.h"
#include "usbfile/usb_log_parser.h"

namespace {
namespace fs = std::filesystem;

constexpr int kLines = 1000000;
constexpr int32_t kOfflineSlot = 0;

struct LogFile {
    std::string path;
    size_t size = 0;
};

std::string GeneralLogText() {
    std::string text = "No,flag,Enroll,Verify,Attend,Time\r\n";
    text.reserve(static_cast<size_t>(kLines) * 42);
    char line[96];
    for (int i = 1; i <= kLines; ++i) {
        unsigned enroll = 10000000u + (static_cast<unsigned>(i) * 7919u) % 90000000u;
        int n = std::snprintf(line, sizeof line, "%d,%u,%d,%d,2024/%02d/%02d %02d:%02d:%02d\r\n", i, enroll, 1 + i % 12,
                              i % 7, 1 + i % 12, 1 + i % 28, i % 24, i % 60, (i / 60) % 60);
        // snprintf returns the length it needed, so a result of 96 or more means a line was cut
        // short.
        if (n <= 0 || n >= static_cast<int>(sizeof line)) std::abort();
        text.append(line, static_cast<size_t>(n));
    }
    return text;
}

LogFile Write(const std::string& name, const std::string& text) {
    LogFile f{(fs::temp_directory_path() / name).string(), text.size()};
    // Binary mode keeps every CR LF as it is, so `size` is also the size of the file on disk,
    // which the floor relies on for its read.
    std::FILE* out = std::fopen(f.path.c_str(), "wb");
    if (!out || std::fwrite(text.data(), 1, text.size(), out) != text.size()) std::abort();
    std::fclose(out);
    return f;
}

// Written once, on first use, and shared by the load, the walk and the floor, so that all three
// work on the same bytes.
const LogFile& PlainFile() {
    static const LogFile file = Write("qzr-bench-general.txt", GeneralLogText());
    return file;
}

const LogFile& ScrambledFile() {
    static const LogFile file = [] {
        std::string text = GeneralLogText();
        // XOR with one byte keeps the length, and applying it a second time gives the text back.
        for (char& c : text) c = static_cast<char>(static_cast<unsigned char>(c) ^ qzr::usbfile::kScrambleByte);
        return Write("qzr-bench-general-scrambled.txt", text);
    }();
    return file;
}

// The file is already written when this is entered, as its reference is an argument, so the loop
// times the load alone.
void Load(benchmark::State& state, const LogFile& file) {
    for (auto _ : state) {
        if (TQ_USBLoadGeneralLogDataFromFile(kOfflineSlot, file.path.c_str()) != QZR_OK) {
            state.SkipWithError("load failed");
            // SkipWithError only marks the run as failed; the break is what leaves the loop.
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file.size));
}

void BM_LoadGeneralLogFile(benchmark::State& state) { Load(state, PlainFile()); }
BENCHMARK(BM_LoadGeneralLogFile)->Unit(benchmark::kMillisecond);

void BM_LoadScrambledGeneralLogFile(benchmark::State& state) { Load(state, ScrambledFile()); }
BENCHMARK(BM_LoadScrambledGeneralLogFile)->Unit(benchmark::kMillisecond);

// Getting records uses the loaded log up, so each iteration loads it again with the clock stopped.
void BM_WalkGeneralLog(benchmark::State& state) {
    const LogFile& file = PlainFile();
    int64_t records = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (TQ_USBLoadGeneralLogDataFromFile(kOfflineSlot, file.path.c_str()) != QZR_OK) {
            state.SkipWithError("load failed");
            break;
        }
        state.ResumeTiming();
        int32_t enroll = 0, verify = 0, attend = 0;
        double date = 0.0;
        while (TQ_GetGeneralLogData(kOfflineSlot, &enroll, &verify, &attend, &date) == QZR_OK) ++records;
        benchmark::DoNotOptimize(date);
    }
    // The rate is records per second and the inversion makes it seconds per record: 1,000,000
    // records in 0.05 s give 50 ns. `records` adds up over all iterations, as the measured time
    // does.
    state.counters["per_record"] =
        benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_WalkGeneralLog)->Unit(benchmark::kMillisecond);

// Counts line feeds, so text after the last one adds nothing: "a\nb" gives 1, and an empty buffer
// 0. The break skips the loop's increment. The generated file gives 1,000,001 with its header.
size_t CountLines(const uint8_t* data, size_t size) {
    size_t lines = 0;
    const uint8_t* end = data + size;
    for (const uint8_t* p = data; p < end; ++lines) {
        const void* lf = std::memchr(p, '\n', static_cast<size_t>(end - p));
        if (!lf) break;
        p = static_cast<const uint8_t*>(lf) + 1;
    }
    return lines;
}

// The floor: the same file read whole with the same platform calls, and its
// lines counted with memchr.
void BM_MemchrLineCountFloor(benchmark::State& state) {
    const LogFile& file = PlainFile();
    size_t lines = 0;
    for (auto _ : state) {
        qzr::platform::FileHandle f = qzr::platform::OpenForRead(file.path.c_str());
        qzr::platform::MemBlock block;
        // The order matters: the block is allocated only once the file is open, and the read needs
        // both. A short read counts as a failure, since the floor must cover the whole file.
        if (f == qzr::platform::kNoFile || !qzr::platform::AllocZeroedBlock(file.size + 10, block) ||
            qzr::platform::ReadFile(f, block.data, file.size) != static_cast<int64_t>(file.size)) {
            state.SkipWithError("read failed");
            break;
        }
        qzr::platform::CloseFile(f);
        // The count belongs to the floor, as a load has to look at each byte too; the block is
        // freed only after it.
        lines = CountLines(block.data, file.size);
        benchmark::DoNotOptimize(lines);
        qzr::platform::FreeBlock(block);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file.size));
}
BENCHMARK(BM_MemchrLineCountFloor)->Unit(benchmark::kMillisecond);

// The count alone, over text already in memory: how much of the floor is
// the read.
void BM_MemchrLineCountInMemory(benchmark::State& state) {
    // Built before the loop, so neither making the text nor reading a file is timed.
    const std::string text = GeneralLogText();
    for (auto _ : state)
        benchmark::DoNotOptimize(CountLines(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_MemchrLineCountInMemory)->Unit(benchmark::kMillisecond);

// Keeps the time per iteration of every run, for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Aggregates such as means and medians are left out, and so are failed runs, which then have
    // no entry for main to find. With repetitions the last run's time stays.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred)
                times[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    // Keyed by the full benchmark name and given in the benchmark's own unit, milliseconds for the
    // three that main compares.
    std::map<std::string, double> times;
};
}  // namespace

int main(int argc, char** argv) {
    qzr::api::LibraryAttach();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // These must match the registered names exactly; an option such as a fixed iteration count
    // would add a suffix to the name. A benchmark that was filtered out or failed is not found,
    // and its ratio is not printed.
    auto load = reporter.times.find("BM_LoadGeneralLogFile");
    auto floor = reporter.times.find("BM_MemchrLineCountFloor");
    auto count = reporter.times.find("BM_MemchrLineCountInMemory");
    if (load != reporter.times.end() && floor != reporter.times.end() && floor->second > 0)
        std::printf("load / memchr floor (read and count): %.2f\n", load->second / floor->second);
    if (load != reporter.times.end() && count != reporter.times.end() && count->second > 0)
        std::printf("load / memchr count in memory: %.2f\n", load->second / count->second);
    benchmark::Shutdown();
    // With an error code, remove does not throw for a file that was never written, as when a
    // filter leaves out the scrambled load.
    std::error_code ignored;
    fs::remove(fs::temp_directory_path() / "qzr-bench-general.txt", ignored);
    fs::remove(fs::temp_directory_path() / "qzr-bench-general-scrambled.txt", ignored);
    qzr::api::LibraryDetach();
    return 0;
}
