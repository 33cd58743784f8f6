// Hex text of the largest enrollment block, both ways, as an export makes
// it: formatted into the host's buffer, and parsed from the host's text.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "text/hex_text.h"

namespace {
constexpr int kBlock = 17520;

void BM_FormatHexText(benchmark::State& state) {
    std::vector<uint8_t> bytes(kBlock);
    for (int i = 0; i < kBlock; ++i) bytes[i] = static_cast<uint8_t>(i * 7);
    std::vector<char> host(qzr::HexTextSize(kBlock));
    for (auto _ : state) {
        qzr::TextResult text;
        qzr::FormatHexText(&text, bytes.data(), kBlock);
        qzr::CopyToHost(text, host.data());
        benchmark::DoNotOptimize(host.data());
    }
    state.SetBytesProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_FormatHexText);

void BM_ParseHexText(benchmark::State& state) {
    std::string text;
    for (int i = 0; i < kBlock; ++i) text += "a7 ";
    std::vector<uint8_t> bytes(kBlock);
    for (auto _ : state) {
        int32_t capacity = kBlock;
        qzr::ParseHexText(text.c_str(), bytes.data(), &capacity);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_ParseHexText);
}  // namespace

BENCHMARK_MAIN();
