// The USB enrollment file at its largest: 10000 users, each with ten
// templates, both values and backup 12, built by 130000 sets, written
// (about 260 MB), read back and walked, with and without texts. A plain copy
// of a file of the same size in the same directory is the floor that the
// write and the read are measured against, and the binary walk the one that
// the walk with texts is. Files go to $QZR_BENCH_DIR, else the system's
// temporary directory, and are removed at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "api/globals.h"
#include "device/attend_device.h"
#include "platform/platform.h"
#include "qzrattend.h"

namespace {
namespace fs = std::filesystem;
using qzr::api::OfflineDevice;

constexpr int32_t kUsers = 10000;
constexpr int32_t kSetsPerUser = 13;

fs::path WorkDir() {
    const char* chosen = std::getenv("QZR_BENCH_DIR");
    static const fs::path dir = (chosen ? fs::path(chosen) : fs::temp_directory_path()) /
                                ("qzr-enroll-bench-" + std::to_string(std::random_device{}() % 1000000));
    fs::create_directories(dir);
    return dir;
}
std::string PathOf(const char* name) { return (WorkDir() / name).string(); }

// What the summary at the end compares.
struct Figures {
    double setsSeconds = 0, writeSeconds = 0, writeMBs = 0, readMBs = 0, walkSeconds = 0, textWalkSeconds = 0,
           floorMBs = 0;
    long peakBeforeKb = 0, peakAfterKb = 0, tableKb = 0;
} g_figures;

// A field of /proc/self/status in kB, 0 where there is none.
long StatusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::strtol(line.c_str() + std::strlen(field) + 1, nullptr, 10);
    return 0;
}
// Starts the peak resident size over from the current one.
void ResetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

std::vector<uint8_t> Block(size_t size, uint16_t kind) {
    std::vector<uint8_t> b(size);
    for (size_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>(i * 31 + 7);
    b[0] = 1;  // a non-zero start; the set puts the user there
    b[4] = static_cast<uint8_t>(kind);
    b[5] = static_cast<uint8_t>(kind >> 8);
    return b;
}

// The 130000 sets of a full table.
void BuildTable() {
    static std::vector<uint8_t> templ = Block(816, 1), big = Block(17520, 0x2001);
    for (int32_t user = 1; user <= kUsers; ++user) {
        for (int32_t b = 0; b < 10; ++b) TQ_USBSetOneEnrollData(0, user, b, templ.data(), 0, "bench");
        TQ_USBSetOneEnrollData(0, user, 10, nullptr, user, nullptr);
        TQ_USBSetOneEnrollData(0, user, 11, nullptr, -user, nullptr);
        // Backup 12 is handed out only when it starts with its user.
        std::memcpy(big.data(), &user, 4);
        if (TQ_USBSetOneEnrollData(0, user, 12, big.data(), 0, nullptr) != QZR_OK) std::abort();
    }
}

void DropTable() { OfflineDevice().FreeDownloadBuffer(); }

void BM_FirstSetOfAFreshTable(benchmark::State& state) {
    static std::vector<uint8_t> templ = Block(816, 1);
    for (auto _ : state) {
        state.PauseTiming();
        DropTable();
        ResetPeak();
        long before = StatusKb("VmHWM:");
        state.ResumeTiming();
        TQ_USBSetOneEnrollData(0, 1, 0, templ.data(), 0, "first");
        state.PauseTiming();
        g_figures.peakBeforeKb = before;
        g_figures.peakAfterKb = StatusKb("VmHWM:");
        g_figures.tableKb = static_cast<long>(OfflineDevice().downloadBuffer.size() / 1024);
        state.ResumeTiming();
    }
    DropTable();
    state.counters["peak_before_kB"] = static_cast<double>(g_figures.peakBeforeKb);
    state.counters["peak_after_kB"] = static_cast<double>(g_figures.peakAfterKb);
    state.counters["table_kB"] = static_cast<double>(g_figures.tableKb);
}
BENCHMARK(BM_FirstSetOfAFreshTable)->Iterations(1)->Unit(benchmark::kMicrosecond);

void BM_Sets(benchmark::State& state) {
    for (auto _ : state) {
        BuildTable();
        state.PauseTiming();
        DropTable();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kUsers * kSetsPerUser);
}
BENCHMARK(BM_Sets)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WriteFile(benchmark::State& state) {
    const std::string path = PathOf("QZRUser.dat");
    for (auto _ : state) {
        state.PauseTiming();
        BuildTable();
        state.ResumeTiming();
        if (TQ_USBWriteAllEnrollDataToFile(0, path.c_str()) != QZR_OK) state.SkipWithError("write failed");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fs::file_size(path)));
}
BENCHMARK(BM_WriteFile)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadFile(benchmark::State& state) {
    const std::string path = PathOf("QZRUser.dat");
    for (auto _ : state) {
        if (TQ_USBReadAllEnrollDataFromFile(0, path.c_str()) != QZR_OK) state.SkipWithError("read failed");
        state.PauseTiming();
        DropTable();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fs::file_size(path)));
}
BENCHMARK(BM_ReadFile)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reads the file back and walks every entry with `next`, which hands out
// one entry and answers 1 while there are more.
template <class Next>
void WalkReadTable(benchmark::State& state, Next next) {
    const std::string path = PathOf("QZRUser.dat");
    int64_t entries = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TQ_USBReadAllEnrollDataFromFile(0, path.c_str());
        state.ResumeTiming();
        while (next() == QZR_OK) ++entries;
    }
    if (entries != state.iterations() * kUsers * kSetsPerUser) state.SkipWithError("entries missing");
    state.SetItemsProcessed(entries);
}

void BM_WalkReadTable(benchmark::State& state) {
    std::vector<uint8_t> data(17520);
    std::vector<char> text(32);
    char* userText = text.data();
    int32_t number, backup, value;
    WalkReadTable(state, [&] { return TQ_USBGetOneEnrollData(0, &number, &backup, data.data(), &value, &userText); });
}
BENCHMARK(BM_WalkReadTable)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same walk with every block as hex text (and values as decimal text),
// into host buffers of the largest text's size.
void BM_WalkReadTableWithString(benchmark::State& state) {
    std::vector<char> data(3 * 17520), text(32);
    char* dataText = data.data();
    char* userText = text.data();
    int32_t number, backup;
    WalkReadTable(state, [&] { return TQ_USBGetOneEnrollDataWithString(0, &number, &backup, &dataText, &userText); });
}
BENCHMARK(BM_WalkReadTableWithString)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: the same bytes read from one file and written, flushed, to
// another, as the library's write flushes its file.
void BM_CopyFloor(benchmark::State& state) {
    using namespace qzr::platform;
    const std::string from = PathOf("QZRUser.dat"), to = PathOf("copy.dat");
    std::vector<uint8_t> chunk(1 << 20);
    for (auto _ : state) {
        FileHandle in = OpenForRead(from.c_str()), out = CreateForWrite(to.c_str());
        int64_t n;
        while ((n = ReadFile(in, chunk.data(), chunk.size())) > 0) WriteFile(out, chunk.data(), static_cast<size_t>(n));
        FlushFile(out);
        CloseFile(in);
        CloseFile(out);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fs::file_size(from)));
}
BENCHMARK(BM_CopyFloor)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps the mean of each run for the summary.
class Reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
            const std::string name = r.benchmark_name();
            double seconds = r.real_accumulated_time / static_cast<double>(r.iterations);
            double mbs = 0;
            auto bytes = r.counters.find("bytes_per_second");
            if (bytes != r.counters.end()) mbs = bytes->second.value / 1e6;
            if (name.rfind("BM_Sets", 0) == 0) g_figures.setsSeconds = seconds;
            if (name.rfind("BM_WriteFile", 0) == 0) g_figures.writeMBs = mbs, g_figures.writeSeconds = seconds;
            if (name.rfind("BM_ReadFile", 0) == 0) g_figures.readMBs = mbs;
            if (name.rfind("BM_WalkReadTableWithString", 0) == 0)
                g_figures.textWalkSeconds = seconds;
            else if (name.rfind("BM_WalkReadTable", 0) == 0)
                g_figures.walkSeconds = seconds;
            if (name.rfind("BM_CopyFloor", 0) == 0) g_figures.floorMBs = mbs;
        }
    }
};
}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    qzr::api::LibraryAttach();
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const Figures& f = g_figures;
    std::printf("\nfresh table of %ld kB: peak resident %ld kB before the first set, %ld kB after it\n", f.tableKb,
                f.peakBeforeKb, f.peakAfterKb);
    if (f.floorMBs > 0) {
        std::printf("copy floor %.0f MB/s; write %.0f MB/s (floor/write %.2f); read %.0f MB/s (floor/read %.2f)\n",
                    f.floorMBs, f.writeMBs, f.writeMBs > 0 ? f.floorMBs / f.writeMBs : 0, f.readMBs,
                    f.readMBs > 0 ? f.floorMBs / f.readMBs : 0);
    }
    if (f.writeSeconds > 0 && f.setsSeconds > 0) {
        std::printf("130000 sets %.0f ms; the write %.0f ms; walk of 130000 entries %.0f ms\n", f.setsSeconds * 1e3,
                    f.writeSeconds * 1e3, f.walkSeconds * 1e3);
    }
    if (f.walkSeconds > 0 && f.textWalkSeconds > 0) {
        std::printf("walk with texts %.0f ms: %.2fx the binary walk\n", f.textWalkSeconds * 1e3,
                    f.textWalkSeconds / f.walkSeconds);
    }
    qzr::api::LibraryDetach();
    std::error_code ignored;
    fs::remove_all(WorkDir(), ignored);
    return 0;
}
